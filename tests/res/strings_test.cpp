/*
 * Checks the program's texts: their encoding, that the list of them is complete, and how compound
 * strings are taken apart. IsValidUtf8 is a small decoder that is first tested on known byte
 * sequences and then run over AllTexts and the command strings. A command string holds a prompt
 * and a tooltip with a line feed between them, which StringField splits and CommandPrompt and
 * CommandTooltip are expected to give back. The table kCommandStrings serves two tests: one
 * compares its entries, the other requires all commands missing from it to have no string.
 */
#include "tessel/res/strings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "tessel/res/menus.h"

namespace tessel::res {
namespace {

// Well-formed UTF-8: no stray continuation bytes, no truncated sequences, no
// overlong forms, no surrogates, nothing beyond U+10FFFF.
bool IsValidUtf8(std::string_view s) {
  // Each round of the loop decodes one character, from its lead byte at i. The lead byte fixes the
  // length and gives the top bits of the code, and every continuation byte adds six more. An empty
  // string never enters the loop and counts as valid.
  std::size_t i = 0;
  while (i < s.size()) {
    // char may be signed, which would make bytes from 0x80 up negative and break the range
    // comparisons.
    const auto lead = static_cast<std::uint8_t>(s[i]);
    int length = 0;
    std::uint32_t code = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      // Two-byte leads start at 0xC2, because 0xC0 and 0xC1 could only encode codes below 0x80,
      // which is overlong. The check after the loop therefore needs no case for length 2.
      length = 2;
      code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      code = lead & 0x07;
    } else {
      // What lands here is a continuation byte in lead position (0x80 to 0xBF), 0xC0, 0xC1, or
      // 0xF5 and above.
      return false;
    }
    // i is below the size here, so the subtraction cannot wrap. The check has to come before the
    // loop reads s[i + k].
    if (s.size() - i < static_cast<std::size_t>(length)) return false;
    for (int k = 1; k < length; ++k) {
      const auto next = static_cast<std::uint8_t>(s[i + k]);
      // A continuation byte has 10 as its top two bits.
      if ((next & 0xC0) != 0x80) return false;
      // For E5 9C B0 the lead leaves 0x5, the next byte makes it 0x15C and the last one 0x5730.
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms: E0 80 AF decodes to 0x2F, which fits in one byte, so a three-byte form of it
    // is refused.
    if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000)) return false;
    // ED A0 80 decodes to 0xD800, the first surrogate.
    if (code >= 0xD800 && code <= 0xDFFF) return false;
    // A lead of 0xF4 still allows codes past the end of Unicode: F4 90 80 80 gives 0x110000.
    if (code > 0x10FFFF) return false;
    i += length;
  }
  return true;
}

// A byte sequence and the verdict expected for it; what labels a failure.
struct Utf8Case {
  const char* what;
  std::string_view bytes;
  bool valid;
};

const Utf8Case kUtf8Cases[] = {
    {"ascii", "GDI", true},
    {"half-width katakana", "\xEF\xBE\x9A", true},     // U+FF9A
    {"kanji", "\xE5\x9C\xB0", true},                    // U+5730
    {"four bytes", "\xF0\x9F\x97\xBA", true},           // U+1F5FA
    {"stray continuation", "\x9A", false},
    {"truncated", "\xE5\x9C", false},
    {"overlong slash", "\xC0\xAF", false},
    {"overlong three bytes", "\xE0\x80\xAF", false},
    {"surrogate", "\xED\xA0\x80", false},
    {"beyond U+10FFFF", "\xF4\x90\x80\x80", false},
    {"shift_jis half-width katakana", "\xDA", false},
};

// The last case is a text left in the wrong encoding: 0xDA looks like the lead of a two-byte form,
// and nothing follows it.
TEST(Utf8Check, TellsWellFormedFromBrokenBytes) {
  for (const Utf8Case& c : kUtf8Cases) EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.what;
}

TEST(Texts, EveryTextIsValidUtf8) {
  for (const NamedText& t : AllTexts()) EXPECT_TRUE(IsValidUtf8(t.text)) << t.name;
  // The command strings are checked through CommandString as well, so the check does not depend on
  // their being in AllTexts.
  for (CommandId id : kAllCommandIds) {
    EXPECT_TRUE(IsValidUtf8(CommandString(id))) << static_cast<int>(id);
  }
}

