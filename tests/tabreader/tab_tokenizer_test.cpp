/*
 * Checks how TabTokenizer turns the bytes of a text into characters, lines, tokens and numbers,
 * and how ReadTabFile brings such bytes in from disk. The token and number tests run over tables
 * of rows: NextToken() moves on, then Token() or TokenNumber() tells of the token read last, so
 * the order of these calls matters. The character tests use NextChar(), PushBack() and ReadLine()
 * directly, which share one reading position with NextToken(). Only the TabFile tests touch the
 * disk, each in a folder of its own.
 */
#include "tessel/map/tab_tokenizer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace tessel {
namespace {

// The span views the caller's characters without copying them, so the text must outlive its use.
// The length comes from the string_view, so a zero byte inside a std::string is kept.
std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The tokens up to the end; a token that is too long is listed as "<too long>".
std::vector<std::string> Tokens(std::string_view text, UpperCase upperCase = UpperCase::kOn) {
  TabTokenizer tokenizer(Bytes(text), upperCase);
  std::vector<std::string> tokens;
  for (;;) {
    const TokenRead read = tokenizer.NextToken();
    // The loop leaves only at kEnd, so it relies on NextToken() moving on after a token that is
    // too long. An empty quoted token is still a token and is listed as "".
    if (read == TokenRead::kEnd) return tokens;
    tokens.emplace_back(read == TokenRead::kTooLong ? std::string("<too long>") : std::string(tokenizer.Token()));
  }
}

struct TokenCase {
  const char* name;
  // A std::string rather than a C string, so that a row can hold a zero byte by giving its length.
  std::string input;
  std::vector<std::string> tokens;
  // Last and with a default, so that only rows which need kOff have to name it.
  UpperCase upperCase = UpperCase::kOn;
  // GoogleTest prints the parameter of a failed test through this operator; the name is easier to
  // read than the raw bytes of the input.
  friend std::ostream& operator<<(std::ostream& os, const TokenCase& c) { return os << c.name; }
};

class TokenSequence : public ::testing::TestWithParam<TokenCase> {};

TEST_P(TokenSequence, IsReadAsListed) {
  EXPECT_EQ(Tokens(GetParam().input, GetParam().upperCase), GetParam().tokens);
}

// An exclamation mark opens a comment only where a token could start: "a ! b c" gives A and drops
// the rest of the line, while "a!b" is the one word A!B. Each line is read as ending in a line
// feed, even the last one without it, so the unterminated quote "abc yields abc plus a line feed.
// In the rows at column 1022, the spaces put the token across that place: after 1019 spaces,
// abcdef takes offsets 1019 to 1024.
const TokenCase kTokenCases[] = {
    {"words_are_upper_cased", "Definition Table", {"DEFINITION", "TABLE"}},
    {"upper_case_off_keeps_words", "Definition tAble", {"Definition", "tAble"}, UpperCase::kOff},
    {"single_character_tokens", ";()[]{}=,", {";", "(", ")", "[", "]", "{", "}", "=", ","}},
    {"punctuation_ends_a_word_and_is_kept", "abc(def)ghi", {"ABC", "(", "DEF", ")", "GHI"}},
    {"control_point",
     "(139.0,36.0) (0,0) Label \"Pt 1\",",
     {"(", "139.0", ",", "36.0", ")", "(", "0", ",", "0", ")", "LABEL", "Pt 1", ","}},
    {"quoted_keeps_case_and_spaces", "\"Map of Tokyo.bmp\"", {"Map of Tokyo.bmp"}},
    {"single_quotes_hold_double_quotes", "'say \"hi\"'", {"say \"hi\""}},
    {"double_quotes_hold_single_quotes", "\"it's\"", {"it's"}},
    {"quote_directly_after_a_word", "File\"a b\"x", {"FILE", "a b", "X"}},
    {"quoted_across_a_line_feed", "\"a\nb\" c", {"a\nb", "C"}},
    {"quoted_across_cr_lf_holds_a_line_feed", "\"a\r\nb\"", {"a\nb"}},
    {"unterminated_quote_runs_to_the_end_with_its_line_feed", "x \"abc", {"X", "abc\n"}},
    {"unterminated_quote_over_several_lines", "\"a\r\nb\n", {"a\nb\n"}},
    {"empty_quoted_token", "\"\" ''", {"", ""}},
    {"comment_lines", "!table\n!version 300\nword", {"WORD"}},
    {"comment_after_tokens", "a ! b c\nd", {"A", "D"}},
    {"comment_after_white_space_at_line_start", "  \t! (\nx", {"X"}},
    {"comment_right_after_a_quote", "\"q\"!c\nz", {"q", "Z"}},
    {"comment_on_the_last_line", "a\n!x", {"A"}},
    {"comment_line_with_cr_lf", "!x\r\ny", {"Y"}},
    {"exclamation_inside_a_word", "a!b", {"A!B"}},
    {"exclamation_inside_quotes", "\"!x\"", {"!x"}},
    {"white_space_characters", "a\tb\vc\fd\re f", {"A", "B", "C", "D", "E", "F"}},
    {"lone_cr_does_not_end_a_line", "\"a\rb\" !c\rd\ne", {"a\rb", "E"}},
    {"bytes_above_7f_are_not_upper_cased", "\xe9t\xe9", {"\xe9T\xe9"}},
    {"cp932_in_quotes_passes_through", "\"\x92\x6e\x90\x7d.bmp\"", {"\x92\x6e\x90\x7d.bmp"}},
    {"zero_byte_is_a_word_character", std::string("a\0b c", 5), {std::string("A\0B", 3), "C"}},
    {"white_space_only", " \t\r\n\n", {}},
    {"empty_input", "", {}},
    // A line is read whole however long it is: a comment's tail stays a
    // comment, and no word or quoted string is split.
    {"long_comment_line_stays_a_comment", "!" + std::string(3000, 'x') + " ( Definition\nz", {"Z"}},
    {"word_across_column_1022", std::string(1019, ' ') + "abcdef", {"ABCDEF"}},
    {"quote_across_column_1022", std::string(1020, ' ') + "\"abcd\"", {"abcd"}},
};

// The lambda makes the row's name the test's name, so names must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Tab, TokenSequence, ::testing::ValuesIn(kTokenCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct NumberCase {
  const char* input;
  double number;
  friend std::ostream& operator<<(std::ostream& os, const NumberCase& c) { return os << c.input; }
};

class TokenNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(TokenNumber, IsTheTokenReadAsADecimal) {
  // With kOn the word 1e3 is held as 1E3 and must still give 1000.
  TabTokenizer tokenizer(Bytes(GetParam().input), UpperCase::kOn);
  ASSERT_EQ(tokenizer.NextToken(), TokenRead::kToken);
  // An exact comparison: the result must be the same double the compiler makes of the literal, not
  // merely a close one.
  EXPECT_EQ(tokenizer.TokenNumber(), GetParam().number);
}

// A result of 0 can mean a token without a number as well as a zero; the value alone does not tell
// them apart. 0x10 gives 0 because the number ends before the x.
const NumberCase kNumberCases[] = {
    {"139.25", 139.25},
    {"-0.5", -0.5},
    {"+7", 7.0},
    {".5", 0.5},
    {"1e3", 1000.0},
    {"12abc", 12.0},          // the number the token begins with
    {"abc", 0.0},             // no number
    {"\" 42\"", 42.0},        // leading white space is skipped
    {"\"\"", 0.0},
    {"1,5", 1.0},             // the comma is a token of its own
    {"(", 0.0},
    {"36.000000000001", 36.000000000001},
    // decimal only: "inf", "nan" and hexadecimal are no numbers
    {"inf", 0.0},
    {"-Infinity", 0.0},
    {"nan", 0.0},
    {"0x10", 0.0},
};

// Without a name generator the tests are numbered by row; inputs such as "(" or "-0.5" could not
// serve as test names.
INSTANTIATE_TEST_SUITE_P(Tab, TokenNumber, ::testing::ValuesIn(kNumberCases));

