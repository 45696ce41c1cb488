#include "gleanor/conversion.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/text_format.h"
#include "gleanor/messages.h"
#include "hand_made_bmp.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_files.h"

namespace gleanor {
namespace {

namespace fs = std::filesystem;
using testsupport::ReadText;
using testsupport::WriteText;

// Lines 4 to 12 of mapinfo.dat for a folder of 2 × 3 tiles of 2 × 2 pixels.
const std::string kTwoByThree = "2\n3\n36\n139.5\n35.25\n-140.125\n2\n2\n24\n";

std::string Zeros(std::size_t n) { return std::string(n, '\0'); }
std::string Field(const std::string& text, std::size_t size) { return text + Zeros(size - text.size()); }

// The header block the converter must write for the 2 × 3 folder, laid out by
// hand: magic, record size 70, the title, the four coordinates as twelve-decimal
// texts, tiles across 2, down 3, tile 2 × 2, depth 24, layer 0, zeros.
std::string ExpectedHeaderBlock(const std::string& title) {
  std::string b = std::string("\x19\x64\x05\x12", 4) + std::string("\x00\x00\x00\x46", 4);
  b += Field(title, 32);
  b += Field("36.000000000000", 32);
  b += Field("139.500000000000", 32);
  b += Field("35.250000000000", 32);
  b += Field("-140.125000000000", 32);
  b += std::string("\x02\x03\x02\x02\x18\x00", 6);
  b += Zeros(82);
  return b;
}

class ConversionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    area_ = temp_.Path() / "area";
    out_ = temp_.Path() / "out";
    fs::create_directory(area_);
    fs::create_directory(out_);
    MakeFolder(area_, kTwoByThree, 6);
  }

  static void MakeFolder(const fs::path& folder, const std::string& numbers, int tiles) {
    WriteText(folder / "mapinfo.dat", "Garmap CE\ntest folder\nbmp\n" + numbers);
    for (int i = 0; i < tiles; ++i) WriteText(folder / (std::to_string(i) + ".bmp"), testing::HandMadeBmp(Shade(i)));
  }
  static std::uint8_t Shade(int i) { return static_cast<std::uint8_t>(0x10 + 0x20 * i); }
  static std::string Tiles(int count) {
    std::string all;
    for (int i = 0; i < count; ++i) all += testing::HandMadeBmp(Shade(i));
    return all;
  }

  testsupport::TempFolder temp_;
  fs::path area_;
  fs::path out_;
};

TEST_F(ConversionTest, ContainerIsTheHeaderBlockAndTheTilesByteForByte) {
  const fs::path output = out_ / "area.mbp";
  const ConversionResult result = Convert(area_.string(), output.string(), OutputForm::kMapContainer);
  ASSERT_TRUE(result.written) << result.message;
  const std::string expected = ExpectedHeaderBlock("area") + Tiles(6);
  EXPECT_EQ(result.size, 256u + 6 * 70);
  EXPECT_EQ(ReadText(output), expected);
}

TEST_F(ConversionTest, DatabaseIsHeadRecordListHeaderBlockAndRecordsByteForByte) {
  const fs::path output = out_ / "MAP2.PDB";
  const ConversionResult result = Convert(area_.string(), output.string(), OutputForm::kPalmDatabase);
  ASSERT_TRUE(result.written) << result.message;
  std::string expected = Field("map2", 32);                    // name, lower case
  expected += std::string("\x00\x08\x00\x01", 4);              // backup attribute, version 1
  expected += Zeros(16);                                       // three dates, modification number
  expected += std::string("\x00\x00\x00\x7E", 4);              // header block at 78 + 8 × 6 = 126
  expected += Zeros(4);                                        // no sort info
  expected += "dataorv2";                                      // type, creator
  expected += Zeros(8);                                        // seed, next record list
  expected += std::string("\x00\x06", 2);                      // six records
  expected += std::string("\x00\x00\x01\x7E\x40\x00\x00\x00"   // 382, dirty
                          "\x00\x00\x01\xC4\x40\x00\x00\x00"   // 452
                          "\x00\x00\x02\x0A\x40\x00\x00\x00"   // 522
                          "\x00\x00\x02\x50\x40\x00\x00\x00"   // 592
                          "\x00\x00\x02\x96\x40\x00\x00\x00"   // 662
                          "\x00\x00\x02\xDC\x40\x00\x00\x00",  // 732
                          48);
  expected += ExpectedHeaderBlock("area");
  expected += Tiles(6);
  EXPECT_EQ(result.size, 802u);
  EXPECT_EQ(ReadText(output), expected);
}