// A name that two constants shared would hide one of them; one text under two
// names would be a second home for it.
TEST(Texts, NamesAndTextsAreUnique) {
  std::set<std::string_view> names;
  std::set<std::string_view> texts;
  for (const NamedText& t : AllTexts()) {
    EXPECT_TRUE(names.insert(t.name).second) << t.name;
    EXPECT_TRUE(texts.insert(t.text).second) << t.name;
    EXPECT_FALSE(t.text.empty()) << t.name;
  }
}

// The list of all texts is written by hand beside the header; every constant
// that the header declares must be in it.
TEST(Texts, ListHoldsEveryConstantOfTheHeader) {
  std::ifstream in(TESSEL_RES_STRINGS_HEADER);
  ASSERT_TRUE(in) << TESSEL_RES_STRINGS_HEADER;
  std::stringstream buffer;
  buffer << in.rdbuf();
  // The regex iterators below point into this string and into the named regex objects, so all of
  // them have to live through the loops.
  const std::string header = buffer.str();

  std::set<std::string> declared;
  // The pattern follows the exact spelling of the declarations, single spaces included. A constant
  // declared in another way is not collected and then shows as listed but not declared.
  const std::regex single(R"(inline constexpr std::string_view (k\w+))");
  for (auto it = std::sregex_iterator(header.begin(), header.end(), single); it != std::sregex_iterator(); ++it) {
    declared.insert((*it)[1]);
  }
  const std::regex array(R"(inline constexpr std::array<std::string_view, (\d+)> (k\w+))");
  for (auto it = std::sregex_iterator(header.begin(), header.end(), array); it != std::sregex_iterator(); ++it) {
    const int count = std::stoi((*it)[1]);
    // An array counts as one entry for each element, named by its index: a count of 3 adds
    // name[0], name[1] and name[2].
    for (int i = 0; i < count; ++i) declared.insert((*it)[2].str() + "[" + std::to_string(i) + "]");
  }

  std::set<std::string> listed;
  for (const NamedText& t : AllTexts()) listed.insert(std::string(t.name));
  // Guards against a pattern that matches next to nothing while the list is just as empty.
  EXPECT_GT(declared.size(), 100u);
  // Set equality reports both a constant missing from the list and a listed name that the header
  // does not declare.
  EXPECT_EQ(declared, listed);
}

// Each command's prompt and tooltip as the string table gives them.
struct CommandCase {
  CommandId id;
  std::string_view prompt;
  std::string_view tooltip;
};

// Rows with an empty prompt have a tooltip only, and rows with an empty tooltip a prompt only. The
// blank at the end of the kSelectAll prompt is part of the text and is compared too.
const CommandCase kCommandStrings[] = {
    {CommandId::kSaveOrvanta2Map, "Orvanta2地図ﾃﾞｰﾀを保存します", "Orvanta2地図ﾃﾞｰﾀ保存"},
    {CommandId::kSelectAll, "全ての範囲を切り出し領域として選択します ", ""},
    {CommandId::kNewMapFromImage, "生ﾋﾞｯﾄﾏｯﾌﾟﾃﾞｰﾀから地図ﾃﾞｰﾀを新規作成します", ""},
    {CommandId::kEditMapInfo, "地図情報の編集を行います", ""},
    {CommandId::kShowTrackLog, "orvanta2のﾄﾗｯｸﾛｸﾞﾃﾞｰﾀを地図上に表示します", "ﾄﾗｯｸﾛｸﾞﾃﾞｰﾀの表示"},
    {CommandId::kModeScroll, "ﾏｳｽ操作で地図をｽｸﾛｰﾙします", "地図のｽｸﾛｰﾙ"},
    {CommandId::kModeSelect, "切り出し範囲を選択します", "切り出し範囲選択"},
    {CommandId::kPointInfo, "地点の情報を表示します", "地点情報を表示"},
    {CommandId::kExportPoints, "ﾎﾟｲﾝﾄﾏｰｶｰをpdbﾌｧｲﾙとして書き出します", "ﾎﾟｲﾝﾄﾏｰｶｰの書き出し"},
    {CommandId::kExportSelection, "選択領域の地図を地図ﾃﾞｰﾀとして書き出します", "選択領域の地図ﾃﾞｰﾀ書き出し"},
    {CommandId::kExportTrackLog, "表示中のﾄﾗｯｸﾛｸﾞをGPX、KML、GeoJSONのﾌｧｲﾙとして書き出します", "ﾄﾗｯｸﾛｸﾞの書き出し"},
    {CommandId::kNewMapFromTiles, "タイルサーバーの地図から地図ﾃﾞｰﾀを作成します", "タイルサーバーから地図を作成"},
    {CommandId::kEditCopy, "表示範囲をｺﾋﾟｰしてｸﾘｯﾌﾟﾎﾞｰﾄﾞに保存", "ｺﾋﾟｰ"},
    {CommandId::kFileOpen, "", "地図ﾃﾞｰﾀを開く"},
    {CommandId::kFileSave, "", "保存"},
    {CommandId::kAppAbout, "", "ﾊﾞｰｼﾞｮﾝ情報"},
};

