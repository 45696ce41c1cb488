/*
 * Checks how a title is taken from a path: the last component as CP932 bytes, or an empty string
 * when it is too long or cannot be encoded. A table feeds one parameterised test, and a separate
 * test covers the helper that gives the same component as UTF-8.
 */
#include "common/file_title.h"

#include <gtest/gtest.h>

#include <string>

namespace common {
namespace {

struct TitleCase {
  const char* name;
  std::string path;
  std::string expected;  // CP932 bytes
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the
// struct's raw bytes.
void PrintTo(const TitleCase& c, std::ostream* os) { *os << c.name; }

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

class FileTitleCases : public ::testing::TestWithParam<TitleCase> {};

TEST_P(FileTitleCases, Title) { EXPECT_EQ(GetFileTitle(GetParam().path), GetParam().expected); }

// The longest title is 31 bytes. Sixteen kanji need 32 and, like 32 letters, give an empty title,
// not a shortened one.
INSTANTIATE_TEST_SUITE_P(
    Table, FileTitleCases,
    ::testing::Values(
        TitleCase{"LastComponent", "/maps/tokyo", "tokyo"},
        TitleCase{"RelativeName", "tokyo", "tokyo"},
        TitleCase{"KeepsADot", "/maps/area.v2", "area.v2"},
        TitleCase{"Japanese", "/maps/地図", "\x92\x6E\x90\x7D"},
        TitleCase{"TrailingSeparator", "/maps/tokyo/", ""},
        TitleCase{"Empty", "", ""},
        TitleCase{"Root", "/", ""},
        TitleCase{"ThirtyOneBytes", "/m/" + std::string(31, 'a'), std::string(31, 'a')},
        TitleCase{"ThirtyTwoBytes", "/m/" + std::string(32, 'a'), ""},
        // 15 kanji are 45 bytes in UTF-8 but 30 in CP932: the stored form counts.
        TitleCase{"FifteenKanji", "/m/" + Repeat("地", 15), Repeat("\x92\x6E", 15)},
        TitleCase{"SixteenKanji", "/m/" + Repeat("地", 16), ""},
        TitleCase{"NotEncodable", "/maps/Ærø", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LastPathComponent, IsTheUtf8Name) {
  EXPECT_EQ(LastPathComponent("/maps/地図"), "地図");
  EXPECT_EQ(LastPathComponent("/maps/地図/"), "");
}

}  // namespace
}  // namespace common
