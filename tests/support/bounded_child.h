#pragma once
// Runs a piece of work in a child process and measures what it cost, so that
// a test can say "this 4 KB file is refused in under a second and a few MB"
// without trusting the work to stop by itself: the child is killed when its
// time runs out, and a hang or a blow-up fails the test instead of the run.

#include <functional>
#include <string>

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

}  // namespace testsupport
