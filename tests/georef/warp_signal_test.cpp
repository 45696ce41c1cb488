// The warp in a child process of its own: stopped by a signal, and measured.
// A program of its own: each child warps with GDAL's threads, which a process
// that had already warped before the fork would no longer have.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "common/clean_exit.h"
#include "gdal_fixtures.h"
#include "tessel/georef/georeference.h"
#include "tests/support/bounded_child.h"
#include "tests/support/temp_folder.h"

namespace tessel::georef {
namespace {

// Stopped by SIGTERM, the clean exit removes a named copy; SIGKILL leaves
// no handler a chance, and the copy has no name to leave behind.
TEST(WarpedCopy, IsGoneWhenASignalStopsTheProgram) {
  const struct {
    int signal;
    common::TemporaryForm form;
  } cases[] = {
      {SIGTERM, common::TemporaryForm::kUnnamed},
      // As where the file system has no unnamed files.
      {SIGTERM, common::TemporaryForm::kNamed},
      {SIGKILL, common::TemporaryForm::kUnnamed},
  };
  for (const auto& c : cases) {
    testsupport::TempFolder dir;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      common::InstallCleanExit();
      georeftest::FixtureImage fixture;
      fixture.transform = georeftest::GeoTransform{500000.0, 30.0, 0.0, 3950000.0, 0.0, -30.0};
      fixture.system = "EPSG:32654";
      georeftest::MakeImage(dir / "utm.tif", fixture);
      const std::unique_ptr<WarpedImage> warped = WarpToGeographic(dir / "utm.tif", dir.Path(), c.form);
      if (!std::filesystem::exists(warped->Path())) _exit(3);
      std::raise(c.signal);
      _exit(4);  // not reached: the clean exit ends by the signal
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), c.signal);
    EXPECT_EQ(testsupport::TempFolder::Entries(dir.Path()), (std::vector<std::string>{"utm.tif"})) << c.signal;
  }
}

// A copy that cannot be written (a full disk; here a file size limit, which
// fails the writes as a full disk would) is told with the system's words
// and the folder, not as a georeference that cannot be read.
TEST(WarpedCopy, AFailedWriteIsNamedWithTheSystemsWords) {
  testsupport::TempFolder dir;
  georeftest::FixtureImage fixture;
  fixture.width = 100;
  fixture.height = 100;
  fixture.transform = georeftest::GeoTransform{500000.0, 30.0, 0.0, 3950000.0, 0.0, -30.0};
  fixture.system = "EPSG:32654";
  georeftest::MakeImage(dir / "utm.tif", fixture);
  std::filesystem::create_directory(dir / "tmp");
  const testsupport::ChildCost cost = testsupport::RunInChild(
      [&] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{4096, 4096};
        if (::setrlimit(RLIMIT_FSIZE, &small) != 0) return 5;
        try {
          WarpToGeographic(dir / "utm.tif", dir / "tmp");
        } catch (const WarpError& e) {
          const std::string expected = "cannot write the warped copy in " + (dir / "tmp").string() + ": File too large";
          if (e.GetStatus() != Status::kWarpFailed) return 10;
          return std::string(e.what()) == expected ? 0 : 11;
        }
        return 12;
      },
      60.0);
  EXPECT_TRUE(cost.finished) << cost.Describe() << " (10: another status, 11: other words, 12: written)";
  EXPECT_TRUE(testsupport::TempFolder::Entries(dir / "tmp").empty());
}

// The warp goes in pieces to the file: its memory is the warper's piece and
// GDAL's block cache, not the image and the result. 6000 × 6000 RGB is
// 103 MiB each way; holding both would cost over 206 MiB.
TEST(WarpedCopy, TakesMemoryForAPieceNotForTheImage) {
  testsupport::TempFolder dir;
  georeftest::FixtureImage fixture;
  fixture.width = 6000;
  fixture.height = 6000;
  fixture.transform = georeftest::GeoTransform{480000.0, 5.0, 0.0, 3960000.0, 0.0, -5.0};
  fixture.system = "EPSG:32654";
  fixture.colour = [](int x, int y) { return georeftest::Rgb{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7}; };
  georeftest::MakeImage(dir / "utm.tif", fixture);
  const testsupport::ChildCost cost = testsupport::RunInChild(
      [&] {
        const std::unique_ptr<WarpedImage> warped = WarpToGeographic(dir / "utm.tif", dir.Path());
        return warped->Width() > 5000 && warped->Height() > 5000 ? 0 : 4;
      },
      120.0);
  ASSERT_TRUE(cost.finished) << cost.Describe();
  if (!testsupport::MemoryIsMeasurable()) return;
  EXPECT_LT(cost.peakExtraKiB, 160 * 1024) << cost.Describe();
}

}  // namespace
}  // namespace tessel::georef
