// The real programs stopped from outside in the middle of writing their
// output: the folder keeps only the user's previous file, untouched, and the
// program ends by the signal. Each run is held at a known point of its tile
// loop by the kernel, so no timing is involved: Gleanor waits in the open of
// a tile on which the test holds a lease, tessel-cli stops (SIGTTOU) at its
// first progress bar, written to a terminal on which it runs in the background.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr int kTileSide = 240;
constexpr int kTiles = 4;
constexpr int kHeldTile = 2;  // opened only after the output file has been created
constexpr int kWaitSeconds = 60;  // a bound for a broken run, never reached by a working one

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void PutLe(std::string& s, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A 24-bit bitmap of one colour, bottom-up, its rows padded to four bytes.
std::string SolidBitmap(std::uint8_t shade) {
  const std::uint32_t rowBytes = kTileSide * 3;  // already a multiple of 4
  const std::uint32_t pixelBytes = rowBytes * kTileSide;
  std::string b = "BM";
  PutLe(b, 54 + pixelBytes, 4);  // file size
  PutLe(b, 0, 4);                // reserved
  PutLe(b, 54, 4);               // offset of the pixels
  PutLe(b, 40, 4);               // BITMAPINFOHEADER size
  PutLe(b, kTileSide, 4);        // width
  PutLe(b, kTileSide, 4);        // height, bottom-up
  PutLe(b, 1, 2);                // planes
  PutLe(b, 24, 2);               // bits per pixel
  PutLe(b, 0, 4);                // no compression
  PutLe(b, pixelBytes, 4);       // image size
  PutLe(b, 2835, 4);             // pixels per metre across
  PutLe(b, 2835, 4);             // pixels per metre down
  PutLe(b, 0, 4);                // colours used
  PutLe(b, 0, 4);                // important colours
  b.append(pixelBytes, static_cast<char>(shade));
  return b;
}

struct StopCase {
  const char* name;
  bool gleanor;
  int sig;
};

class StoppedProgramTest : public ::testing::TestWithParam<StopCase> {
 protected:
  void SetUp() override {
    fs::create_directory(work_ / "area");
    fs::create_directory(work_ / "out");
    std::ofstream(work_ / "area" / "mapinfo.dat", std::ios::binary)
        << "Garmap CE\n\nbmp\n" << kTiles << "\n1\n36\n139\n35\n143\n" << kTileSide << "\n" << kTileSide << "\n24\n";
    for (int i = 0; i < kTiles; ++i) {
      std::ofstream(work_ / "area" / (std::to_string(i) + ".bmp"), std::ios::binary) << SolidBitmap(0x40 + 0x20 * i);
    }
    target_ = work_ / "out" / "map1.mbp";
    std::ofstream(target_, std::ios::binary) << "previous";
    ::chmod(target_.c_str(), 0640);
  }

  std::vector<std::string> OutEntries() const { return testsupport::TempFolder::Entries(work_ / "out"); }

  // Gleanor opens tile kHeldTile while the test holds a write lease on it:
  // the kernel holds the open and tells the test, which then stops it.
  int StopGleanor(int sig, std::string& log) {
    const fs::path held = work_ / "area" / (std::to_string(kHeldTile) + ".bmp");
    const int leaseFd = ::open(held.c_str(), O_RDWR | O_CLOEXEC);
    if (leaseFd < 0) return -1;
    sigset_t wanted;
    sigemptyset(&wanted);
    sigaddset(&wanted, SIGIO);
    sigaddset(&wanted, SIGCHLD);
    sigset_t previous;
    ::sigprocmask(SIG_BLOCK, &wanted, &previous);
    if (::fcntl(leaseFd, F_SETLEASE, F_WRLCK) != 0) {
      ::close(leaseFd);
      ::sigprocmask(SIG_SETMASK, &previous, nullptr);
      return -2;
    }
    const fs::path logPath = work_ / "gleanor.log";
    const pid_t child = ::fork();
    if (child == 0) {
      ::sigprocmask(SIG_SETMASK, &previous, nullptr);
      const int logFd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(logFd, STDOUT_FILENO);
      ::dup2(logFd, STDERR_FILENO);
      const std::string folder = (work_ / "area").string();
      const std::string output = target_.string();
      ::execl(GLEANOR_PROGRAM, GLEANOR_PROGRAM, "--folder", folder.c_str(), "--output", output.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    const timespec limit{kWaitSeconds, 0};
    const int got = ::sigtimedwait(&wanted, nullptr, &limit);
    int status = -1;
    if (got == SIGIO) {
      ::kill(child, sig);
      ::waitpid(child, &status, 0);
    } else {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      status = got == SIGCHLD ? -3 : -1;  // -3: ended before the held tile
    }
    ::fcntl(leaseFd, F_SETLEASE, F_UNLCK);
    ::close(leaseFd);
    // Drops a SIGCHLD left pending by the child's end.
    const timespec none{0, 0};
    while (::sigtimedwait(&wanted, nullptr, &none) > 0) {
    }
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    log = Read(logPath);
    return status;
  }

  // tessel-cli runs in a background process group of a terminal with TOSTOP:
  // its first progress bar, drawn after the first tile, stops it. A helper
  // process leads the terminal's session and reports the stop.
  int StopTesselCli(int sig, std::string& log) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return -1;
    const std::string slaveName = ::ptsname(master);
    int report[2];
    int order[2];
    if (::pipe2(report, O_CLOEXEC) != 0 || ::pipe2(order, O_CLOEXEC) != 0) return -1;
    const pid_t leader = ::fork();
    if (leader == 0) {
      ::setsid();
      const int slave = ::open(slaveName.c_str(), O_RDWR);  // becomes the session's terminal
      termios mode{};
      ::tcgetattr(slave, &mode);
      mode.c_lflag |= TOSTOP;
      ::tcsetattr(slave, TCSANOW, &mode);
      const pid_t program = ::fork();
      if (program == 0) {
        ::setpgid(0, 0);
        ::dup2(slave, STDERR_FILENO);
        const int devNull = ::open("/dev/null", O_RDWR);
        ::dup2(devNull, STDIN_FILENO);
        ::dup2(devNull, STDOUT_FILENO);
        const std::string map = (work_ / "area" / "mapinfo.dat").string();
        const std::string outDir = (work_ / "out").string();
        ::execl(TESSEL_CLI_PROGRAM, TESSEL_CLI_PROGRAM, "export", map.c_str(), "--out-dir", outDir.c_str(), "--yes",
                static_cast<char*>(nullptr));
        ::_exit(127);
      }
      ::setpgid(program, program);
      int status = 0;
      ::waitpid(program, &status, WUNTRACED);
      (void)::write(report[1], &status, sizeof status);
      if (WIFSTOPPED(status)) {
        int stop = 0;
        if (::read(order[0], &stop, sizeof stop) != sizeof stop) stop = SIGKILL;
        // Ctrl-C lets the export go on to the end of its tile: it may write again.
        mode.c_lflag &= ~TOSTOP;
        ::tcsetattr(slave, TCSANOW, &mode);
        ::kill(program, stop);
        ::kill(program, SIGCONT);
        ::waitpid(program, &status, 0);
        (void)::write(report[1], &status, sizeof status);
      }
      ::_exit(0);
    }
    ::close(report[1]);
    ::close(order[0]);
    int status = -1;
    int stopped = 0;
    if (::read(report[0], &stopped, sizeof stopped) == sizeof stopped) {
      if (WIFSTOPPED(stopped) && WSTOPSIG(stopped) == SIGTTOU) {
        (void)::write(order[1], &sig, sizeof sig);
        if (::read(report[0], &status, sizeof status) != sizeof status) status = -1;
      } else {
        status = -3;  // ended without drawing a progress bar
        ::kill(leader, SIGKILL);
      }
    }
    ::close(order[1]);
    ::close(report[0]);
    ::waitpid(leader, nullptr, 0);
    // What the program wrote to the terminal; the terminal is gone once every side but ours is closed.
    char buffer[4096];
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    for (;;) {
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      log.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(master);
    return status;
  }

  testsupport::TempFolder temp_;
  const fs::path& work_ = temp_.Path();
  fs::path target_;
};

TEST_P(StoppedProgramTest, LeavesOnlyTheOldFileUntouched) {
  const StopCase& c = GetParam();
  std::string log;
  const int status = c.gleanor ? StopGleanor(c.sig, log) : StopTesselCli(c.sig, log);
  if (status == -2) GTEST_SKIP() << "this file system takes no leases";
  ASSERT_GE(status, 0) << "the program did not reach its tile loop (" << status << "): " << log;
  if (!c.gleanor && c.sig == SIGINT) {
    // Ctrl-C during an export: it stops after the current tile and says so.
    ASSERT_TRUE(WIFEXITED(status)) << status << " " << log;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(log.find("キャンセルされました"), std::string::npos) << log;
  } else {
    ASSERT_TRUE(WIFSIGNALED(status)) << status << " " << log;
    EXPECT_EQ(WTERMSIG(status), c.sig);
  }
  EXPECT_EQ(OutEntries(), std::vector<std::string>{target_.filename().string()});
  EXPECT_EQ(Read(target_), "previous");
  struct stat st {};
  ASSERT_EQ(::stat(target_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

INSTANTIATE_TEST_SUITE_P(Signals, StoppedProgramTest,
                         ::testing::Values(StopCase{"GleanorInt", true, SIGINT}, StopCase{"GleanorTerm", true, SIGTERM},
                                           StopCase{"GleanorHup", true, SIGHUP},
                                           StopCase{"TesselCliInt", false, SIGINT},
                                           StopCase{"TesselCliTerm", false, SIGTERM},
                                           StopCase{"TesselCliHup", false, SIGHUP}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
