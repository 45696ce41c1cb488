/*
 * Checks that a program stopped by a signal while writing leaves no partial outputs and still ends
 * by that signal. A forked child installs the exit handling, begins its outputs and reports
 * through a pipe; the parent then sends the signal, collects the wait status and looks at the
 * folder. The child must not return into the test framework, or it would go on with the parent's
 * tests and clean up the parent's folder.
 */
#include "common/clean_exit.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "common/safe_output_file.h"
#include "tests/support/temp_folder.h"

namespace common {
namespace {

namespace fs = std::filesystem;

std::span<const std::uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

class CleanExitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(folder_ / "map1.mbp", std::ios::binary) << "previous";
  }

  std::vector<std::string> Entries() const { return temp_.Entries(); }
  std::string OldTarget() const {
    std::ifstream in(folder_ / "map1.mbp", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Runs work in a child that says when it is ready and then waits to be
  // stopped: the signal comes from outside, at a known point of the work.
  // Returns the child's wait status.
  static int StopChildWhenReady(const std::function<void()>& work, int sig) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
      ::close(ready[0]);
      work();
      (void)::write(ready[1], "r", 1);
      // A handler that returns wakes pause, so the loop waits again until a signal ends the child.
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    // The parent has closed its write end, so a child that dies early gives end of file here
    // instead of a wait without end.
    const bool isReady = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    ::kill(child, isReady ? sig : SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child that was not ready was ended with SIGKILL and its status says nothing about sig,
    // hence -1.
    return isReady ? status : -1;
  }

  testsupport::TempFolder temp_;
  const fs::path& folder_ = temp_.Path();
};

struct StopCase {
  const char* name;
  int sig;
  TemporaryForm form;
};

class CleanExitSignalTest : public CleanExitTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(CleanExitSignalTest, StoppedProgramLeavesOnlyTheOldFileAndEndsByTheSignal) {
  const fs::path target = folder_ / "map1.mbp";
  const fs::path second = folder_ / "map2.mbp";
  const TemporaryForm form = GetParam().form;
  const int status = StopChildWhenReady(
      [&] {
        InstallCleanExit();
        // Never destroyed: the program is stopped in the middle of both.
        auto* out = new SafeOutputFile(target, form);
        // 3 << 20 is 3145728 bytes, against one byte for map2.mbp: the stop meets a long output
        // and one barely begun.
        out->Write(Bytes(std::string(3 << 20, 'x')));
        auto* other = new SafeOutputFile(second, form);
        other->Write(Bytes("y"));
        auto* done = new SafeOutputFile(folder_ / "done.mbp", form);
        done->Write(Bytes("complete"));
        // Committed before the signal, so this file must survive it.
        done->Commit();
      },
      GetParam().sig);
  ASSERT_NE(status, -1) << "the child did not get as far as writing";
  // Death by the signal, not an exit code, is what tells a parent such as a shell why the program
  // stopped.
  EXPECT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), GetParam().sig);
  // map2.mbp was not committed and must be absent, as must any temporary name.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"done.mbp", "map1.mbp"}));
  EXPECT_EQ(OldTarget(), "previous");
}

INSTANTIATE_TEST_SUITE_P(Signals, CleanExitSignalTest,
                         ::testing::Values(StopCase{"Int", SIGINT, TemporaryForm::kNamed},
                                           StopCase{"Term", SIGTERM, TemporaryForm::kNamed},
                                           StopCase{"Hup", SIGHUP, TemporaryForm::kNamed},
                                           StopCase{"Int", SIGINT, TemporaryForm::kUnnamed},
                                           StopCase{"Term", SIGTERM, TemporaryForm::kUnnamed},
                                           StopCase{"Hup", SIGHUP, TemporaryForm::kUnnamed}),
                         [](const auto& info) {
                           // Test names must be unique within the suite: "Int" occurs twice and
                           // becomes IntNamed and IntUnnamed.
                           return std::string(info.param.name) +
                                  (info.param.form == TemporaryForm::kNamed ? "Named" : "Unnamed");
                         });

TEST_F(CleanExitTest, SignalIgnoredAtTheStartStaysIgnored) {
  // nohup ignores SIGHUP so that the run outlives the terminal.
  const int status = StopChildWhenReady(
      [] {
        std::signal(SIGHUP, SIG_IGN);
        // Must follow the line above, as the installer has to find the signal already ignored. If
        // the raise then killed the child, the pipe would close unwritten and the status would be
        // -1.
        InstallCleanExit();
        std::raise(SIGHUP);
      },
      SIGTERM);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
}

TEST_F(CleanExitTest, RegistrationsAreReusedAndAFullRegistryIsNoError) {
  // Far more outputs over a run than can be open at once.
  for (int i = 0; i < 200; ++i) {
    SafeOutputFile out(folder_ / "map1.mbp", TemporaryForm::kNamed);
    out.Write(Bytes("n"));
    out.Commit();
  }
  std::vector<SafeOutputFile> open;
  // The growing vector moves its elements, so an open output must keep working after its object
  // has moved.
  for (int i = 0; i < 100; ++i) open.emplace_back(folder_ / ("f" + std::to_string(i)), TemporaryForm::kNamed);
  for (SafeOutputFile& out : open) out.Commit();
  // f0 to f99 and map1.mbp make 101.
  EXPECT_EQ(Entries().size(), 101u);
  const int status = StopChildWhenReady(
      [&] {
        InstallCleanExit();
        // The child inherits the registrations as the parent left them; if this output found no
        // place, its temporary file could remain as a 102nd entry.
        new SafeOutputFile(folder_ / "map1.mbp", TemporaryForm::kNamed);
      },
      SIGTERM);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_EQ(Entries().size(), 101u);
}

}  // namespace
}  // namespace common
