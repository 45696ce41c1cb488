// A program stopped by a signal while it holds a warped copy leaves no copy
// behind. A program of its own: the child warps with GDAL's threads, which a
// process that had already warped before the fork would no longer have.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "common/clean_exit.h"
#include "gdal_fixtures.h"
#include "tessel/georef/georeference.h"
#include "tests/support/temp_folder.h"

namespace tessel::georef {
namespace {

TEST(WarpedCopy, IsRemovedWhenASignalStopsTheProgram) {
  testsupport::TempFolder dir;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    common::InstallCleanExit();
    georeftest::ImageSpec spec;
    spec.transform = georeftest::GeoTransform{500000.0, 30.0, 0.0, 3950000.0, 0.0, -30.0};
    spec.system = "EPSG:32654";
    georeftest::MakeImage(dir / "utm.tif", spec);
    const std::unique_ptr<WarpedImage> warped = WarpToGeographic(dir / "utm.tif", dir.Path());
    if (!std::filesystem::exists(warped->Path())) _exit(3);
    std::raise(SIGTERM);
    _exit(4);  // not reached: the clean exit ends by the signal
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(testsupport::TempFolder::Entries(dir.Path()), (std::vector<std::string>{"utm.tif"}));
}

}  // namespace
}  // namespace tessel::georef
