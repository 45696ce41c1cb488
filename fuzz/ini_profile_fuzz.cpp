// Arbitrary bytes as the editor's settings file, read as tessel-cli reads
// it. Besides finding reads out of bounds and undefined behaviour, it checks
// that every text the reader gives is UTF-8 (the settings store and the
// terminal get nothing else), that a malformed file names a line it has,
// and that the store over the result takes every value it reads.
//
// The seeds in corpus/ini_profile were typed in by hand: regions.ini (two
// regions and the scroll setting, as QSettings writes them), escapes.ini
// (quotes, lists, backslash and number escapes, a cut UTF-8 sequence, %U
// keys, a comment after a value) and broken.ini (a section without its "]").

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "tessel/cli/ini_profile.h"
#include "tessel/dialogs/regions.h"
#include "tessel/settings/settings_store.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

bool IsUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    char32_t code = n == 1 ? b : b & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      code = (code << 6) | (c & 0x3F);
    }
    const char32_t min[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < min[n] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t badLine = 0;
  std::optional<tessel::cli::IniProfile> profile = tessel::cli::IniProfile::Parse(text, &badLine);
  if (!profile) {
    std::size_t lines = 1;
    for (const char c : text) lines += c == '\n' ? 1 : 0;
    Require(badLine >= 1 && badLine <= lines);
    return 0;
  }
  for (const auto& [key, value] : profile->Values()) {
    Require(IsUtf8(key));
    Require(IsUtf8(value.text));
    if (!value.valid) Require(value.text.empty());
  }
  tessel::SettingsStore store(*profile);
  for (const tessel::SavedRegion& region : tessel::RegionsOf(store)) Require(IsUtf8(region.name));
  return 0;
}