TEST(CommandStrings, PromptAndTooltipOfEveryCommandWithAString) {
  for (const CommandCase& c : kCommandStrings) {
    EXPECT_EQ(CommandPrompt(c.id), c.prompt) << static_cast<int>(c.id);
    EXPECT_EQ(CommandTooltip(c.id), c.tooltip) << static_cast<int>(c.id);
  }
}

// Only the commands above have a string; every other one has neither prompt
// nor tooltip, and none has a third part.
TEST(CommandStrings, OtherCommandsHaveNone) {
  std::set<CommandId> withString;
  for (const CommandCase& c : kCommandStrings) withString.insert(c.id);
  for (CommandId id : kAllCommandIds) {
    if (withString.contains(id)) {
      EXPECT_FALSE(CommandString(id).empty()) << static_cast<int>(id);
    } else {
      EXPECT_EQ(CommandString(id), "") << static_cast<int>(id);
    }
    // Index 2 would be a third part, after a second line feed.
    EXPECT_EQ(StringField(CommandString(id), 2), "") << static_cast<int>(id);
  }
}

// The status bar says something for every toolbar button and every item of
// the File menu: the prompt where there is one, else the framework
// command's own.
TEST(CommandStrings, StatusPromptOfEveryToolbarButton) {
  for (const ToolBarEntry& entry : MainToolBar()) {
    if (entry.kind == ToolBarEntryKind::kButton) {
      EXPECT_FALSE(StatusPrompt(entry.command).empty()) << static_cast<int>(entry.command);
    }
  }
  // This command has a prompt of its own, and the status bar must show that one. The next three
  // have only a tooltip in the table above, so their prompts must come from elsewhere.
  EXPECT_EQ(StatusPrompt(CommandId::kModeScroll), CommandPrompt(CommandId::kModeScroll));
  EXPECT_EQ(StatusPrompt(CommandId::kFileOpen), "既存の地図ﾃﾞｰﾀを開きます");
  EXPECT_EQ(StatusPrompt(CommandId::kFileSave), "地図ﾃﾞｰﾀを上書き保存します");
  EXPECT_EQ(StatusPrompt(CommandId::kAppAbout), "ﾌﾟﾛｸﾞﾗﾑのﾊﾞｰｼﾞｮﾝ情報を表示します");
  for (const CommandId id : {CommandId::kFileSaveAs, CommandId::kRecentFile1, CommandId::kRecentFile4,
                             CommandId::kAppExit}) {
    EXPECT_FALSE(StatusPrompt(id).empty()) << static_cast<int>(id);
  }
  // Commands that no menu or button shows have none.
  EXPECT_EQ(StatusPrompt(CommandId::kEditPaste), "");
}

TEST(CommandStrings, EveryToolbarButtonHasATooltip) {
  for (const ToolBarEntry& entry : MainToolBar()) {
    if (entry.kind == ToolBarEntryKind::kButton) {
      EXPECT_FALSE(CommandTooltip(entry.command).empty()) << static_cast<int>(entry.command);
    }
  }
}

