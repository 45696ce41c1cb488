/*
 * Runs small documents through the pull reader and checks the tokens, attributes, depths and line
 * numbers it reports, and the input it refuses. Tokens drives a reader to its end and flattens
 * what it hands out into strings, so one comparison covers both order and content. Malformed
 * documents form a table behind one parameterized test, which expects an XmlError carrying the
 * right line.
 */
#include "tessel/tracklog/xml_pull.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace tessel {
namespace {

// The document's tokens as text: "<a>", "</a>", "'text'".
std::vector<std::string> Tokens(std::string_view document) {
  XmlPull xml(document);
  std::vector<std::string> out;
  for (XmlPull::Token t = xml.Next(); t != XmlPull::Token::kEnd; t = xml.Next()) {
    switch (t) {
      case XmlPull::Token::kStartElement: out.push_back("<" + std::string(xml.LocalName()) + ">"); break;
      case XmlPull::Token::kEndElement: out.push_back("</" + std::string(xml.LocalName()) + ">"); break;
      case XmlPull::Token::kText: out.push_back("'" + xml.Text() + "'"); break;
      case XmlPull::Token::kEnd: break;
    }
  }
  return out;
}

TEST(XmlPull, HandsOutTagsAndTextAndSkipsWhatCarriesNoData) {
  const std::string_view document =
      "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- made by hand -->\n<!DOCTYPE gpx [ <!ENTITY x \"y\"> ]>\n"
      "<g:a xmlns:g=\"urn:x\"><b/>t&lt;&#x41;&#66;&amp;<![CDATA[<&c>]]><?pi x?></g:a>\n";
  // The byte order mark, declaration, comment, DOCTYPE, processing instruction and the line breaks
  // outside the root give no token. The empty element b gives a start and an end, and the CDATA
  // section comes as a text of its own.
  EXPECT_EQ(Tokens(document),
            (std::vector<std::string>{"<a>", "<b>", "</b>", "'t<AB&'", "'<&c>'", "</a>"}));
}

TEST(XmlPull, AttributesByLocalNameWithReferencesReplaced) {
  // The reference to character 49 is the digit 1, so lon reads 139. The prefix x is not declared,
  // yet lat is found by its local name.
  XmlPull xml("<p x:lat='35.5' lon=\"&#49;39\" name=\"a &quot;b&quot;\"/>");
  ASSERT_EQ(xml.Next(), XmlPull::Token::kStartElement);
  EXPECT_EQ(xml.Attribute("lat"), "35.5");
  EXPECT_EQ(xml.Attribute("lon"), "139");
  EXPECT_EQ(xml.Attribute("name"), "a \"b\"");
  EXPECT_EQ(xml.Attribute("ele"), std::nullopt);
  // An empty element still opens a level: the depth is 1 at its start token and falls to 0 at its
  // end token.
  EXPECT_EQ(xml.Depth(), 1u);
  EXPECT_EQ(xml.Next(), XmlPull::Token::kEndElement);
  EXPECT_EQ(xml.Depth(), 0u);
  EXPECT_EQ(xml.Next(), XmlPull::Token::kEnd);
  EXPECT_EQ(xml.Next(), XmlPull::Token::kEnd);
}

struct MalformedCase {
  const char* name;
  std::string document;
  int line;
  // GoogleTest prints parameters through this operator, so a failure shows the case's name instead
  // of raw bytes.
  friend std::ostream& operator<<(std::ostream& os, const MalformedCase& c) { return os << c.name; }
};

class MalformedXml : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedXml, IsRefusedWithItsLine) {
  try {
    Tokens(GetParam().document);
    ADD_FAILURE() << "read";
  } catch (const XmlError& e) {
    EXPECT_EQ(e.Line(), GetParam().line) << e.what();
  }
}

std::string Nested(int depth) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += "<a>";
  for (int i = 0; i < depth; ++i) s += "</a>";
  return s;
}

