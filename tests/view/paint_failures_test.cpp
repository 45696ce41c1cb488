#include "tessel/view/paint_failures.h"

#include <gtest/gtest.h>

#include "tessel/map/combined_map.h"
#include "tests/support/recording_prompts.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_files.h"

namespace tessel {
namespace {

using namespace testsupport;
using testsupport::TempFolder;

// A container of 2 × 1 tiles of 4 × 3 pixels whose second tile is missing.
class PaintFailuresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::vector<std::uint8_t> tile = Bmp8(4, 3, [](int, int) { return std::uint8_t{5}; });
    // The record size is the tile's; only the first record is written.
    std::vector<std::uint8_t> file = ContainerHeader(static_cast<std::uint32_t>(tile.size()), "36.0", "139.0", "35.0", "140.0", 2, 1, 4, 3, 8, 1);
    file.insert(file.end(), tile.begin(), tile.end());
    WriteFile(dir_ / "map.mbp", file);
    ASSERT_EQ(map_.Open(dir_ / "map.mbp"), kSuccess);
  }
  // One paint of the whole map, as the view does it: nothing is shown while
  // it draws.
  void Paint() {
    imaging::Canvas canvas(8, 3);
    DrawReport report;
    map_.Draw(canvas, {0, 0, 8, 3}, {0, 0}, report);
    EXPECT_TRUE(prompts_.Entries().size() == shownBefore_) << "a message was shown during the paint";
    failures_.Collect(report);
  }
  void AfterPaint() {
    failures_.ShowPending(prompts_);
    shownBefore_ = prompts_.Entries().size();
  }

  TempFolder dir_;
  testsupport::RecordingPrompts prompts_;
  CCombinedMap map_{MapServices{&prompts_, nullptr}};
  PaintFailures failures_;
  std::size_t shownBefore_ = 0;
};

TEST_F(PaintFailuresTest, AFailureIsToldOnceAfterThePaintThatMetIt) {
  Paint();
  EXPECT_TRUE(failures_.HasPending());
  AfterPaint();
  ASSERT_EQ(prompts_.Entries().size(), 1u);
  EXPECT_EQ(prompts_.Entries()[0].text, "GDIエラー");
  EXPECT_EQ(prompts_.Entries()[0].icon, common::PromptIcon::kError);

  // The message box uncovers the view, which is painted again: the same
  // missing tile is not told a second time.
  Paint();
  EXPECT_FALSE(failures_.HasPending());
  AfterPaint();
  EXPECT_EQ(prompts_.Entries().size(), 1u);

  // A newly loaded map may fail again and is told again.
  failures_.Forget();
  Paint();
  AfterPaint();
  EXPECT_EQ(prompts_.Entries().size(), 2u);
}

TEST_F(PaintFailuresTest, APaintWithNewFailuresIsToldOnceHoweverManyItMet) {
  DrawReport report;
  for (int tile = 0; tile < 50; ++tile) report.Note({dir_ / "map.mbp", tile, "missing", common::FileErrorKind::kMissing});
  failures_.Collect(report);
  failures_.ShowPending(prompts_);
  EXPECT_EQ(prompts_.Texts(), std::vector<std::string>{"GDIエラー"});
  failures_.ShowPending(prompts_);
  EXPECT_EQ(prompts_.Entries().size(), 1u);

  // One new tile among the old ones is news.
  report.Note({dir_ / "map.mbp", 77, "missing", common::FileErrorKind::kMissing});
  failures_.Collect(report);
  failures_.ShowPending(prompts_);
  EXPECT_EQ(prompts_.Entries().size(), 2u);
}

TEST_F(PaintFailuresTest, CountedFailuresAreToldToo) {
  DrawReport report;
  report.unlisted = 3;
  failures_.Collect(report);
  EXPECT_TRUE(failures_.HasPending());
  failures_.Collect(DrawReport{});
  failures_.ShowPending(prompts_);
  EXPECT_EQ(prompts_.Entries().size(), 1u);
}

}  // namespace
}  // namespace tessel
