#include "tessel/cli/utf16_text.h"

#include <algorithm>
#include <cstddef>

namespace tessel::cli {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// One UTF-8 sequence at the start of bytes, checked as Qt checks it.
struct Utf8Step {
  enum Kind { kChar, kError, kIncomplete } kind = kError;
  char32_t code = 0;
  std::size_t length = 0;
};

Utf8Step DecodeOne(std::string_view bytes) {
  const auto b = static_cast<unsigned char>(bytes[0]);
  if (b < 0x80) return {Utf8Step::kChar, b, 1};
  std::size_t need = 0;
  char32_t min = 0;
  char32_t code = 0;
  if (b >= 0xC2 && b < 0xE0) {
    need = 2, min = 0x80, code = b & 0x1F;
  } else if (b >= 0xE0 && b < 0xF0) {
    need = 3, min = 0x800, code = b & 0x0F;
  } else if (b >= 0xF0 && b < 0xF5) {
    need = 4, min = 0x10000, code = b & 0x07;
  } else {
    return {};
  }
  const std::size_t available = bytes.size() - 1;
  if (available < need - 1) {
    for (std::size_t k = 1; k <= available && k <= 2; ++k) {
      if (!IsContinuation(static_cast<unsigned char>(bytes[k]))) return {};
    }
    return {Utf8Step::kIncomplete, 0, 0};
  }
  for (std::size_t k = 1; k < need; ++k) {
    const auto c = static_cast<unsigned char>(bytes[k]);
    if (!IsContinuation(c)) return {};
    code = (code << 6) | (c & 0x3F);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
  return {Utf8Step::kChar, code, need};
}

void AppendCodeUnits(Text16& out, char32_t code) {
  if (code >= 0x10000) {
    out += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
    out += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
  } else {
    out += static_cast<char16_t>(code);
  }
}

void AppendCode(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

void Utf8Decoder::Append(Text16& out, std::string_view bytes) {
  if (!pending_.empty() && !bytes.empty()) {
    const std::size_t taken = std::min(bytes.size(), 4 - pending_.size());
    const std::string joined = pending_ + std::string(bytes.substr(0, taken));
    const Utf8Step step = DecodeOne(joined);
    if (step.kind == Utf8Step::kIncomplete) {
      pending_ = joined;
      return;
    }
    if (step.kind == Utf8Step::kError) {
      out += kReplacement;
      bytes.remove_prefix(1);
    } else {
      AppendCodeUnits(out, step.code);
      bytes.remove_prefix(step.length - pending_.size());
    }
    pending_.clear();
  }
  while (!bytes.empty()) {
    const Utf8Step step = DecodeOne(bytes);
    if (step.kind == Utf8Step::kChar) {
      AppendCodeUnits(out, step.code);
      bytes.remove_prefix(step.length);
    } else if (step.kind == Utf8Step::kIncomplete && mode_ == Mode::kPieces) {
      pending_ = std::string(bytes);
      return;
    } else {
      out += kReplacement;
      bytes.remove_prefix(1);
    }
  }
}

Text16 FromUtf8(std::string_view bytes) {
  Text16 out;
  Utf8Decoder(Utf8Decoder::Mode::kWhole).Append(out, bytes);
  return out;
}

std::string ToUtf8(const Text16& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      AppendCode(out, 0x10000 + ((char32_t{u} - 0xD800) << 10) + (char32_t{text[i + 1]} - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      out += '?';
    } else {
      AppendCode(out, u);
    }
  }
  return out;
}

}  // namespace tessel::cli
