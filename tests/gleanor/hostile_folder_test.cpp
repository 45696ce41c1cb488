// Tile folders made to hang or swamp the converter: names that are FIFOs or
// devices, descriptions that claim millions of tiles. Each is converted in a
// child process that is killed when its time runs out, so a hang fails the
// test instead of the run; each must be refused with the message a user
// would get for a plain missing or unreadable file.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "common/text_format.h"
#include "gleanor/conversion.h"
#include "gleanor/messages.h"
#include "hand_made_bmp.h"
#include "tests/support/bounded_child.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_files.h"

namespace gleanor {
namespace {

namespace fs = std::filesystem;
using testsupport::WriteText;

// A refusal of something this small takes milliseconds; the bound only has
// to tell a hang or a blow-up from that.
constexpr double kMaxSeconds = 1.0;
constexpr long kMaxExtraKiB = 6 * 1024;

using Build = std::function<void(const fs::path& area)>;

Build Description(const std::string& lines) {
  return [=](const fs::path& area) { WriteText(area / "mapinfo.dat", "Garmap CE\n\nbmp\n" + lines); };
}
// Tiles 0 … count − 1 of 70 bytes each.
Build Tiles(int count) {
  return [=](const fs::path& area) {
    for (int i = 0; i < count; ++i) WriteText(area / (std::to_string(i) + ".bmp"), testing::HandMadeBmp(0x40));
  };
}
Build Fifo(const std::string& name) {
  return [=](const fs::path& area) {
    fs::remove(area / name);
    if (::mkfifo((area / name).c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
  };
}
Build Link(const std::string& name, const std::string& target) {
  return [=](const fs::path& area) {
    fs::remove(area / name);
    fs::create_symlink(target.starts_with("/") ? fs::path(target) : area / target, area / name);
  };
}
Build Folder(const std::string& name) {
  return [=](const fs::path& area) { fs::create_directory(area / name); };
}
Build SparseFile(const std::string& name, std::uintmax_t size) {
  return [=](const fs::path& area) {
    WriteText(area / name, "");
    fs::resize_file(area / name, size);
  };
}
// The tile folder itself is no folder.
Build FolderIsAFifo() {
  return [](const fs::path& area) {
    fs::remove_all(area);
    if (::mkfifo(area.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
  };
}
template <typename... B>
Build All(B... b) {
  return [=](const fs::path& area) { (b(area), ...); };
}

const std::string kSixTiles = "2\n3\n36\n139\n35\n140\n2\n2\n24\n";
const std::string kMostTiles = "255\n255\n36\n139\n35\n140\n1\n1\n8\n";
// Tiles without pixels pass the map size check whatever their number.
const std::string kBillions = "2147483647\n2147483647\n36\n139\n35\n140\n0\n0\n8\n";
const std::string kNegativeBillions = "-2147483648\n-2147483648\n36\n139\n35\n140\n0\n0\n8\n";

std::string FileError(const std::string& file) { return common::FormatText(text::kFileError, {file}); }

const OutputForm kMbp = OutputForm::kMapContainer;
const OutputForm kPdb = OutputForm::kPalmDatabase;

// The message may hold {area}, the tile folder's path.
struct HostileCase {
  const char* name;
  Build build;
  OutputForm form;
  std::string message;
};
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostileFolderTest : public ::testing::TestWithParam<HostileCase> {
 protected:
  void SetUp() override {
    area_ = temp_.Path() / "area";
    out_ = temp_.Path() / "out";
    fs::create_directory(area_);
    fs::create_directory(out_);
  }
  testsupport::TempFolder temp_;
  fs::path area_;
  fs::path out_;
};

TEST_P(HostileFolderTest, RefusedAtOnceInLittleMemory) {
  const HostileCase& c = GetParam();
  c.build(area_);
  std::string expected = c.message;
  if (const std::size_t at = expected.find("{area}"); at != std::string::npos) expected.replace(at, 6, area_.string());
  const std::string output = (out_ / (c.form == kPdb ? "map1.pdb" : "out.mbp")).string();

  const testsupport::ChildCost cost = testsupport::RunInChild(
      [&] {
        const ConversionResult result = Convert(area_.string(), output, c.form);
        if (!result.written && result.message == expected) return 0;
        std::fprintf(stderr, "refused with: %s\n", result.written ? "(nothing, written)" : result.message.c_str());
        return 1;
      },
      kMaxSeconds);

  EXPECT_TRUE(cost.finished) << cost.Describe();
  EXPECT_TRUE(testsupport::TempFolder::Entries(out_).empty());
  if (testsupport::MemoryIsMeasurable()) {
    EXPECT_LT(cost.peakExtraKiB, kMaxExtraKiB) << cost.Describe();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostileFolderTest,
    ::testing::Values(
        // A FIFO blocks the reader until a writer comes; a device never ends.
        HostileCase{"MapInfoIsAFifo", All(Fifo("mapinfo.dat"), Tiles(6)), kMbp, std::string(text::kMapInfoUnreadable)},
        HostileCase{"MapInfoIsAFifoInCapitals", All(Fifo("MAPINFO.DAT"), Tiles(6)), kPdb,
                    std::string(text::kMapInfoUnreadable)},
        HostileCase{"MapInfoIsADevice", All(Link("mapinfo.dat", "/dev/zero"), Tiles(6)), kPdb,
                    std::string(text::kMapInfoUnreadable)},
        HostileCase{"MapInfoIsAFolder", All(Folder("mapinfo.dat"), Tiles(6)), kMbp,
                    std::string(text::kMapInfoUnreadable)},
        HostileCase{"TileFolderIsAFifo", FolderIsAFifo(), kMbp, std::string(text::kMapInfoUnreadable)},
        // Read only as far as a description can reach; its zero bytes give
        // zeros, and the empty folder has no first tile.
        HostileCase{"MapInfoOfAGigabyte", SparseFile("mapinfo.dat", std::uintmax_t{1} << 30), kMbp,
                    FileError("{area}/0.bmp")},
        HostileCase{"FirstTileIsAFifo", All(Description(kSixTiles), Tiles(6), Fifo("0.bmp")), kMbp,
                    FileError("{area}/0.bmp")},
        HostileCase{"DatabaseFirstTileIsAFifo", All(Description(kSixTiles), Tiles(6), Fifo("0.bmp")), kPdb,
                    std::string(text::kTileNotFound)},
        HostileCase{"LastTileIsAFifo", All(Description(kSixTiles), Tiles(6), Fifo("5.bmp")), kMbp,
                    FileError("{area}/5.bmp")},
        HostileCase{"DatabaseLastTileIsAFifo", All(Description(kSixTiles), Tiles(5), Fifo("5.BMP")), kPdb,
                    FileError("{area}/5.BMP")},
        HostileCase{"TileLinksToAFifo", All(Description(kSixTiles), Tiles(6), Fifo("pipe"), Link("3.bmp", "pipe")),
                    kMbp, FileError("{area}/3.bmp")},
        HostileCase{"TileIsADevice", All(Description(kSixTiles), Tiles(6), Link("3.bmp", "/dev/zero")), kMbp,
                    FileError("{area}/3.bmp")},
        // Descriptions of a few hundred bytes that claim what no folder holds.
        HostileCase{"MostTilesInAnEmptyFolder", Description(kMostTiles), kMbp, FileError("{area}/0.bmp")},
        HostileCase{"DatabaseOfMostTilesInAnEmptyFolder", Description(kMostTiles), kPdb,
                    std::string(text::kTileNotFound)},
        HostileCase{"MostTilesWithOnlyTheFirst", All(Description(kMostTiles), Tiles(1)), kPdb,
                    FileError("{area}/1.bmp")},
        HostileCase{"BillionsOfTilesInAnEmptyFolder", Description(kBillions), kMbp, FileError("{area}/0.bmp")},
        HostileCase{"BillionsOfTilesWithTheFirst", All(Description(kBillions), Tiles(2)), kMbp,
                    std::string(text::kTileCount)},
        HostileCase{"NegativeCountsOfALargeProduct", All(Description(kNegativeBillions), Tiles(2)), kPdb,
                    std::string(text::kTileCount)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace gleanor
