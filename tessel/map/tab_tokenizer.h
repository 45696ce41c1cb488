#pragma once
// The tokenizer of MapInfo raster registrations (.tab): comment lines, the
// single-character tokens ;()[]{}=,'" , quoted strings that may run across
// line ends, and words, each read also as a decimal number.
//
// Characters are bytes. Bytes of other code pages (CP932 above all) pass
// through unchanged; the upper-case option changes only the ASCII letters
// a to z, whatever the user's locale, so a byte above 0x7F is never touched.
//
// Decisions on input the original's fixed buffers could not hold:
// - Lines have no length limit. The input is in memory, so a line is only a
//   view of it and nothing can overflow. Cutting a long line into several, as
//   a fixed-buffer line reader does, would split a word in two, put a line
//   feed inside a quoted string and, worst, turn the tail of a long '!'
//   comment into live tokens; reading the whole line keeps the file's meaning.
// - A token longer than kTabMaxTokenBytes is reported as TokenRead::kTooLong.
//   Its first kTabMaxTokenBytes bytes are kept, the rest of it is consumed, so
//   the next token starts after it. A cut token would be a different file
//   name or number, so the registration reader refuses the file.
// - A line ends at LF or CR LF (the line end is removed); a lone CR is an
//   ordinary character, which the tokenizer treats as white space.
// - A zero byte is an ordinary character.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tessel {

// The longest token the reader holds.
inline constexpr std::size_t kTabMaxTokenBytes = 1023;
// Registrations are a few hundred bytes; anything beyond this is not one.
inline constexpr std::uintmax_t kTabMaxFileBytes = std::uintmax_t{16} * 1024 * 1024;

// The bytes of a registration file, or nothing when it is not a regular file
// (refused before it is opened), cannot be read or is larger than
// kTabMaxFileBytes.
std::optional<std::vector<std::uint8_t>> ReadTabFile(const std::filesystem::path& path);

enum class UpperCase { kOff, kOn };

enum class TokenRead {
  kToken,    // Token() holds the token (possibly empty: "")
  kEnd,      // the end of the input, no token
  kTooLong,  // Token() holds the first kTabMaxTokenBytes bytes only
};

class TabTokenizer {
 public:
  // What NextChar returns at the end of the input.
  static constexpr int kEndOfFile = -1;

  // The input must outlive the tokenizer.
  TabTokenizer(std::span<const std::uint8_t> input, UpperCase upperCase);

  // Makes the next line of the input the current one (its line end removed, a
  // line feed appended) and returns true; at the end of the input, marks the
  // end and returns false.
  bool ReadLine();
  // The next character (0 to 255) or kEndOfFile; reads the next line when the
  // current one is used up.
  int NextChar();
  // Gives one character back to NextChar; ignored while one is already given
  // back, and for kEndOfFile.
  void PushBack(int c);

  TokenRead NextToken();
  // Valid until the next NextToken.
  std::string_view Token() const { return {token_.data(), tokenSize_}; }
  // The token read like "%lf" in the C locale, decimal only
  // (mapdata::ParseCoordinate): 0 when it does not begin with a decimal
  // number ("inf", "nan" and "0x10" give 0), and for a token that was too
  // long; decimal digits beyond a double give an infinity.
  double TokenNumber() const { return tokenNumber_; }

 private:
  static bool IsSpace(int c);
  static bool IsSingleCharacterToken(int c);
  // Adds to the token; false once the token is over-long (nothing is added).
  bool Append(int c);
  TokenRead ReadQuoted(int quote);
  TokenRead ReadWord(int first);
  TokenRead Finish(bool tooLong);

  std::span<const std::uint8_t> input_;
  UpperCase upperCase_;
  // The current line ends at input_[lineEnd_], where its appended line feed
  // stands; position_ == lineEnd_ + 1 means the line is used up. The
  // tokenizer starts with an empty, used-up line.
  std::size_t lineEnd_ = 0;
  std::size_t position_ = 1;
  std::size_t nextLine_ = 0;
  bool atEnd_ = false;
  int pushedBack_ = kEndOfFile;
  std::array<char, kTabMaxTokenBytes> token_{};
  std::size_t tokenSize_ = 0;
  double tokenNumber_ = 0.0;
};

}  // namespace tessel
