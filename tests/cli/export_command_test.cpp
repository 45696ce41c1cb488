#include "tessel/cli/export_command.h"

#include <gtest/gtest.h>

#include <sstream>

#include "imaging/image_decoder.h"
#include "test_files.h"

namespace tessel::cli {
namespace {

using namespace tessel::testing;
namespace fs = std::filesystem;

struct Result {
  int code;
  std::string out;
  std::string err;
};

Result Export(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int code = RunExport(args, out, err);
  return {code, out.str(), err.str()};
}

Result Save(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int code = RunSave(args, out, err);
  return {code, out.str(), err.str()};
}

class ExportCommand : public ::testing::Test {
 protected:
  void SetUp() override { WriteFile(dir_ / "red.bmp", Bmp24(300, 100, 0xFF0000)); }
  std::string Image() const { return (dir_ / "red.bmp").string() + "@36,139,35,140"; }
  TempFolder dir_;
};

TEST_F(ExportCommand, WritesTheLayersFileAndAPreviewDecodedFromIt) {
  const Result r = Export({"--image", Image(), "--layer", "3", "--pdb", "--out-dir", dir_.Path().string(),
                           "--preview", (dir_ / "p.png").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find((dir_ / "map3.pdb").string() + " (117706 bytes)"), std::string::npos) << r.out;
  ASSERT_TRUE(fs::exists(dir_ / "map3.pdb"));
  const imaging::Bitmap preview = imaging::ImageDecoder::Shared().DecodeFile(dir_ / "p.png");
  ASSERT_EQ(preview.Width(), 480);
  ASSERT_EQ(preview.Height(), 240);
  EXPECT_EQ(preview.PixelRgb(0, 0), 0xFF0000u);      // red: colour table entry 190
  EXPECT_EQ(preview.PixelRgb(400, 50), 0x808080u);   // beyond the image: the gray fill, entry 248
  EXPECT_EQ(preview.PixelRgb(10, 200), 0x808080u);
}

TEST_F(ExportCommand, DefaultsAreColourContainerOfTheMapsLayer) {
  WriteFile(dir_ / "map.mbp", ContainerHeader(100, "36", "139", "35", "140", 1, 1, 10, 10, 8, 4));
  const Result r = Export({(dir_ / "map.mbp").string(), "--region", "0,0,5,5", "--out-dir", dir_.Path().string()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("map4.mbp (58934 bytes)"), std::string::npos) << r.out;
}

TEST_F(ExportCommand, OverwritingTheMapsOwnFileNeedsYes) {
  ASSERT_EQ(Export({"--image", Image(), "--out-dir", dir_.Path().string()}).code, 0);
  const std::string map1 = (dir_ / "map1.mbp").string();
  Result r = Export({map1, "--layer", "1", "--out-dir", dir_.Path().string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("現在開いている地図データを上書き保存します。よろしいですか？"), std::string::npos) << r.err;
  r = Export({map1, "--layer", "1", "--out-dir", dir_.Path().string(), "--yes"});
  EXPECT_EQ(r.code, 0) << r.err;
}

TEST_F(ExportCommand, SaveWritesTheWholeMap) {
  const Result r = Save({"--image", Image(), "--output", (dir_ / "whole.mbp").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(fs::file_size(dir_ / "whole.mbp"), 256u + 2u * 58678u);
}

TEST_F(ExportCommand, UsageAndRefusals) {
  const std::string out = dir_.Path().string();
  const struct {
    std::vector<std::string> args;
    int code;
    const char* err;
  } cases[] = {
      {{"--image", Image(), "--colour", "sepia", "--out-dir", out}, 2, "--colour"},
      {{"--image", Image(), "--layer", "5", "--out-dir", out}, 2, "--layer"},
      {{"--image", Image(), "--region", "5,5,5,9", "--out-dir", out}, 2, "--region"},
      {{"--image", Image(), "--region", "1,2,3", "--out-dir", out}, 2, "4 numbers"},
      {{"--image", "red.bmp", "--out-dir", out}, 2, "FILE@"},
      {{"--bogus"}, 2, "unknown option"},
      {{"--out-dir", out}, 1, "no map"},
      {{(dir_ / "photo.png").string(), "--out-dir", out}, 1, "not a map"},
      {{"--image", (dir_ / "none.bmp").string() + "@1,0,0,1", "--out-dir", out}, 1, "cannot be decoded"},
      {{"--image", Image(), "--region", "0,0,40000,10", "--out-dir", out}, 1, "32767"},
      {{"--image", Image(), "--out-dir", (dir_ / "no" / "such").string()}, 1, "map1.mbp"},
  };
  for (const auto& c : cases) {
    const Result r = Export(c.args);
    EXPECT_EQ(r.code, c.code) << c.err << "\n" << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.err << "\n" << r.err;
  }
  EXPECT_EQ(Save({"--image", Image()}).code, 2);  // --output is needed
  EXPECT_EQ(Export({"--help"}).code, 0);
  EXPECT_FALSE(fs::exists(dir_ / "map1.mbp"));
}

}  // namespace
}  // namespace tessel::cli
