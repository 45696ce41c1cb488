/*
 * Reads an XML document held in memory as a chain of tokens, checking it as it goes. Next moves
 * one cursor, pos_, over the text and hands start tags, end tags and the DOCTYPE to their own
 * readers. The open elements lie on the stack open_, against which end tags are matched and the
 * single root is enforced. Names, values and text stay views into the document; references are
 * checked when a token is read but replaced only when Attribute or Text asks for them. A failure
 * throws XmlError with a line worked out from tokenAt_.
 */
#include "tessel/tracklog/xml_pull.h"

#include <algorithm>
#include <cstdint>

namespace tessel {
namespace {

// Bounds the search for duplicates in ReadStartTag, which compares each attribute with those
// before it: at 256 attributes that is at most 32640 comparisons for a tag.
constexpr std::size_t kMaxAttributes = 256;
// The longest reference there is to check: "&#x0010FFFF;" with room to spare.
constexpr std::size_t kMaxReference = 16;

constexpr auto IsSpace = IsXmlSpace;

bool IsNameChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  // The cast matters where char is signed: there a UTF-8 byte such as 0xC3 would be negative and
  // fail this comparison.
  if (u >= 0x80) return true;  // the rest of the world's letters, in UTF-8
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':' ||
         c == '-' || c == '.';
}

bool IsNameStart(char c) { return IsNameChar(c) && !(c >= '0' && c <= '9') && c != '-' && c != '.'; }

// The character a reference names, or nothing when there is none such.
std::optional<std::uint32_t> Reference(std::string_view name) {
  if (name == "lt") return '<';
  if (name == "gt") return '>';
  if (name == "amp") return '&';
  if (name == "apos") return '\'';
  if (name == "quot") return '"';
  if (name.size() < 2 || name[0] != '#') return std::nullopt;
  const bool hex = name[1] == 'x';
  const std::string_view digits = name.substr(hex ? 2 : 1);
  // Leading zeros count towards the eight digits, so "#x0010FFFF" is read and a ninth digit is
  // refused.
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : digits) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    if (d < 0) return std::nullopt;
    value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
    // Tested after every digit, so value cannot wrap: the largest one carried on, 0x10FFFF, times
    // 16 plus 15 still fits 32 bits.
    if (value > 0x10FFFF) return std::nullopt;
  }
  // The characters XML allows.
  const bool allowed = value == 0x9 || value == 0xA || value == 0xD || (value >= 0x20 && value <= 0xD7FF) ||
                       (value >= 0xE000 && value <= 0xFFFD) || value >= 0x10000;
  if (!allowed) return std::nullopt;
  return value;
}

// Expects a character that Reference has accepted, so no surrogates and nothing above 0x10FFFF.
// The first byte carries the top bits and each further byte six more: 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string_view Local(std::string_view name) {
  const std::size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

}  // namespace