TEST_F(ConversionTest, FilesOfAWindowsFolderAreFoundInAnyLetterCase) {
  fs::rename(area_ / "mapinfo.dat", area_ / "MapInfo.DAT");
  fs::rename(area_ / "3.bmp", area_ / "3.BMP");
  const fs::path output = out_ / "area.mbp";
  const ConversionResult result = Convert(area_.string(), output.string(), OutputForm::kMapContainer);
  ASSERT_TRUE(result.written) << result.message;
  EXPECT_EQ(ReadText(output), ExpectedHeaderBlock("area") + Tiles(6));
}

TEST_F(ConversionTest, TilesLongerThanTheCopyBufferArriveWhole) {
  // Two tiles of 58678 bytes, the size of an 8-bit 240 × 240 tile, which is
  // no multiple of the 4096-byte chunks.
  std::string tiles[2];
  for (int t = 0; t < 2; ++t) {
    for (int k = 0; k < 58678; ++k) tiles[t] += static_cast<char>((k * 7 + t * 13) % 251);
    WriteText(area_ / (std::to_string(t) + ".bmp"), tiles[t]);
  }
  WriteText(area_ / "mapinfo.dat", "Garmap CE\n\nbmp\n2\n1\n36\n139\n35\n140\n240\n240\n8\n");
  const fs::path output = out_ / "big.mbp";
  const ConversionResult result = Convert(area_.string(), output.string(), OutputForm::kMapContainer);
  ASSERT_TRUE(result.written) << result.message;
  const std::string bytes = ReadText(output);
  ASSERT_EQ(bytes.size(), 256u + 2 * 58678);
  EXPECT_EQ(bytes.substr(4, 4), std::string("\x00\x00\xE5\x36", 4));
  EXPECT_EQ(bytes.substr(256, 58678), tiles[0]);
  EXPECT_EQ(bytes.substr(256 + 58678), tiles[1]);
}

// The title field (bytes 8 to 39) for folders of various names.
struct TitleCase {
  const char* name;
  std::string folderName;
  std::string suffix;  // put after the folder's path
  std::string expectedField;
};
void PrintTo(const TitleCase& c, std::ostream* os) { *os << c.name; }

class TitleTest : public ConversionTest, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(TitleTest, TitleField) {
  const TitleCase& c = GetParam();
  const fs::path folder = temp_.Path() / c.folderName;
  fs::create_directory(folder);
  MakeFolder(folder, kTwoByThree, 6);
  const fs::path output = out_ / "t.mbp";
  const ConversionResult result = Convert(folder.string() + c.suffix, output.string(), OutputForm::kMapContainer);
  ASSERT_TRUE(result.written) << result.message;
  EXPECT_EQ(ReadText(output).substr(8, 32), Field(c.expectedField, 32));
}

