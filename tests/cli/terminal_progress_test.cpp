#include "tessel/cli/terminal_progress.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sstream>

namespace tessel::cli {
namespace {

TEST(TerminalProgress, CtrlCStopsAfterTheCurrentTileAndTheHandlerIsRestored) {
  static volatile std::sig_atomic_t before = 0;
  auto* previous = std::signal(SIGINT, [](int) { before = 1; });
  std::ostringstream err;
  TerminalProgress progress(err, true);
  progress.Begin();
  EXPECT_TRUE(progress.Report(33));
  std::raise(SIGINT);
  EXPECT_FALSE(progress.Report(66));
  progress.End();
  EXPECT_EQ(err.str(), "\r[#############                           ] 33%\r[##########################              ] 66%\n");
  std::raise(SIGINT);  // outside the export the caller's handler gets it again
  EXPECT_EQ(before, 1);
  std::signal(SIGINT, previous);

  std::ostringstream quiet;
  TerminalProgress noBar(quiet, false);
  noBar.Begin();
  EXPECT_TRUE(noBar.Report(100));  // a fresh export is not stopped by the earlier Ctrl-C
  noBar.End();
  EXPECT_TRUE(quiet.str().empty());
}

}  // namespace
}  // namespace tessel::cli
