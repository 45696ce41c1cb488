#include "tessel/map/tab_tokenizer.h"

#include <cstring>

#include "common/file_error.h"
#include "common/input_file.h"
#include "mapdata/mapheader.h"

namespace tessel {

std::optional<std::vector<std::uint8_t>> ReadTabFile(const std::filesystem::path& path) {
  // A FIFO or a device would block or never end: only a regular file is
  // opened, and its size is checked before it is read.
  try {
    return common::ReadWholeFile(path, kTabMaxFileBytes);
  } catch (const common::FileError&) {
    return std::nullopt;
  }
}

TabTokenizer::TabTokenizer(std::span<const std::uint8_t> input, UpperCase upperCase)
    : input_(input), upperCase_(upperCase) {}

bool TabTokenizer::ReadLine() {
  if (nextLine_ >= input_.size()) {
    atEnd_ = true;
    return false;
  }
  const std::size_t begin = nextLine_;
  const auto* lineFeed =
      static_cast<const std::uint8_t*>(std::memchr(input_.data() + begin, '\n', input_.size() - begin));
  std::size_t end = input_.size();
  nextLine_ = end;
  if (lineFeed != nullptr) {
    end = static_cast<std::size_t>(lineFeed - input_.data());
    nextLine_ = end + 1;
    if (end > begin && input_[end - 1] == '\r') --end;
  }
  position_ = begin;
  lineEnd_ = end;
  return true;
}

int TabTokenizer::NextChar() {
  if (pushedBack_ != kEndOfFile) {
    const int c = pushedBack_;
    pushedBack_ = kEndOfFile;
    return c;
  }
  for (;;) {
    if (atEnd_) return kEndOfFile;
    if (position_ < lineEnd_) return input_[position_++];
    if (position_ == lineEnd_) {
      ++position_;
      return '\n';
    }
    if (!ReadLine()) return kEndOfFile;
  }
}

void TabTokenizer::PushBack(int c) {
  if (c < 0 || c > 0xFF || pushedBack_ != kEndOfFile) return;
  pushedBack_ = c;
}

bool TabTokenizer::IsSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool TabTokenizer::IsSingleCharacterToken(int c) {
  switch (c) {
    case ';': case '(': case ')': case '[': case ']': case '{': case '}':
    case '=': case ',': case '\'': case '"':
      return true;
    default:
      return false;
  }
}

bool TabTokenizer::Append(int c) {
  if (tokenSize_ == token_.size()) return false;
  token_[tokenSize_++] = static_cast<char>(c);
  return true;
}

TokenRead TabTokenizer::NextToken() {
  for (;;) {
    tokenSize_ = 0;
    tokenNumber_ = 0.0;
    int c = NextChar();
    while (IsSpace(c)) c = NextChar();
    if (c == kEndOfFile) return TokenRead::kEnd;
    if (c == '!') {
      // A comment: the rest of its line is dropped. Each round consumes a
      // line, so a file of comments is read in one pass.
      ReadLine();
      continue;
    }
    if (c == '\'' || c == '"') return ReadQuoted(c);
    if (IsSingleCharacterToken(c)) {
      Append(c);
      return Finish(false);
    }
    return ReadWord(c);
  }
}

TokenRead TabTokenizer::ReadQuoted(int quote) {
  bool tooLong = false;
  for (;;) {
    const int c = NextChar();
    if (c == kEndOfFile || c == quote) break;
    if (!Append(c)) tooLong = true;
  }
  return Finish(tooLong);
}

TokenRead TabTokenizer::ReadWord(int first) {
  // Only ASCII letters: a locale's toupper would also change bytes of CP932
  // text and of other code pages.
  const auto upper = [this](int c) {
    return upperCase_ == UpperCase::kOn && c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
  };
  bool tooLong = !Append(upper(first));
  for (;;) {
    const int c = NextChar();
    if (c == kEndOfFile) break;
    if (IsSpace(c) || IsSingleCharacterToken(c)) {
      PushBack(c);
      break;
    }
    if (!Append(upper(c))) tooLong = true;
  }
  return Finish(tooLong);
}

TokenRead TabTokenizer::Finish(bool tooLong) {
  if (tooLong) return TokenRead::kTooLong;
  tokenNumber_ = mapdata::ParseCoordinate(Token());
  return TokenRead::kToken;
}

}  // namespace tessel