INSTANTIATE_TEST_SUITE_P(
    Table, TitleTest,
    ::testing::Values(TitleCase{"ThirtyOneBytesAreStored", std::string(31, 'n'), "", std::string(31, 'n')},
                      TitleCase{"ThirtyTwoBytesLeaveZero", std::string(32, 'n'), "", ""},
                      TitleCase{"JapaneseInCp932", "地図ﾃﾞｰﾀ", "", "\x92\x6E\x90\x7D\xC3\xDE\xB0\xC0"},
                      TitleCase{"NoCp932FormLeavesZero", "Ærø", "", ""},
                      TitleCase{"TrailingSeparatorLeavesZero", "kanto", "/", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A refusal: what is changed in the good 2 × 3 folder, the output, and the
// message, in which {area} stands for the folder's path and {out} for the
// output folder's.
struct RefusalCase {
  const char* name;
  std::function<void(const fs::path& area)> spoil;
  OutputForm form;
  std::string output;
  std::string message;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

std::string Numbers(const std::string& lines) { return "Garmap CE\n\nbmp\n" + lines; }
auto Description(const std::string& lines) {
  return [=](const fs::path& area) { WriteText(area / "mapinfo.dat", Numbers(lines)); };
}
auto Remove(const std::string& name) {
  return [=](const fs::path& area) { fs::remove(area / name); };
}
auto Replace(const std::string& name, std::size_t size) {
  return [=](const fs::path& area) { WriteText(area / name, std::string(size, 'b')); };
}
auto RemoveAllTiles() {
  return [](const fs::path& area) {
    for (int i = 0; i < 6; ++i) fs::remove(area / (std::to_string(i) + ".bmp"));
  };
}
auto MakeFolderNamed(const std::string& name) {
  return [=](const fs::path& area) {
    fs::remove(area / name);
    fs::create_directory(area / name);
  };
}
// A file of that size without its bytes on disk.
auto Sparse(const std::string& name, std::uintmax_t size) {
  return [=](const fs::path& area) { fs::resize_file(area / name, size); };
}
template <typename... F>
auto Both(F... f) {
  return [=](const fs::path& area) { (f(area), ...); };
}
std::string FileError(const std::string& file) { return common::FormatText(text::kFileError, {file}); }
std::string Differs(const std::string& file) { return common::FormatText(text::kTileSizeDiffers, {file}); }

class RefusalTest : public ConversionTest, public ::testing::WithParamInterface<RefusalCase> {
 protected:
  static std::string Expand(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
    return text;
  }
};

TEST_P(RefusalTest, MessageAndTheUsersFileIsUntouched) {
  const RefusalCase& c = GetParam();
  c.spoil(area_);
  const fs::path output = out_ / c.output;
  const bool canHoldAFile = fs::is_directory(output.parent_path());
  if (canHoldAFile) WriteText(output, "the user's previous file");
  const auto before = testsupport::TempFolder::Entries(out_);

  const ConversionResult result = Convert(area_.string(), output.string(), c.form);

  EXPECT_FALSE(result.written);
  EXPECT_EQ(result.message, Expand(Expand(c.message, "{area}", area_.string()), "{out}", out_.string()));
  if (canHoldAFile) {
    EXPECT_EQ(ReadText(output), "the user's previous file");
  }
  EXPECT_EQ(testsupport::TempFolder::Entries(out_), before);  // no temporary file left
}

const OutputForm kMbp = OutputForm::kMapContainer;
const OutputForm kPdb = OutputForm::kPalmDatabase;
const std::string kTileSide256 = "2\n3\n36\n139\n35\n140\n256\n2\n24\n";

INSTANTIATE_TEST_SUITE_P(
    Container, RefusalTest,
    ::testing::Values(
        RefusalCase{"OutputNotMbp", Description(kTwoByThree), kMbp, "out.pdb", std::string(text::kContainerExtension)},
        RefusalCase{"OutputNameCheckedFirst", Remove("mapinfo.dat"), kMbp, "out.mb",
                    std::string(text::kContainerExtension)},
        RefusalCase{"MapInfoMissing", Remove("mapinfo.dat"), kMbp, "out.mbp", std::string(text::kMapInfoUnreadable)},
        RefusalCase{"MapInfoOfElevenLines", Description("2\n3\n36\n139\n35\n140\n2\n2\n"), kMbp, "out.mbp",
                    std::string(text::kMapInfoUnreadable)},
        RefusalCase{"TileWidth256", Description(kTileSide256), kMbp, "out.mbp", std::string(text::kTileTooLarge)},
        RefusalCase{"TileHeight256", Description("2\n3\n36\n139\n35\n140\n2\n256\n24\n"), kMbp, "out.mbp",
                    std::string(text::kTileTooLarge)},
        RefusalCase{"TileSizeCheckedBeforeMapSize", Description("200\n3\n36\n139\n35\n140\n256\n2\n24\n"), kMbp,
                    "out.mbp", std::string(text::kTileTooLarge)},
        RefusalCase{"MapWidth32895", Description("129\n1\n36\n139\n35\n140\n255\n2\n24\n"), kMbp, "out.mbp",
                    std::string(text::kMapTooLarge)},
        RefusalCase{"MapHeight32895", Description("1\n129\n36\n139\n35\n140\n2\n255\n24\n"), kMbp, "out.mbp",
                    std::string(text::kMapTooLarge)},
        RefusalCase{"MapSizeCheckedBeforeTileCount", Description("300\n1\n36\n139\n35\n140\n200\n2\n24\n"), kMbp,
                    "out.mbp", std::string(text::kMapTooLarge)},
        RefusalCase{"TileWidthZero", Description("2\n3\n36\n139\n35\n140\n0\n2\n24\n"), kMbp, "out.mbp",
                    std::string(text::kTileTooSmall)},
        RefusalCase{"TileHeightNegative", Description("2\n3\n36\n139\n35\n140\n2\n-2\n24\n"), kMbp, "out.mbp",
                    std::string(text::kTileTooSmall)},
        RefusalCase{"TilesAcross256", Description("256\n1\n36\n139\n35\n140\n1\n2\n24\n"), kMbp, "out.mbp",
                    std::string(text::kTileCount)},
        RefusalCase{"TilesDownZero", Description("2\n0\n36\n139\n35\n140\n2\n2\n24\n"), kMbp, "out.mbp",
                    std::string(text::kTileCount)},
        RefusalCase{"TilesAcrossNegative", Description("-2\n-3\n36\n139\n35\n140\n2\n2\n24\n"), kMbp, "out.mbp",
                    std::string(text::kTileCount)},
        RefusalCase{"NorthTooLargeForADouble", Description("2\n3\n1e400\n139\n35\n140\n2\n2\n24\n"), kMbp, "out.mbp",
                    std::string(text::kCoordinates)},
        RefusalCase{"WestTooLargeForADoubleBelowZero", Description("2\n3\n36\n-1e400\n35\n140\n2\n2\n24\n"), kMbp,
                    "out.mbp", std::string(text::kCoordinates)},
        // 1e18 prints as 32 characters, leaving no zero byte in its field.
        RefusalCase{"EastTooLongForItsField", Description("2\n3\n36\n139\n35\n1e18\n2\n2\n24\n"), kMbp, "out.mbp",
                    std::string(text::kCoordinates)},
        RefusalCase{"FirstTileMissing", Remove("0.bmp"), kMbp, "out.mbp", FileError("{area}/0.bmp")},
        RefusalCase{"LastTileMissing", Remove("5.bmp"), kMbp, "out.mbp", FileError("{area}/5.bmp")},
        RefusalCase{"TileOfAnotherSize", Replace("3.bmp", 71), kMbp, "out.mbp", Differs("{area}/3.bmp")},
        RefusalCase{"EarlierTileOfAnotherSizeWins", Both(Replace("2.bmp", 69), Replace("4.bmp", 71)), kMbp, "out.mbp",
                    Differs("{area}/2.bmp")},
        RefusalCase{"TileIsAFolder", Both(Remove("3.bmp"), [](const fs::path& a) { fs::create_directory(a / "3.bmp"); }),
                    kMbp, "out.mbp", FileError("{area}/3.bmp")},
        RefusalCase{"OutputFolderMissing", Description(kTwoByThree), kMbp, "missing/out.mbp",
                    FileError("{out}/missing/out.mbp")}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Database, RefusalTest,
    ::testing::Values(
        RefusalCase{"Map5", Description(kTwoByThree), kPdb, "map5.pdb", std::string(text::kDatabaseName)},
        RefusalCase{"Map0", Description(kTwoByThree), kPdb, "map0.pdb", std::string(text::kDatabaseName)},
        RefusalCase{"ContainerName", Description(kTwoByThree), kPdb, "map1.mbp", std::string(text::kDatabaseName)},
        RefusalCase{"OutputNameCheckedFirst", Remove("mapinfo.dat"), kPdb, "x.pdb", std::string(text::kDatabaseName)},
        RefusalCase{"MapInfoMissing", Remove("mapinfo.dat"), kPdb, "map1.pdb", std::string(text::kMapInfoUnreadable)},
        RefusalCase{"TileWidth256", Description(kTileSide256), kPdb, "map1.pdb", std::string(text::kTileTooLarge)},
        RefusalCase{"MapWidth32895", Description("129\n1\n36\n139\n35\n140\n255\n2\n24\n"), kPdb, "map1.pdb",
                    std::string(text::kMapTooLarge)},
        RefusalCase{"TilesDown256", Description("1\n256\n36\n139\n35\n140\n2\n1\n24\n"), kPdb, "map1.pdb",
                    std::string(text::kTileCount)},
        RefusalCase{"CoordinateTooLarge", Description("2\n3\n36\n139\n35\n1e400\n2\n2\n24\n"), kPdb, "map1.pdb",
                    std::string(text::kCoordinates)},
        RefusalCase{"FirstTileMissing", Remove("0.bmp"), kPdb, "map1.pdb", std::string(text::kTileNotFound)},
        RefusalCase{"Record65536", Both(Description("1\n1\n36\n139\n35\n140\n2\n2\n24\n"), Replace("0.bmp", 65536)),
                    kPdb, "map1.pdb", std::string(text::kRecordTooLarge)},
        RefusalCase{"SecondTileOfAnotherSize", Replace("1.bmp", 700), kPdb, "map1.pdb", Differs("{area}/1.bmp")},
        RefusalCase{"LastTileMissing", Remove("5.bmp"), kPdb, "map1.pdb", FileError("{area}/5.bmp")}),
    [](const auto& info) { return std::string(info.param.name); });

// Several faults at once: the converter's own checks keep their order, and
// the refusals of what the header block cannot hold come after every one of
// them that could also apply. Tile counts it cannot hold are the exception:
// they are refused before any tile file is opened.
const std::string kTileWidthZero = "2\n3\n36\n139\n35\n140\n0\n2\n24\n";
const std::string kTileHeightNegative = "2\n3\n36\n139\n35\n140\n2\n-2\n24\n";
const std::string kEastTooLarge = "2\n3\n36\n139\n35\n1e400\n2\n2\n24\n";
const std::string kNorthTooLong = "2\n3\n1e18\n139\n35\n140\n2\n2\n24\n";
const std::uintmax_t kFourGiB = std::uintmax_t{1} << 32;

INSTANTIATE_TEST_SUITE_P(
    CombinedFaults, RefusalTest,
    ::testing::Values(
        RefusalCase{"DatabaseNoTilesAndTileWidthZero", Both(Description(kTileWidthZero), RemoveAllTiles()), kPdb,
                    "map1.pdb", std::string(text::kTileNotFound)},
        RefusalCase{"ContainerNoTilesAndTileWidthZero", Both(Description(kTileWidthZero), RemoveAllTiles()), kMbp,
                    "out.mbp", FileError("{area}/0.bmp")},
        RefusalCase{"DatabaseNoTilesAndNoTilesAcross",
                    Both(Description("0\n3\n36\n139\n35\n140\n2\n2\n24\n"), RemoveAllTiles()), kPdb, "map1.pdb",
                    std::string(text::kTileNotFound)},
        RefusalCase{"ContainerNoTilesAndTilesDown300",
                    Both(Description("2\n300\n36\n139\n35\n140\n2\n2\n24\n"), RemoveAllTiles()), kMbp, "out.mbp",
                    FileError("{area}/0.bmp")},
        RefusalCase{"NoTilesAndTileWidth256", Both(Description(kTileSide256), RemoveAllTiles()), kPdb, "map1.pdb",
                    std::string(text::kTileTooLarge)},
        RefusalCase{"NoMapInfoAndNoTiles", Both(Remove("mapinfo.dat"), RemoveAllTiles()), kMbp, "out.mbp",
                    std::string(text::kMapInfoUnreadable)},
        RefusalCase{"LastTileMissingAndTileHeightNegative", Both(Description(kTileHeightNegative), Remove("5.bmp")),
                    kMbp, "out.mbp", FileError("{area}/5.bmp")},
        RefusalCase{"LastTileMissingAndCoordinateTooLarge", Both(Description(kEastTooLarge), Remove("5.bmp")), kPdb,
                    "map1.pdb", FileError("{area}/5.bmp")},
        RefusalCase{"TileIsAFolderAndTileWidthZero", Both(Description(kTileWidthZero), MakeFolderNamed("3.bmp")), kMbp,
                    "out.mbp", FileError("{area}/3.bmp")},
        RefusalCase{"DatabaseFirstTileMissingAndCoordinateTooLarge", Both(Description(kEastTooLarge), Remove("0.bmp")),
                    kPdb, "map1.pdb", std::string(text::kTileNotFound)},
        RefusalCase{"OutputFolderMissingAndTileWidthZero", Description(kTileWidthZero), kMbp, "missing/out.mbp",
                    FileError("{out}/missing/out.mbp")},
        RefusalCase{"OutputFolderMissingAndCoordinateTooLong", Description(kNorthTooLong), kPdb, "missing/map1.pdb",
                    FileError("{out}/missing/map1.pdb")},
        RefusalCase{"Record65536AndTileWidthZero", Both(Description(kTileWidthZero), Replace("0.bmp", 65536)), kPdb,
                    "map1.pdb", std::string(text::kRecordTooLarge)},
        RefusalCase{"Record65536AndCoordinateTooLong", Both(Description(kNorthTooLong), Replace("0.bmp", 65536)), kPdb,
                    "map1.pdb", std::string(text::kRecordTooLarge)},
        RefusalCase{"FourGiBFirstTileAndOutputFolderMissing", Sparse("0.bmp", kFourGiB), kMbp, "missing/out.mbp",
                    FileError("{out}/missing/out.mbp")},
        RefusalCase{"FourGiBFirstTileAndLastTileMissing", Both(Sparse("0.bmp", kFourGiB), Remove("5.bmp")), kMbp,
                    "out.mbp", FileError("{area}/5.bmp")},
        RefusalCase{"FourGiBFirstTile", Sparse("0.bmp", kFourGiB), kMbp, "out.mbp",
                    std::string(text::kTileFileTooLarge)},
        RefusalCase{"FourGiBFirstTileAndTileWidthZero", Both(Description(kTileWidthZero), Sparse("0.bmp", kFourGiB)),
                    kMbp, "out.mbp", std::string(text::kTileTooSmall)},
        RefusalCase{"FourGiBFirstTileAndCoordinateTooLarge", Both(Description(kEastTooLarge), Sparse("0.bmp", kFourGiB)),
                    kMbp, "out.mbp", std::string(text::kCoordinates)},
        RefusalCase{"TileWidthZeroAndCoordinateTooLarge",
                    Description("2\n3\n36\n139\n35\n1e400\n0\n2\n24\n"), kMbp, "out.mbp",
                    std::string(text::kTileTooSmall)},
        RefusalCase{"TileOfAnotherSizeAndLaterTileMissing", Both(Replace("2.bmp", 69), Remove("4.bmp")), kMbp,
                    "out.mbp", FileError("{area}/4.bmp")},
        // The first tile is there: the count is refused before tile 6 or
        // any other tile file is opened.
        RefusalCase{"TilesAcross300BeforeAMissingTile", Description("300\n1\n36\n139\n35\n140\n2\n2\n24\n"), kMbp,
                    "out.mbp", std::string(text::kTileCount)},
        RefusalCase{"NoTilesDownAndTileWidthZero", Description("2\n0\n36\n139\n35\n140\n0\n2\n24\n"), kPdb,
                    "map1.pdb", std::string(text::kTileCount)}),
    [](const auto& info) { return std::string(info.param.name); });

// Conversions at the limits that are still accepted; the output replaces the
// user's previous file.
struct AcceptedCase {
  const char* name;
  std::string numbers;  // lines 4 to 12
  int tiles;
  std::size_t tileSize;
  OutputForm form;
  std::string output;
  std::string databaseName;  // for a database
};
void PrintTo(const AcceptedCase& c, std::ostream* os) { *os << c.name; }

class AcceptedTest : public ConversionTest, public ::testing::WithParamInterface<AcceptedCase> {};

TEST_P(AcceptedTest, WrittenOverThePreviousFile) {
  const AcceptedCase& c = GetParam();
  WriteText(area_ / "mapinfo.dat", Numbers(c.numbers));
  for (int i = 0; i < c.tiles; ++i) WriteText(area_ / (std::to_string(i) + ".bmp"), std::string(c.tileSize, 'a' + i % 26));
  const fs::path output = out_ / c.output;
  WriteText(output, "the user's previous file");

  const ConversionResult result = Convert(area_.string(), output.string(), c.form);

  ASSERT_TRUE(result.written) << result.message;
  const std::string bytes = ReadText(output);
  const std::size_t n = static_cast<std::size_t>(c.tiles);
  const std::size_t headerAt = c.form == OutputForm::kPalmDatabase ? 78 + 8 * n : 0;
  const std::size_t tilesAt = headerAt + 256;
  EXPECT_EQ(bytes.size(), tilesAt + n * c.tileSize);
  EXPECT_EQ(result.size, bytes.size());
  if (c.form == OutputForm::kPalmDatabase) {
    EXPECT_EQ(bytes.substr(0, 32), Field(c.databaseName, 32));
  }
  EXPECT_EQ(bytes.substr(headerAt, 4), std::string("\x19\x64\x05\x12", 4));
  EXPECT_EQ(bytes.substr(tilesAt + (n - 1) * c.tileSize), std::string(c.tileSize, 'a' + (c.tiles - 1) % 26));
  EXPECT_EQ(testsupport::TempFolder::Entries(out_), std::vector<std::string>{c.output});
}

INSTANTIATE_TEST_SUITE_P(
    Table, AcceptedTest,
    ::testing::Values(
        AcceptedCase{"ContainerUpperCaseExtension", kTwoByThree, 6, 70, kMbp, "AREA.MBP", ""},
        AcceptedCase{"DatabaseUpperCaseName", kTwoByThree, 6, 70, kPdb, "MAP2.PDB", "map2"},
        AcceptedCase{"DatabaseLastEightCharacters", kTwoByThree, 6, 70, kPdb, "mymap1.pdb", "map1"},
        AcceptedCase{"Layer4", kTwoByThree, 6, 70, kPdb, "Map4.Pdb", "map4"},
        AcceptedCase{"OneTileDatabase", "1\n1\n36\n139\n35\n140\n2\n2\n24\n", 1, 70, kPdb, "map3.pdb", "map3"},
        AcceptedCase{"TileWidth255", "1\n2\n36\n139\n35\n140\n255\n255\n8\n", 2, 16, kPdb, "map1.pdb", "map1"},
        AcceptedCase{"MapWidth32640", "128\n1\n36\n139\n35\n140\n255\n1\n8\n", 128, 3, kMbp, "wide.mbp", ""},
        AcceptedCase{"TilesAcross255", "255\n1\n36\n139\n35\n140\n1\n1\n8\n", 255, 2, kPdb, "map1.pdb", "map1"},
        AcceptedCase{"Record65535", "1\n1\n36\n139\n35\n140\n2\n2\n24\n", 1, 65535, kPdb, "map1.pdb", "map1"},
        AcceptedCase{"LongestCoordinateThatFits", "1\n1\n1e17\n-1e16\n35\n140\n2\n2\n24\n", 1, 70, kMbp, "c.mbp", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// mapinfo.dat is decimal: what "%lf" of a C library would read as infinity,
// not-a-number or a hexadecimal float is no number there, and gives 0.
TEST_F(ConversionTest, CoordinatesThatAreNoDecimalNumbersAreZero) {
  WriteText(area_ / "mapinfo.dat", Numbers("2\n3\ninf\nNAN\n0x10\n-Infinity\n2\n2\n24\n"));
  const fs::path output = out_ / "z.mbp";
  const ConversionResult result = Convert(area_.string(), output.string(), OutputForm::kMapContainer);
  ASSERT_TRUE(result.written) << result.message;
  const std::string bytes = ReadText(output);
  for (std::size_t at : {40u, 72u, 104u, 136u}) EXPECT_EQ(bytes.substr(at, 32), Field("0.000000000000", 32)) << at;
}

TEST_F(ConversionTest, DepthIsStoredAsItsLowEightBits) {
  WriteText(area_ / "mapinfo.dat", Numbers("2\n3\n36\n139\n35\n140\n2\n2\n264\n"));
  const fs::path output = out_ / "d.mbp";
  ASSERT_TRUE(Convert(area_.string(), output.string(), OutputForm::kMapContainer).written);
  EXPECT_EQ(ReadText(output)[172], '\x08');
}

}  // namespace
}  // namespace gleanor