// A string, the zero-based index of the part wanted, and the part expected.
struct FieldCase {
  std::string_view string;
  int index;
  std::string_view field;
};

// An empty part and a missing one give the same result, so a caller cannot tell them apart. In a,
// line feed, line feed, c the empty part still counts: index 1 is empty and index 2 is c. A
// negative index gives an empty text as well.
const FieldCase kFields[] = {
    {"prompt\ntip", 0, "prompt"},
    {"prompt\ntip", 1, "tip"},
    {"prompt\ntip", 2, ""},
    {"prompt", 0, "prompt"},
    {"prompt", 1, ""},
    {"\ntip", 0, ""},
    {"\ntip", 1, "tip"},
    {"prompt\n", 1, ""},
    {"a\n\nc", 1, ""},
    {"a\n\nc", 2, "c"},
    {"", 0, ""},
    {"prompt\ntip", -1, ""},
};

TEST(StringField, SplitsAtLineFeeds) {
  for (const FieldCase& c : kFields) {
    EXPECT_EQ(StringField(c.string, c.index), c.field) << '"' << c.string << "\" " << c.index;
  }
}

TEST(TableStrings, DocumentTemplateFields) {
  EXPECT_EQ(DocumentTemplateText(DocumentTemplateField::kWindowTitle), "Tessel");
  // The document name is meant to be empty, and the fields beside it must still give their own
  // texts.
  EXPECT_EQ(DocumentTemplateText(DocumentTemplateField::kDocumentName), "");
  EXPECT_EQ(DocumentTemplateText(DocumentTemplateField::kNewDocumentName), "無題");
  EXPECT_EQ(DocumentTemplateText(DocumentTemplateField::kFilterName), "Orvanta2地図ﾃﾞｰﾀ(*.mbp)");
  EXPECT_EQ(DocumentTemplateText(DocumentTemplateField::kFilterExtension), ".mbp");
  EXPECT_EQ(DocumentTemplateText(DocumentTemplateField::kRegistryTypeId), "Tessel.Document");
  EXPECT_EQ(DocumentTemplateText(DocumentTemplateField::kRegistryTypeName), "Tessel Document");
}

TEST(TableStrings, EntriesByNumber) {
  EXPECT_EQ(static_cast<int>(StringId::kAppTitle), 57344);
  EXPECT_EQ(TableString(StringId::kAppTitle), "Tessel");
  EXPECT_EQ(static_cast<int>(StringId::kIdlePrompt), 57345);
  EXPECT_EQ(TableString(StringId::kIdlePrompt), "ﾚﾃﾞｨ");
  EXPECT_EQ(TableString(StringId::kDocumentTemplate), text::kDocumentTemplate);
  EXPECT_EQ(TableString(StringId::kOpenFilter), text::kOpenFilter);
  EXPECT_EQ(TableString(StringId::kImageFilter), text::kImageFilter);
}

// A filter is read as name|pattern pairs; a lost '|' would pair a pattern
// with the next name.
TEST(Filters, NamesAndPatternsPair) {
  for (std::string_view filter :
       {text::kOpenFilter, text::kImageFilter, text::kTrackLogFilter, text::kTrackExportFilter}) {
    // back has no defined result on an empty view, hence the ASSERT.
    ASSERT_FALSE(filter.empty());
    // The loop below sees only fields that end in a bar, so text after the last bar would go
    // unchecked.
    EXPECT_EQ(filter.back(), '|') << filter;
    std::size_t fields = 0;
    std::size_t start = 0;
    for (std::size_t bar = filter.find('|'); bar != std::string_view::npos; bar = filter.find('|', start)) {
      const std::string_view field = filter.substr(start, bar - start);
      EXPECT_FALSE(field.empty()) << filter;
      // Counting from 0, even fields are names and odd ones patterns. Only the first two
      // characters of a pattern are compared.
      if (fields % 2 == 1) {
        EXPECT_EQ(field.substr(0, 2), "*.") << filter;
      }
      ++fields;
      start = bar + 1;
    }
    // Losing the second bar of A|*.x|B|*.y| leaves three fields, so the odd count gives it away as
    // well.
    EXPECT_EQ(fields % 2, 0u) << filter;
  }
}

}  // namespace
}  // namespace tessel::res
