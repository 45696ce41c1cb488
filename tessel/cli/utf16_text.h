#pragma once
// Texts as Qt converts them between UTF-8 and UTF-16: QSettings holds texts
// in UTF-16 and turns them into UTF-8 only at the edge, so the reader of the
// editor's settings file works in UTF-16 as well, and escapes naming code
// units (a surrogate pair written as two \x escapes, a lone surrogate) come
// out as the editor reads them.

#include <string>
#include <string_view>

namespace tessel::cli {

using Text16 = std::u16string;

// UTF-8 to UTF-16 as Qt decodes it: a byte that does not begin a complete,
// shortest, valid sequence becomes U+FFFD by itself, and decoding goes on
// with the next byte. A value is decoded in pieces by one decoder that
// keeps a sequence cut at the end of a piece for the next: when the next
// piece does not complete it, U+FFFD stands for it and the first byte of
// that piece is lost, and a sequence cut at the very end is dropped. Names
// are decoded whole.
class Utf8Decoder {
 public:
  enum class Mode { kWhole, kPieces };
  explicit Utf8Decoder(Mode mode) : mode_(mode) {}

  // Appends the UTF-16 of the next piece of bytes to out.
  void Append(Text16& out, std::string_view bytes);

 private:
  Mode mode_;
  std::string pending_;
};

// A whole text decoded as one piece.
Text16 FromUtf8(std::string_view bytes);

// UTF-16 to UTF-8 as QString::toUtf8 does it: a surrogate without its
// partner becomes "?".
std::string ToUtf8(const Text16& text);

}  // namespace tessel::cli
