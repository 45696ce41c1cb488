#pragma once
// Runs a piece of work in a child process and measures what it cost, so that
// a test can say "this 4 KB file is refused in under a second and a few MB"
// without trusting the work to stop by itself: the child is killed when its
// time runs out, and a hang or a blow-up fails the test instead of the run.
// The benchmarks measure their steps the same way, each in a child of its
// own, so that a peak of memory is that step's alone.

#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>

namespace testsupport {

struct ChildCost {
  bool finished = false;     // returned normally with exit code 0
  bool timedOut = false;     // killed when its time ran out
  int exitCode = -1;         // the child's exit code, or -1 when killed
  int signal = 0;            // the signal that ended it
  long peakExtraKiB = 0;     // peak resident memory beyond an idle child's
  double seconds = 0.0;      // wall time
  std::string Describe() const;
};

// Runs work() in a forked child; its return value is the exit code (0 for
// success). An exception escaping work() exits with 3.
ChildCost RunInChild(const std::function<int()>& work, double maxSeconds);

// Whether memory figures mean anything in this build: under AddressSanitizer
// the shadow memory swamps them.
bool MemoryIsMeasurable();

inline constexpr double kNoTimeLimit = std::numeric_limits<double>::infinity();

// How a child ended, as wait4 tells it.
struct ChildExit {
  int status = -1;          // as waitpid gives it; -1 when no child could be made
  bool timedOut = false;    // killed when its time ran out
  long peakKiB = 0;         // the child's own peak resident memory
  double seconds = 0.0;     // wall time from just before the fork to its end
  bool Exited(int code) const;
};

// Runs work() in a forked child, whose exit code it returns (3 for an
// exception that escapes it), and waits for the child: without a time limit
// by blocking in wait4, so that the waiting costs the child nothing.
// work() may also replace the child with another program (exec) to measure
// that program's whole run.
ChildExit RunChild(const std::function<int()>& work, double maxSeconds = kNoTimeLimit);

// Runs work() in a forked child that sends back the bytes it returns (at
// most a pipe's atomic write); reply receives them, empty when the child
// ended without sending them.
ChildExit RunChildWithReply(const std::function<std::string()>& work, std::string& reply,
                            double maxSeconds = kNoTimeLimit);

template <typename Result>
struct ChildReply {
  std::optional<Result> value;  // what the child returned; none when it sent nothing
  ChildExit exit;
};

// The same for a plain value, copied over byte for byte.
template <typename Result>
ChildReply<Result> RunChildFor(const std::function<Result()>& work, double maxSeconds = kNoTimeLimit) {
  static_assert(std::is_trivially_copyable_v<Result> && sizeof(Result) <= 4096);
  std::string bytes;
  ChildReply<Result> reply;
  reply.exit = RunChildWithReply(
      [&work] {
        const Result value = work();
        return std::string(reinterpret_cast<const char*>(&value), sizeof value);
      },
      bytes, maxSeconds);
  if (bytes.size() == sizeof(Result)) {
    Result value;
    std::memcpy(&value, bytes.data(), sizeof value);
    reply.value = value;
  }
  return reply;
}

}  // namespace testsupport