XmlPull::XmlPull(std::string_view document) : doc_(document) {
  // A byte order mark would otherwise be taken for text outside the root element. Positions still
  // count from the start of doc_.
  if (doc_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
}

void XmlPull::Fail(const std::string& what) const { FailAt(tokenAt_, what); }

// tokenAt_ must move before Line() is called, since Line() counts up to it. Taking the maximum
// keeps the reported place from falling before the current token.
void XmlPull::FailAt(std::size_t at, const std::string& what) const {
  tokenAt_ = std::max(tokenAt_, at);
  throw XmlError(Line(), what);
}

std::size_t XmlPull::Find(std::string_view s, std::size_t from) const { return doc_.find(s, from); }

void XmlPull::SkipSpace() {
  while (pos_ < doc_.size() && IsSpace(doc_[pos_])) ++pos_;
}

std::string_view XmlPull::ReadName() {
  const std::size_t first = pos_;
  if (pos_ >= doc_.size() || !IsNameStart(doc_[pos_])) return {};
  while (pos_ < doc_.size() && IsNameChar(doc_[pos_])) ++pos_;
  return doc_.substr(first, pos_ - first);
}

int XmlPull::Line() const {
  if (tokenAt_ < countedTo_) {
    countedTo_ = 0;
    countedLines_ = 1;
  }
  const std::size_t to = std::min(tokenAt_, doc_.size());
  countedLines_ += static_cast<int>(std::count(doc_.begin() + static_cast<std::ptrdiff_t>(countedTo_),
                                               doc_.begin() + static_cast<std::ptrdiff_t>(to), '\n'));
  countedTo_ = to;
  return countedLines_;
}

std::string_view XmlPull::LocalName() const { return Local(name_); }

void XmlPull::CheckReferences(std::string_view text, std::size_t at) const {
  for (std::size_t amp = text.find('&'); amp != std::string_view::npos; amp = text.find('&', amp + 1)) {
    // The search for ';' stops 16 characters from the '&', so a text full of bare '&' costs no
    // scan to its end each time. With no ';' in reach the name stays empty, which Reference
    // refuses.
    const std::size_t semicolon = text.substr(amp, kMaxReference).find(';');
    const std::string_view name =
        semicolon == std::string_view::npos ? std::string_view{} : text.substr(amp + 1, semicolon - 1);
    if (!Reference(name)) {
      FailAt(at + amp, "'&' that begins no known reference (only &lt; &gt; &amp; &apos; &quot; and &#...; are read)");
    }
  }
}

void XmlPull::SkipDoctype() {
  // Skipped as a whole, its internal subset included: nothing it declares
  // is used, so no entity of it can ever be expanded.
  pos_ += 9;
  int brackets = 0;
  while (pos_ < doc_.size()) {
    const char c = doc_[pos_];
    // Quoted strings and comments are stepped over whole, so a '>' or bracket in them does not
    // count. In <!DOCTYPE a [<!ENTITY b ">">]> the quoted '>' is passed over, the next one stands
    // at bracket depth 1, and only the last, at depth 0, ends the declaration.
    if (c == '"' || c == '\'') {
      const std::size_t end = doc_.find(c, pos_ + 1);
      if (end == std::string_view::npos) break;
      pos_ = end + 1;
      continue;
    }
    if (StartsWith("<!--")) {
      const std::size_t end = Find("-->", pos_ + 4);
      if (end == std::string_view::npos) break;
      pos_ = end + 3;
      continue;
    }
    ++pos_;
    if (c == '[') ++brackets;
    if (c == ']') --brackets;
    if (c == '>' && brackets <= 0) return;
  }
  Fail("the document ends inside its document type declaration");
}

void XmlPull::ReadStartTag() {
  if (rootSeen_ && open_.empty()) Fail("a second root element");
  ++pos_;
  const std::string_view name = ReadName();
  if (name.empty()) Fail("'<' that begins no tag");
  attributes_.clear();
  bool empty = false;
  while (true) {
    const std::size_t before = pos_;
    SkipSpace();
    if (pos_ >= doc_.size()) Fail("the document ends inside the tag <" + std::string(name) + ">");
    const char c = doc_[pos_];
    if (c == '>') {
      ++pos_;
      break;
    }
    if (c == '/') {
      if (pos_ + 1 >= doc_.size() || doc_[pos_ + 1] != '>') FailAt(pos_, "'/' inside a tag but not before its '>'");
      pos_ += 2;
      empty = true;
      break;
    }
    // Comes after the tests for '>' and '/', which need no space before them. In <a b="1"c="2">
    // the cursor has not moved since the closing quote, so c is refused.
    if (pos_ == before) FailAt(pos_, "no white space before an attribute of <" + std::string(name) + ">");
    const std::size_t attributeAt = pos_;
    const std::string_view attribute = ReadName();
    if (attribute.empty()) FailAt(pos_, "a character that belongs in no tag");
    SkipSpace();
    if (pos_ >= doc_.size() || doc_[pos_] != '=') FailAt(pos_, "an attribute without '='");
    ++pos_;
    SkipSpace();
    if (pos_ >= doc_.size() || (doc_[pos_] != '"' && doc_[pos_] != '\'')) FailAt(pos_, "an attribute value without quotes");
    const char quote = doc_[pos_];
    const std::size_t end = doc_.find(quote, pos_ + 1);
    if (end == std::string_view::npos) Fail("the document ends inside an attribute value");
    const std::string_view value = doc_.substr(pos_ + 1, end - pos_ - 1);
    if (const std::size_t lt = value.find('<'); lt != std::string_view::npos) {
      FailAt(pos_ + 1 + lt, "'<' inside an attribute value");
    }
    CheckReferences(value, pos_ + 1);
    if (attributes_.size() >= kMaxAttributes) FailAt(attributeAt, "more than 256 attributes in one tag");
    // Compares full names, prefix included: x:a and y:a may stand in one tag.
    for (const RawAttribute& a : attributes_) {
      if (a.name == attribute) FailAt(attributeAt, "the attribute " + std::string(attribute) + " twice in one tag");
    }
    attributes_.push_back({attribute, value});
    pos_ = end + 1;
  }
  // Tested before the push, so the 256th nested element is accepted and the 257th refused.
  if (open_.size() >= kMaxDepth) Fail("elements nested deeper than 256");
  open_.push_back(name);
  rootSeen_ = true;
  name_ = name;
  // An empty element is pushed like any other, so Depth() counts it during its start token; the
  // next call of Next pops it.
  pendingEnd_ = empty;
}

void XmlPull::ReadEndTag() {
  pos_ += 2;
  const std::string_view name = ReadName();
  SkipSpace();
  if (name.empty() || pos_ >= doc_.size() || doc_[pos_] != '>') Fail("a malformed end tag");
  ++pos_;
  if (open_.empty()) Fail("the end tag </" + std::string(name) + "> outside every element");
  // The full name must match, prefix included, although callers usually compare local names.
  if (open_.back() != name) {
    Fail("the end tag </" + std::string(name) + "> where <" + std::string(open_.back()) + "> is open");
  }
  open_.pop_back();
  name_ = name;
}

XmlPull::Token XmlPull::Next() {
  // Returns the end of <a/> without moving pos_ or tokenAt_, so Line() gives the same line for
  // both of its tokens.
  if (pendingEnd_) {
    pendingEnd_ = false;
    name_ = open_.back();
    open_.pop_back();
    return Token::kEndElement;
  }
  while (true) {
    // Set again on each turn, so the line reported is that of the token itself and not of a
    // comment or white space skipped before it.
    tokenAt_ = pos_;
    if (pos_ >= doc_.size()) {
      if (!rootSeen_) Fail("no element at all");
      if (!open_.empty()) Fail("the document ends inside <" + std::string(open_.back()) + ">");
      return Token::kEnd;
    }
    if (doc_[pos_] != '<') {
      // Text runs to the next '<' or the end of the document. A comment splits it: "a<!-- -->b"
      // inside an element comes out as two kText tokens, which the caller has to join.
      const std::size_t lt = std::min(doc_.find('<', pos_), doc_.size());
      const std::string_view text = doc_.substr(pos_, lt - pos_);
      if (open_.empty()) {
        const auto stray = std::find_if_not(text.begin(), text.end(), IsSpace);
        if (stray != text.end()) FailAt(pos_ + static_cast<std::size_t>(stray - text.begin()), "text outside the root element");
        pos_ = lt;
        continue;
      }
      CheckReferences(text, pos_);
      text_ = text;
      cdata_ = false;
      pos_ = lt;
      return Token::kText;
    }
    if (StartsWith("<?")) {
      const std::size_t end = Find("?>", pos_ + 2);
      if (end == std::string_view::npos) Fail("the document ends inside a processing instruction");
      pos_ = end + 2;
      continue;
    }
    if (StartsWith("<!--")) {
      const std::size_t end = Find("-->", pos_ + 4);
      if (end == std::string_view::npos) Fail("the document ends inside a comment");
      pos_ = end + 3;
      continue;
    }
    // The section is taken literally, with no check of references; cdata_ tells Text() not to
    // decode it, so "&lt;" in it stays four characters.
    if (StartsWith("<![CDATA[")) {
      if (open_.empty()) Fail("a CDATA section outside the root element");
      const std::size_t end = Find("]]>", pos_ + 9);
      if (end == std::string_view::npos) Fail("the document ends inside a CDATA section");
      text_ = doc_.substr(pos_ + 9, end - pos_ - 9);
      cdata_ = true;
      pos_ = end + 3;
      return Token::kText;
    }
    if (StartsWith("<!DOCTYPE")) {
      if (rootSeen_) Fail("a document type declaration after the root element began");
      SkipDoctype();
      continue;
    }
    // Has to follow the tests for comments, CDATA and DOCTYPE, which all begin with "<!". The
    // match is case-sensitive, so "<!doctype" ends up here.
    if (StartsWith("<!")) Fail("markup this reader does not know");
    if (StartsWith("</")) {
      ReadEndTag();
      return Token::kEndElement;
    }
    ReadStartTag();
    return Token::kStartElement;
  }
}

// Where two prefixes share a local name, the first in the tag wins. The attributes stay readable
// after the token until the next start tag clears them.
std::optional<std::string> XmlPull::Attribute(std::string_view localName) const {
  for (const RawAttribute& a : attributes_) {
    if (Local(a.name) == localName) return DecodeXmlText(a.value);
  }
  return std::nullopt;
}

std::string XmlPull::Text() const { return cdata_ ? std::string(text_) : DecodeXmlText(text_); }

std::string_view TrimXmlSpace(std::string_view text) {
  while (!text.empty() && IsXmlSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsXmlSpace(text.back())) text.remove_suffix(1);
  return text;
}

// Works in one pass and never rereads what it wrote: "&amp;lt;" gives "&lt;", not "<". A reference
// is never shorter than its UTF-8 form, so the reserved size suffices.
std::string DecodeXmlText(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  std::size_t at = 0;
  for (std::size_t amp = raw.find('&'); amp != std::string_view::npos; amp = raw.find('&', at)) {
    out.append(raw.substr(at, amp - at));
    const std::size_t semicolon = raw.find(';', amp);
    if (semicolon == std::string_view::npos) {
      // With no ';' left, the rest from this '&' on is copied unchanged by the append after the
      // loop.
      at = amp;
      break;
    }
    if (const auto c = Reference(raw.substr(amp + 1, semicolon - amp - 1))) {
      AppendUtf8(out, *c);
    } else {
      out.append(raw.substr(amp, semicolon + 1 - amp));
    }
    at = semicolon + 1;
  }
  out.append(raw.substr(std::min(at, raw.size())));
  return out;
}

}  // namespace tessel
