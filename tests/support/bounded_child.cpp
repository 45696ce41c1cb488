#include "tests/support/bounded_child.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace testsupport {
namespace {

struct Raw {
  int status = 0;
  long maxRssKiB = 0;
  bool timedOut = false;
  double seconds = 0.0;
};

Raw Run(const std::function<int()>& work, double maxSeconds) {
  std::fflush(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    int code = 3;
    try {
      code = work();
    } catch (...) {
      code = 3;
    }
    std::fflush(nullptr);
    ::_exit(code);
  }
  Raw raw;
  if (pid < 0) {
    raw.status = -1;
    return raw;
  }
  struct rusage usage {};
  for (;;) {
    const pid_t done = ::wait4(pid, &raw.status, WNOHANG, &usage);
    if (done == pid) break;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (elapsed > maxSeconds && !raw.timedOut) {
      raw.timedOut = true;
      ::kill(pid, SIGKILL);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  raw.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  raw.maxRssKiB = usage.ru_maxrss;
  return raw;
}

}  // namespace

std::string ChildCost::Describe() const {
  char text[200];
  std::snprintf(text, sizeof text, "finished=%d timedOut=%d exit=%d signal=%d peakExtra=%ld KiB time=%.3f s",
                finished, timedOut, exitCode, signal, peakExtraKiB, seconds);
  return text;
}

bool MemoryIsMeasurable() {
#if defined(__SANITIZE_ADDRESS__)
  return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return false;
#else
  return true;
#endif
#else
  return true;
#endif
}

ChildCost RunInChild(const std::function<int()>& work, double maxSeconds) {
  // An idle child's peak is the parent's resident memory it inherited.
  const Raw idle = Run([] { return 0; }, 10.0);
  const Raw raw = Run(work, maxSeconds);
  ChildCost cost;
  cost.timedOut = raw.timedOut;
  cost.seconds = raw.seconds;
  cost.peakExtraKiB = raw.maxRssKiB > idle.maxRssKiB ? raw.maxRssKiB - idle.maxRssKiB : 0;
  if (WIFEXITED(raw.status)) {
    cost.exitCode = WEXITSTATUS(raw.status);
    cost.finished = cost.exitCode == 0 && !raw.timedOut;
  } else if (WIFSIGNALED(raw.status)) {
    cost.signal = WTERMSIG(raw.status);
  }
  return cost;
}

}  // namespace testsupport
