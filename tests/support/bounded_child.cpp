/*
 * Forks children, waits for them with wait4 and reports how they ended and what they used.
 * RunChild does the forking and waiting; RunChildWithReply adds a pipe around it, and RunInChild
 * calls it twice to take an idle child's memory off the figure. Status and memory use come from
 * the same wait4 call that reaps the child.
 */
#include "tests/support/bounded_child.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace testsupport {

bool ChildExit::Exited(int code) const { return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == code; }

ChildExit RunChild(const std::function<int()>& work, double maxSeconds) {
  // Output still buffered here would be copied by the fork and printed a second time when the
  // child flushes.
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
    // _exit skips the exit handlers and static destructors inherited from the parent, and with
    // them the stdio flush, which is therefore done by hand.
    std::fflush(nullptr);
    ::_exit(code);
  }
  ChildExit exit;
  if (pid < 0) return exit;
  struct rusage usage {};
  if (std::isinf(maxSeconds)) {
    while (::wait4(pid, &exit.status, 0, &usage) < 0 && errno == EINTR) {
    }
  } else {
    for (;;) {
      const pid_t done = ::wait4(pid, &exit.status, WNOHANG, &usage);
      if (done == pid) break;
      const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      // After the kill the loop goes on until wait4 has reaped the child; timedOut keeps the
      // signal from being sent twice.
      if (elapsed > maxSeconds && !exit.timedOut) {
        exit.timedOut = true;
        ::kill(pid, SIGKILL);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  exit.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  exit.peakKiB = usage.ru_maxrss;  // Linux counts kilobytes
  return exit;
}

ChildExit RunChildWithReply(const std::function<std::string()>& work, std::string& reply, double maxSeconds) {
  reply.clear();
  int fds[2];
  if (::pipe(fds) != 0) return {};
  // The reply waits in the pipe until the child has ended: it is no larger
  // than one write the pipe takes whole.
  const ChildExit exit = RunChild(
      [&] {
        ::close(fds[0]);
        const std::string bytes = work();
        // A larger reply could fill the pipe and block the child for good, since the parent reads
        // only after the child has ended.
        if (bytes.size() > PIPE_BUF) return 4;
        return ::write(fds[1], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) ? 0 : 1;
      },
      maxSeconds);
  ::close(fds[1]);
  // Reading reaches its end only once no write end is open, so the parent has closed its own copy
  // first.
  char buffer[PIPE_BUF];
  ssize_t n = 0;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) reply.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  return exit;
}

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
  const ChildExit idle = RunChild([] { return 0; }, 10.0);
  const ChildExit run = RunChild(work, maxSeconds);
  ChildCost cost;
  cost.timedOut = run.timedOut;
  cost.seconds = run.seconds;
  // Peaks vary a little between runs, so a run below the idle child counts as 0, not as a negative
  // cost.
  cost.peakExtraKiB = run.peakKiB > idle.peakKiB ? run.peakKiB - idle.peakKiB : 0;
  if (WIFEXITED(run.status)) {
    cost.exitCode = WEXITSTATUS(run.status);
    cost.finished = cost.exitCode == 0 && !run.timedOut;
  } else if (WIFSIGNALED(run.status)) {
    cost.signal = WTERMSIG(run.status);
  }
  return cost;
}

}  // namespace testsupport