// The expected line depends on the fault: a tag that does not close is reported where it opens (1
// in EndsInsideATag), a repeated attribute at its second occurrence (3), and an element left open
// where the input ends (2).
INSTANTIATE_TEST_SUITE_P(
    Documents, MalformedXml,
    ::testing::Values(
        MalformedCase{"Empty", "", 1},
        MalformedCase{"OnlyAComment", "<!-- -->\n", 2},
        MalformedCase{"TextBeforeTheRoot", "x<a/>", 1},
        MalformedCase{"TextAfterTheRoot", "<a/>\n\nx", 3},
        MalformedCase{"TwoRoots", "<a/>\n<b/>", 2},
        MalformedCase{"EndTagDiffers", "<a>\n<b>\n</a>", 3},
        MalformedCase{"EndTagAlone", "<a/></a>", 1},
        MalformedCase{"EndsInsideAnElement", "<a>\n<b>", 2},
        MalformedCase{"EndsInsideATag", "<a\n x='1'", 1},
        MalformedCase{"EndsInsideAComment", "<a><!-- </a>", 1},
        MalformedCase{"EndsInsideCdata", "<a><![CDATA[ </a>", 1},
        MalformedCase{"CdataOutsideTheRoot", "<![CDATA[x]]><a/>", 1},
        MalformedCase{"UnquotedAttribute", "<a x=1/>", 1},
        MalformedCase{"AttributeWithoutValue", "<a x/>", 1},
        MalformedCase{"AttributeTwice", "<a\n x='1'\n x='2'/>", 3},
        MalformedCase{"AttributesRunTogether", "<a x='1'y='2'/>", 1},
        MalformedCase{"LessThanInAttribute", "<a x='<'/>", 1},
        MalformedCase{"UnterminatedAttribute", "<a x='1/>", 1},
        MalformedCase{"UnknownEntity", "<a>\n&nbsp;</a>", 2},
        MalformedCase{"EntityOfTheDoctype", "<!DOCTYPE a [<!ENTITY e \"x\">]>\n<a>&e;</a>", 2},
        MalformedCase{"AmpersandAlone", "<a>fish & chips</a>", 1},
        MalformedCase{"ReferenceToNul", "<a>&#0;</a>", 1},
        MalformedCase{"ReferenceToASurrogate", "<a>&#xD800;</a>", 1},
        MalformedCase{"ReferenceBeyondUnicode", "<a>&#x110000;</a>", 1},
        MalformedCase{"ReferenceInAttribute", "<a x='&bogus;'/>", 1},
        MalformedCase{"NameStartsWithDigit", "<1a/>", 1},
        MalformedCase{"LessThanAlone", "<a>< b</a>", 1},
        MalformedCase{"UnknownMarkup", "<a><!ELEMENT x></a>", 1},
        MalformedCase{"DoctypeInsideTheRoot", "<a><!DOCTYPE a></a>", 1},
        MalformedCase{"UnterminatedDoctype", "<!DOCTYPE a [ <a/>", 1},
        MalformedCase{"TooDeep", Nested(257), 1}),
    [](const auto& info) { return std::string(info.param.name); });

// 256 levels give 256 start and 256 end tokens; the TooDeep case refuses 257, so the two fix the
// limit from both sides.
TEST(XmlPull, NestsAsDeepAsItsLimit) { EXPECT_EQ(Tokens(Nested(256)).size(), 512u); }

TEST(XmlPull, LineOfATokenCountsTheLinesBeforeIt) {
  XmlPull xml("<a>\n\n  <b>\r\n</b>\n</a>");
  std::vector<int> lines;
  for (XmlPull::Token t = xml.Next(); t != XmlPull::Token::kEnd; t = xml.Next()) {
    // Text is left out, so the list holds one line per tag however the whitespace between them is
    // reported.
    if (t != XmlPull::Token::kText) lines.push_back(xml.Line());
  }
  EXPECT_EQ(lines, (std::vector<int>{1, 3, 4, 5}));
}

TEST(DecodeXmlText, ReplacesTheFiveEntitiesAndCharacterReferences) {
  EXPECT_EQ(DecodeXmlText("a&lt;b&gt;c&amp;d&apos;e&quot;f"), "a<b>c&d'e\"f");
  // The references become UTF-8 of two, three and four bytes: 233 is 0xE9 and gives C3 A9.
  EXPECT_EQ(DecodeXmlText("&#233;&#x65E5;&#x1F5FA;"), "\xC3\xA9\xE6\x97\xA5\xF0\x9F\x97\xBA");
  EXPECT_EQ(DecodeXmlText("no references"), "no references");
}

}  // namespace
}  // namespace tessel
