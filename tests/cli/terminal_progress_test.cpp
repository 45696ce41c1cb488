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
  TerminalProgress progress(err, ProgressBar::kShown);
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
  TerminalProgress noBar(quiet, ProgressBar::kHidden);
  noBar.Begin();
  EXPECT_TRUE(noBar.Report(100));  // a fresh export is not stopped by the earlier Ctrl-C
  noBar.End();
  EXPECT_TRUE(quiet.str().empty());
}

TEST(TerminalProgress, TheEarlierHandlerIsPutBackWithItsFlagsAndMask) {
  // The program's own handler for a stop from outside takes a siginfo and
  // holds back the other stop signals while it cleans up.
  struct sigaction mine {};
  mine.sa_sigaction = [](int, siginfo_t*, void*) {};
  sigemptyset(&mine.sa_mask);
  sigaddset(&mine.sa_mask, SIGTERM);
  mine.sa_flags = SA_SIGINFO | SA_RESTART;
  struct sigaction saved {};
  ASSERT_EQ(::sigaction(SIGINT, &mine, &saved), 0);
  std::ostringstream err;
  TerminalProgress progress(err, ProgressBar::kHidden);
  progress.Begin();
  progress.End();
  struct sigaction now {};
  ASSERT_EQ(::sigaction(SIGINT, nullptr, &now), 0);
  ::sigaction(SIGINT, &saved, nullptr);
  EXPECT_TRUE(now.sa_flags & SA_SIGINFO);
  EXPECT_EQ(now.sa_sigaction, mine.sa_sigaction);
  EXPECT_EQ(sigismember(&now.sa_mask, SIGTERM), 1);
}

}  // namespace
}  // namespace tessel::cli
