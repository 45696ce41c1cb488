#pragma once
// A small XML reader for the track files other programs write (GPX, KML):
// it hands out start tags, end tags and character data one at a time over
// a document held in memory. It checks what makes a document well formed
// (one root, tags that nest and match, quoted attributes without '<', no
// attribute twice, character and entity references that exist) and nothing
// more: there is no validation and no namespace lookup (names are compared
// by their local part), and no entity is ever defined or expanded beyond the
// five of XML itself and character references, so a document type
// declaration is skipped and can neither fetch nor multiply anything. The
// work is bounded by the document's size; nesting deeper than kMaxDepth is
// refused.

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tessel {

class XmlError : public std::runtime_error {
 public:
  XmlError(int line, const std::string& what) : std::runtime_error(what), line_(line) {}
  int Line() const { return line_; }

 private:
  int line_;
};

class XmlPull {
 public:
  static constexpr std::size_t kMaxDepth = 256;

  enum class Token {
    kStartElement,  // Name(), LocalName(), Attribute(); an empty element <a/> gives a start and an end
    kEndElement,    // Name(), LocalName()
    kText,          // Text(): character data or a CDATA section inside the root
    kEnd,           // the document is complete
  };

  // The document must outlive the reader; the names it hands out point into it.
  explicit XmlPull(std::string_view document);

  // The next token; throws XmlError naming the line when the document is not
  // well formed. After kEnd, kEnd again.
  Token Next();

  std::string_view Name() const { return name_; }
  // The name without its prefix: "speed" of "gpxtpx:speed".
  std::string_view LocalName() const;
  // The value of the current start tag's attribute whose name (without
  // prefix) is localName, with its references replaced.
  std::optional<std::string> Attribute(std::string_view localName) const;
  // The character data of the current kText token, references replaced.
  std::string Text() const;
  // Elements open around the current position (the current start tag
  // counted, an ended element not).
  std::size_t Depth() const { return open_.size(); }
  // The line (from 1) where the current token begins.
  int Line() const;

 private:
  struct RawAttribute {
    std::string_view name;
    std::string_view value;  // between the quotes, references not yet replaced
  };

  [[noreturn]] void Fail(const std::string& what) const;
  [[noreturn]] void FailAt(std::size_t at, const std::string& what) const;
  bool StartsWith(std::string_view s) const { return doc_.substr(pos_, s.size()) == s; }
  std::size_t Find(std::string_view s, std::size_t from) const;
  void SkipSpace();
  std::string_view ReadName();
  void CheckReferences(std::string_view text, std::size_t at) const;
  void ReadStartTag();
  void ReadEndTag();
  void SkipDoctype();

  std::string_view doc_;
  std::size_t pos_ = 0;
  mutable std::size_t tokenAt_ = 0;  // moved forward to where a failure lies
  // Line counting runs forward only, from where it last stopped.
  mutable std::size_t countedTo_ = 0;
  mutable int countedLines_ = 1;

  std::vector<std::string_view> open_;
  bool rootSeen_ = false;
  bool pendingEnd_ = false;  // the start tag was <a/>: its end comes next
  bool cdata_ = false;
  std::string_view name_;
  std::string_view text_;
  std::vector<RawAttribute> attributes_;
};

// XML's white space (space, tab, line feed, carriage return) and a text
// without it at either end.
constexpr bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
std::string_view TrimXmlSpace(std::string_view text);

// Replaces the references of XML text ("&lt;", "&#x41;") with the
// characters they stand for. The text must have passed the reader's check.
std::string DecodeXmlText(std::string_view raw);

}  // namespace tessel