TEST(TabTokenNumber, DoesNotFollowTheUsersLocale) {
  // Copied into a string because a later setlocale() call may overwrite the text its returned
  // pointer refers to.
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  // A failed setlocale() leaves the locale as it was, so skipping here needs no restoring.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no locale with a decimal comma";
  // A conversion that followed this locale would expect a comma, stop at the point and give 139.
  TabTokenizer tokenizer(Bytes("139.25"), UpperCase::kOn);
  const TokenRead read = tokenizer.NextToken();
  const double number = tokenizer.TokenNumber();
  // The locale belongs to the whole process, so it is put back before the assertions: ASSERT_EQ
  // leaves the test when it fails.
  std::setlocale(LC_NUMERIC, saved.c_str());
  ASSERT_EQ(read, TokenRead::kToken);
  EXPECT_EQ(number, 139.25);
}

TEST(TabTokenLength, TheLongestTokenIsKeptWhole) {
  const std::string word(kTabMaxTokenBytes, 'A');
  const std::string quoted = "\"" + std::string(kTabMaxTokenBytes, 'q') + "\"";
  // The two quote marks do not count towards the limit: the quoted input is two bytes longer than
  // kTabMaxTokenBytes and is still kept whole.
  EXPECT_EQ(Tokens(word + " " + quoted), (std::vector<std::string>{word, quoted.substr(1, kTabMaxTokenBytes)}));
}

TEST(TabTokenLength, ALongerTokenIsReportedAndConsumedWhole) {
  // The first three tokens are one byte over the limit; in the third, the line feed is that byte.
  // The last is a word ended by punctuation instead of a space.
  const std::string cases[] = {
      std::string(kTabMaxTokenBytes + 1, 'a') + " next",
      "\"" + std::string(kTabMaxTokenBytes + 1, 'q') + "\" next",
      // the line feeds of a quoted string count
      "\"" + std::string(kTabMaxTokenBytes, 'q') + "\n\" next",
      std::string(5000, 'a') + "(next",
  };
  for (const std::string& input : cases) {
    TabTokenizer tokenizer(Bytes(input), UpperCase::kOn);
    ASSERT_EQ(tokenizer.NextToken(), TokenRead::kTooLong) << input.substr(0, 8);
    // The token is cut at the limit, but the reading position is already past all of it, so its
    // tail does not come back as a second token.
    EXPECT_EQ(tokenizer.Token().size(), kTabMaxTokenBytes);
    EXPECT_EQ(tokenizer.TokenNumber(), 0.0);
    TokenRead read = tokenizer.NextToken();
    // Only the last input has a bracket here. It ended the long word and must still be delivered
    // as a token of its own.
    if (tokenizer.Token() == "(") read = tokenizer.NextToken();
    ASSERT_EQ(read, TokenRead::kToken);
    EXPECT_EQ(tokenizer.Token(), "NEXT");
    EXPECT_EQ(tokenizer.NextToken(), TokenRead::kEnd);
  }
}

TEST(TabTokenLength, AnUnterminatedLongQuoteEndsAtTheEnd) {
  EXPECT_EQ(Tokens("x \"" + std::string(4000, 'q')), (std::vector<std::string>{"X", "<too long>"}));
}

// Takes the tokenizer by reference, so reading goes on where the last call stopped. Asking for
// more than is left yields kEndOfFile for the rest.
std::vector<int> Characters(TabTokenizer& tokenizer, std::size_t count) {
  std::vector<int> out;
  for (std::size_t i = 0; i < count; ++i) out.push_back(tokenizer.NextChar());
  return out;
}

// Characters travel as int, so that the byte 0xFF and the end stay different values.
constexpr int kEof = TabTokenizer::kEndOfFile;

TEST(TabCharacters, EachLineEndsInOneLineFeed) {
  TabTokenizer tokenizer(Bytes("ab\r\ncd\n\nx"), UpperCase::kOn);
  // Nine characters and the end: CR LF becomes one line feed, the empty line keeps its own, and
  // the last line, x, is given the one it lacks.
  EXPECT_EQ(Characters(tokenizer, 10), (std::vector<int>{'a', 'b', '\n', 'c', 'd', '\n', '\n', 'x', '\n', kEof}));
  EXPECT_EQ(tokenizer.NextChar(), kEof);
}

TEST(TabCharacters, EmptyInputHasNoLine) {
  TabTokenizer tokenizer(Bytes(""), UpperCase::kOn);
  // The added line feed belongs to a line that exists; without any bytes there is no line to end.
  EXPECT_FALSE(tokenizer.ReadLine());
  EXPECT_EQ(tokenizer.NextChar(), kEof);
}

