#include "common/cp932.h"

#include <gtest/gtest.h>

namespace common {
namespace {

TEST(Cp932, EncodesKanjiKanaAndAscii) {
  // 地 = 0x926E, 図 = 0x907D; half-width ﾃ = 0xC3, ﾞ = 0xDE.
  EXPECT_EQ(Utf8ToCp932("地図ﾃﾞ-a1"), std::optional<std::string>("\x92\x6E\x90\x7D\xC3\xDE-a1"));
  EXPECT_EQ(Utf8ToCp932(""), std::optional<std::string>(""));
}

TEST(Cp932, MicrosoftFormsOfTheWaveDashAndNumberedCircles) {
  // CP932, unlike plain Shift_JIS, maps U+FF5E to 0x8160 and has ① at 0x8740.
  EXPECT_EQ(Utf8ToCp932("～①"), std::optional<std::string>("\x81\x60\x87\x40"));
}

TEST(Cp932, CharactersWithoutACp932FormGiveNothing) {
  EXPECT_EQ(Utf8ToCp932("Ærø"), std::nullopt);
  EXPECT_EQ(Utf8ToCp932("map😀"), std::nullopt);
  EXPECT_EQ(Utf8ToCp932("\xFF\xFE"), std::nullopt);  // not UTF-8
  EXPECT_EQ(Utf8ToCp932("\xE5\x9C"), std::nullopt);  // a character cut short
}

TEST(Cp932, DecodesBackToUtf8) {
  EXPECT_EQ(Cp932ToUtf8("\x92\x6E\x90\x7D\xC3\xDE"), std::optional<std::string>("地図ﾃﾞ"));
  EXPECT_EQ(Cp932ToUtf8("\x92"), std::nullopt);  // a lead byte without its second byte
}

}  // namespace
}  // namespace common
