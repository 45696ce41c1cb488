/*
 * Pins both directions of the tile file name: an index and an extension make a name, and a name
 * read against an extension gives back the index or nothing. The writer is checked with plain
 * calls, the reader with a table of cases run through one parameterised test. Apart from the
 * letter case of the ending, the reader may accept only what the writer would have produced, so
 * that no two spellings of a number stand for the same tile.
 */
#include "mapdata/tile_file_name.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace mapdata {
namespace {

TEST(TileFileName, IsTheIndexAsPrintedAndTheExtensionAsWritten) {
  EXPECT_EQ(TileFileName(0, "bmp"), "0.bmp");
  EXPECT_EQ(TileFileName(4, "BMP"), "4.BMP");
  EXPECT_EQ(TileFileName(kMaxTileNumber, "jpg"), "2147483647.jpg");
}

// An index of std::nullopt marks a name that must be refused. The stream operator makes a failing
// case print its name and extension instead of raw bytes.
struct NameCase {
  const char* name;
  const char* extension;
  std::optional<std::uint32_t> index;
  friend std::ostream& operator<<(std::ostream& os, const NameCase& c) { return os << c.name << " / " << c.extension; }
};

class TileNumberOfName : public ::testing::TestWithParam<NameCase> {};

TEST_P(TileNumberOfName, IsReadBackOnlyFromTheNamesTheWriterGives) {
  EXPECT_EQ(ParseTileFileName(GetParam().name, GetParam().extension), GetParam().index);
}

INSTANTIATE_TEST_SUITE_P(
    Names, TileNumberOfName,
    ::testing::Values(NameCase{"0.bmp", "bmp", 0}, NameCase{"65024.bmp", "bmp", 65024},
                      NameCase{"1599999999.bmp", "bmp", 1599999999u},
                      // the largest index an int holds, as the tiles are numbered
                      NameCase{"2147483647.bmp", "bmp", kMaxTileNumber},
                      NameCase{"2147483648.bmp", "bmp", std::nullopt},
                      NameCase{"99999999999.bmp", "bmp", std::nullopt},
                      NameCase{"000000000001.bmp", "bmp", std::nullopt},
                      // the ending in any letter case, as Windows matches it
                      NameCase{"12.BMP", "bmp", 12}, NameCase{"12.bmp", "BMP", 12}, NameCase{"12.Tif", "tIF", 12},
                      NameCase{"12.png", "bmp", std::nullopt}, NameCase{"12.bmp", "bm", std::nullopt},
                      // nothing but the digits "%d" writes for a tile
                      NameCase{"00.bmp", "bmp", std::nullopt}, NameCase{"01.bmp", "bmp", std::nullopt},
                      NameCase{"+2.bmp", "bmp", std::nullopt}, NameCase{"-1.bmp", "bmp", std::nullopt},
                      NameCase{" 1.bmp", "bmp", std::nullopt}, NameCase{"1a.bmp", "bmp", std::nullopt},
                      NameCase{".bmp", "bmp", std::nullopt}, NameCase{"bmp", "bmp", std::nullopt},
                      NameCase{"4bmp", "bmp", std::nullopt}, NameCase{"3.bmp.bak", "bmp", std::nullopt},
                      NameCase{"3..bmp", "bmp", std::nullopt}, NameCase{"", "bmp", std::nullopt}));

}  // namespace
}  // namespace mapdata
