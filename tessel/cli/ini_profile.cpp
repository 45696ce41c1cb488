#include "tessel/cli/ini_profile.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "common/file_error.h"
#include "common/input_file.h"
#include "tessel/cli/utf16_text.h"

namespace tessel::cli {
namespace {

namespace fs = std::filesystem;

// The grammar of the INI file as QSettings reads it; the texts it finds are
// converted as Qt converts them (utf16_text.h).

int HexValue(char16_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A section or key name: "%XX" and "%UXXXX" name a character by its code,
// "\" stands for "/", the path separator.
Text16 UnescapedKey(std::string_view bytes) {
  const Text16 decoded = FromUtf8(bytes);
  Text16 out;
  std::size_t i = 0;
  while (i < decoded.size()) {
    const char16_t c = decoded[i];
    if (c == '\\') {
      out += u'/';
      ++i;
      continue;
    }
    if (c != '%' || i + 1 == decoded.size()) {
      out += c;
      ++i;
      continue;
    }
    std::size_t first = i + 1;
    std::size_t digits = 2;
    if (decoded[first] == 'U') {
      ++first;
      digits = 4;
    }
    bool ok = first + digits <= decoded.size();
    char16_t value = 0;
    for (std::size_t k = 0; ok && k < digits; ++k) {
      const int h = HexValue(decoded[first + k]);
      ok = h >= 0;
      value = static_cast<char16_t>(value * 16 + (ok ? h : 0));
    }
    if (!ok) {
      out += u'%';
      ++i;
      continue;
    }
    out += value;
    i = first + digits;
  }
  return out;
}

// Slashes collapsed and taken from both ends, as QSettings normalises a key.
std::string NormalizedPath(std::string_view path) {
  std::string out;
  for (const char c : path) {
    if (c == '/' && (out.empty() || out.back() == '/')) continue;
    out += c;
  }
  if (!out.empty() && out.back() == '/') out.pop_back();
  return out;
}

bool IsLineSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsSpecial(char c) { return c == '\n' || c == '\r' || c == '"' || c == ';' || c == '=' || c == '\\'; }
bool IsTrimSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && IsTrimSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsTrimSpace(s.back())) s.remove_suffix(1);
  return s;
}

// One logical line: a value may run over several lines inside quotes or
// after a backslash; a ";" outside quotes ends it (a comment follows), and a
// line that begins with ";" is skipped whole.
struct Line {
  std::size_t start = 0;
  std::size_t length = 0;
  std::size_t equals = std::string_view::npos;  // the first "=" outside quotes, from start
};

bool NextLine(std::string_view data, std::size_t& pos, Line& line) {
  bool inQuotes = false;
  std::size_t equals = std::string_view::npos;
  std::size_t start = pos;
  while (start < data.size() && IsLineSpace(data[start])) ++start;
  std::size_t i = start;
  while (i < data.size()) {
    char c = data[i];
    while (!IsSpecial(c)) {
      if (++i == data.size()) goto done;
      c = data[i];
    }
    ++i;
    if (c == '=') {
      if (!inQuotes && equals == std::string_view::npos) equals = i - 1;
    } else if (c == '\n' || c == '\r') {
      if (i == start + 1) {
        ++start;
      } else if (!inQuotes) {
        --i;
        goto done;
      }
    } else if (c == '\\') {
      if (i < data.size()) {
        const char next = data[i++];
        if (i < data.size()) {
          const char after = data[i];
          if ((next == '\n' && after == '\r') || (next == '\r' && after == '\n')) ++i;
        }
      }
    } else if (c == '"') {
      inQuotes = !inQuotes;
    } else {  // ';'
      if (i == start + 1) {
        while (i < data.size() && data[i] != '\n' && data[i] != '\r') ++i;
        while (i < data.size() && IsLineSpace(data[i])) ++i;
        start = i;
      } else if (!inQuotes) {
        --i;
        goto done;
      }
    }
  }
done:
  pos = i;
  line.start = start;
  line.length = i - start;
  line.equals = equals == std::string_view::npos ? equals : equals - start;
  return line.length > 0;
}

void ChopTrailingBlanks(Text16& text, std::size_t limit) {
  while (text.size() > limit && (text.back() == u' ' || text.back() == u'\t')) text.pop_back();
}

// A value's text: quotes keep what they hold as it is (commas, blanks at
// either end), C-like backslash escapes name characters (\x and octal by
// their UTF-16 code), and commas outside quotes make a list.
struct ParsedValue {
  Text16 text;
  std::vector<Text16> items;
  bool list = false;
};

ParsedValue UnescapedValue(std::string_view str) {
  static constexpr char kEscapes[][2] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'},  {'n', '\n'},
                                         {'r', '\r'}, {'t', '\t'}, {'v', '\v'},  {'"', '"'},
                                         {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
  ParsedValue v;
  Text16& text = v.text;
  Utf8Decoder decoder(Utf8Decoder::Mode::kPieces);
  bool inQuotes = false;
  bool quoted = false;
  std::size_t i = 0;
  std::size_t chopLimit = 0;
  // A value that ends inside an escape keeps its trailing blanks.
  bool chop = true;
  const auto skipBlanks = [&] {
    while (i < str.size() && (str[i] == ' ' || str[i] == '\t')) ++i;
  };
  // The number escapes gather digits as long as there are any; the code
  // unit keeps the low 16 bits, as QSettings' does.
  const auto numberEscape = [&](int base, char16_t value) {
    while (i < str.size()) {
      const char c = str[i];
      const int d = base == 16 ? HexValue(static_cast<unsigned char>(c)) : (c >= '0' && c <= '7' ? c - '0' : -1);
      if (d < 0) break;
      value = static_cast<char16_t>(value * base + d);
      ++i;
    }
    text += value;
  };

  skipBlanks();
  chopLimit = text.size();
  while (i < str.size()) {
    const char c = str[i];
    if (c == '\\') {
      ++i;
      if (i >= str.size()) {
        chop = false;
        break;
      }
      const char e = str[i++];
      bool named = false;
      for (const auto& pair : kEscapes) {
        if (e == pair[0]) {
          text += static_cast<char16_t>(pair[1]);
          named = true;
          break;
        }
      }
      if (named) {
        chopLimit = text.size();
        continue;
      }
      if (e == 'x') {
        if (i >= str.size()) {
          chop = false;
          break;
        }
        if (HexValue(static_cast<unsigned char>(str[i])) >= 0) {
          numberEscape(16, 0);
          if (i >= str.size()) {
            chop = false;
            break;
          }
          chopLimit = text.size();
          continue;
        }
      } else if (e >= '0' && e <= '7') {
        numberEscape(8, static_cast<char16_t>(e - '0'));
        if (i >= str.size()) {
          chop = false;
          break;
        }
        chopLimit = text.size();
        continue;
      } else if (e == '\n' || e == '\r') {
        if (i < str.size()) {
          const char next = str[i];
          if ((next == '\n' || next == '\r') && next != e) ++i;
        }
      }
      // Any other escaped character is dropped.
      chopLimit = text.size();
      continue;
    }
    if (c == '"') {
      ++i;
      quoted = true;
      inQuotes = !inQuotes;
      if (!inQuotes) {
        skipBlanks();
        chopLimit = text.size();
      }
      continue;
    }
    if (c == ',' && !inQuotes) {
      if (!quoted) ChopTrailingBlanks(text, chopLimit);
      v.list = true;
      v.items.push_back(text);
      text.clear();
      quoted = false;
      ++i;
      skipBlanks();
      chopLimit = text.size();
      continue;
    }
    std::size_t j = i + 1;
    while (j < str.size() && str[j] != '\\' && str[j] != '"' && str[j] != ',') ++j;
    decoder.Append(text, str.substr(i, j - i));
    i = j;
  }
  if (chop && !quoted) ChopTrailingBlanks(text, chopLimit);
  if (v.list) v.items.push_back(text);
  return v;
}

bool StartsWith(const Text16& s, std::u16string_view prefix) { return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0; }

// The typed forms QSettings writes for texts: "@String(…)" for a text with a
// NUL, "@@…" for a text starting with "@", "@ByteArray(…)"; "@Invalid()" is
// no value. The editor writes no other Qt type; the geometry forms read as
// an empty text, as the editor's profile reads them.
std::optional<Text16> TextOfVariant(const Text16& s) {
  if (StartsWith(s, u"@")) {
    if (!s.empty() && s.back() == u')') {
      if (StartsWith(s, u"@ByteArray(")) {
        // Latin-1 bytes, which the profile then reads as UTF-8.
        std::string bytes;
        for (std::size_t k = 11; k + 1 < s.size(); ++k) bytes += static_cast<char>(s[k] & 0xFF);
        return FromUtf8(bytes);
      }
      if (StartsWith(s, u"@String(")) return s.substr(8, s.size() - 9);
      if (s == u"@Invalid()") return std::nullopt;
      // A value in Qt's binary form is not decoded: the editor never writes
      // one, and one that does not decode is no value for the editor either.
      if (StartsWith(s, u"@Variant(") || StartsWith(s, u"@DateTime(")) return std::nullopt;
      for (const std::u16string_view typed : {u"@Rect(", u"@Size(", u"@Point("}) {
        if (StartsWith(s, typed)) return Text16();
      }
    }
    if (StartsWith(s, u"@@")) return s.substr(1);
  }
  return s;
}

std::string KeyPath(std::string_view section, std::string_view key) {
  std::string path(section);
  path += '/';
  path += key;
  return NormalizedPath(path);
}

}  // namespace

fs::path DefaultSettingsPath() {
  // Where QSettings puts a user's INI files: $XDG_CONFIG_HOME, else the
  // home folder's .config (the home folder "/" when HOME is empty).
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  fs::path folder;
  if (xdg != nullptr && *xdg != '\0') {
    folder = xdg;
  } else {
    const char* home = std::getenv("HOME");
    folder = fs::path(home != nullptr && *home != '\0' ? home : "/") / ".config";
  }
  return folder / "Norvane" / "Tessel.ini";
}

IniFormatError::IniFormatError(const fs::path& path, std::size_t line)
    : std::runtime_error("the settings in " + path.string() + " cannot be read: the section name in line " +
                         std::to_string(line) + " has no closing ']'"),
      line_(line) {}

std::optional<IniProfile> IniProfile::Parse(std::string_view data, std::size_t* badLine) {
  IniProfile profile;
  if (data.substr(0, 3) == "\xEF\xBB\xBF") data.remove_prefix(3);
  std::string section;  // UTF-8, with its trailing "/" unless it is the general one
  std::optional<std::size_t> bad;
  std::size_t pos = 0;
  Line line;
  const auto lineNumber = [&](std::size_t offset) {
    std::size_t n = 1;
    for (std::size_t k = 0; k < offset && k < data.size(); ++k) n += data[k] == '\n' ? 1 : 0;
    return n;
  };
  while (NextLine(data, pos, line)) {
    const std::string_view text = data.substr(line.start, line.length);
    if (text.front() == '[') {
      std::size_t close = text.find(']');
      if (close == std::string_view::npos) {
        if (!bad) bad = lineNumber(line.start);
        close = text.size();
      }
      const std::string_view name = Trimmed(text.substr(1, close - 1));
      const auto lower = [](std::string_view s) {
        std::string out(s);
        for (char& c : out) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        return out;
      };
      if (lower(name) == "general") {
        section.clear();
      } else if (lower(name) == "%general") {
        section = std::string(name.substr(1)) + "/";
      } else {
        section = ToUtf8(UnescapedKey(name)) + "/";
      }
      continue;
    }
    // A line with neither a section nor a value is passed over, as
    // QSettings passes it over without a word.
    if (line.equals == std::string_view::npos) continue;
    const std::string key = ToUtf8(UnescapedKey(Trimmed(text.substr(0, line.equals))));
    const ParsedValue parsed = UnescapedValue(text.substr(line.equals + 1));
    // Stored as written: a key path with doubled or outer slashes is one
    // that no lookup, which is normalised, ever finds.
    const std::string path = section + key;
    if (parsed.list) {
      // A list whose items are all texts reads as those texts joined; the
      // items lose one "@" of a doubled one, as QSettings reads them.
      std::string joined;
      bool typed = false;
      for (std::size_t k = 0; k < parsed.items.size(); ++k) {
        const Text16& item = parsed.items[k];
        if (StartsWith(item, u"@") && !StartsWith(item, u"@@")) typed = true;
        if (k) joined += ',';
        joined += ToUtf8(StartsWith(item, u"@@") ? item.substr(1) : item);
      }
      // A list with a typed item is a list of values, which the profile
      // does not read as a text.
      profile.values_[path] = {typed ? std::string() : joined, true};
      continue;
    }
    const std::optional<Text16> value = TextOfVariant(parsed.text);
    if (!value) {
      profile.values_[path] = {std::string(), false, false};
      continue;
    }
    profile.values_[path] = {ToUtf8(*value), false};
  }
  if (bad) {
    if (badLine != nullptr) *badLine = *bad;
    return std::nullopt;
  }
  return profile;
}

IniProfile IniProfile::Read(const fs::path& path) {
  const std::vector<std::uint8_t> bytes = common::ReadWholeFile(path, kMaxFileBytes);
  std::size_t badLine = 0;
  std::optional<IniProfile> profile =
      Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), &badLine);
  if (!profile) throw IniFormatError(path, badLine);
  return std::move(*profile);
}

int IniProfile::GetInt(std::string_view section, std::string_view key, int defaultValue) {
  const auto found = values_.find(KeyPath(section, key));
  if (found == values_.end() || found->second.list || !found->second.valid) return defaultValue;
  const std::string_view text = Trimmed(found->second.text);
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return defaultValue;
  long long value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return defaultValue;
    value = value * 10 + (text[i] - '0');
    if (value > std::int64_t{std::numeric_limits<int>::max()} + 1) return defaultValue;
  }
  value = negative ? -value : value;
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return defaultValue;
  return static_cast<int>(value);
}

std::string IniProfile::GetString(std::string_view section, std::string_view key, std::string_view defaultValue) {
  const auto found = values_.find(KeyPath(section, key));
  if (found == values_.end() || !found->second.valid) return std::string(defaultValue);
  return found->second.text;
}

void IniProfile::WriteInt(std::string_view section, std::string_view key, int value) {
  values_[KeyPath(section, key)] = {std::to_string(value), false};
}

void IniProfile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  values_[KeyPath(section, key)] = {std::string(value), false};
}

}  // namespace tessel::cli