TEST(TabCharacters, ReadLineDropsTheRestOfTheLine) {
  TabTokenizer tokenizer(Bytes("abc\ndef\n"), UpperCase::kOn);
  EXPECT_EQ(tokenizer.NextChar(), 'a');
  // Drops "bc" and its line feed, so the next character is the d of the second line.
  EXPECT_TRUE(tokenizer.ReadLine());
  EXPECT_EQ(Characters(tokenizer, 5), (std::vector<int>{'d', 'e', 'f', '\n', kEof}));
  EXPECT_FALSE(tokenizer.ReadLine());
}

TEST(TabCharacters, OnlyOneCharacterIsPushedBack) {
  TabTokenizer tokenizer(Bytes("a"), UpperCase::kOn);
  // The first character given back is kept and the second ignored, so x comes out and y does not.
  tokenizer.PushBack('x');
  tokenizer.PushBack('y');
  EXPECT_EQ(Characters(tokenizer, 4), (std::vector<int>{'x', 'a', '\n', kEof}));
  // The end may be given back like a character; the next read is the end again.
  tokenizer.PushBack(kEof);
  EXPECT_EQ(tokenizer.NextChar(), kEof);
  // A character given back at the end is still delivered.
  tokenizer.PushBack(0xFF);
  EXPECT_EQ(Characters(tokenizer, 2), (std::vector<int>{0xFF, kEof}));
}

TEST(TabCharacters, APushedBackCharacterStartsTheNextToken) {
  TabTokenizer tokenizer(Bytes("b"), UpperCase::kOn);
  tokenizer.PushBack('(');
  ASSERT_EQ(tokenizer.NextToken(), TokenRead::kToken);
  EXPECT_EQ(tokenizer.Token(), "(");
  ASSERT_EQ(tokenizer.NextToken(), TokenRead::kToken);
  EXPECT_EQ(tokenizer.Token(), "B");
}

// Files for ReadTabFile in a folder of the test's own.
class TabFile : public ::testing::Test {
 protected:
  // The test's name and the process id keep parallel runs apart. Clearing first removes what a
  // broken-off run may have left under the same name.
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = std::filesystem::path(::testing::TempDir()) /
              ("tab_file_" + std::string(info->name()) + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::filesystem::path Write(const char* name, std::string_view bytes) {
    const std::filesystem::path path = folder_ / name;
    // Binary mode keeps line ends as given. The stream is a temporary, so the file is closed at
    // the end of this statement, before the path is handed out.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  std::filesystem::path folder_;
};

TEST_F(TabFile, IsReadByteForByte) {
  // The length is given because the text holds a zero byte, at which a plain C string would end.
  const std::string bytes("a\r\n\0\xff\x92\x6e", 7);
  const auto read = ReadTabFile(Write("map.tab", bytes));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(std::string(read->begin(), read->end()), bytes);
}

TEST_F(TabFile, UpToTheLimitIsRead) {
  const std::filesystem::path path = Write("big.tab", "");
  // Growing the file this way fills it with zero bytes, so no buffer of that size has to be
  // written.
  std::filesystem::resize_file(path, kTabMaxFileBytes);
  const auto read = ReadTabFile(path);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->size(), kTabMaxFileBytes);
}

TEST_F(TabFile, WhatCannotBeARegistrationIsNotRead) {
  const std::filesystem::path tooBig = Write("too_big.tab", "");
  // One byte more than the size that is still read, so the limit itself is allowed.
  std::filesystem::resize_file(tooBig, kTabMaxFileBytes + 1);
  EXPECT_FALSE(ReadTabFile(tooBig).has_value());
  EXPECT_FALSE(ReadTabFile(folder_ / "missing.tab").has_value());
  EXPECT_FALSE(ReadTabFile(folder_).has_value());
  // Opening a FIFO would wait for a writer forever.
  const std::filesystem::path fifo = folder_ / "fifo.tab";
  // A reader that opened the FIFO in the usual way would hang this test instead of failing it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(ReadTabFile(fifo).has_value());
}

}  // namespace
}  // namespace tessel
