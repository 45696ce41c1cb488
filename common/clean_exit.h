#pragma once
// Ending cleanly on SIGINT, SIGTERM and SIGHUP: a program that is stopped
// from outside removes the named temporary files of its unfinished outputs
// and then ends by the same signal, so that its parent sees why it ended and
// the folder holds only what the user had before.

#include <csignal>

namespace common {

// Installs the handler for the three signals. A signal that was ignored when
// the program started (nohup, a background job) stays ignored. Call once,
// early in main, before any thread starts.
void InstallCleanExit();

// Registers the temporary file `name` in the folder open as `folderFd`, so
// that the handler removes it. Both must stay valid until ForgetOnExit. The
// name is copied; it may have at most 255 bytes. Returns the registration,
// or -1 when there is no room (the file is then simply not removed on a
// signal). Safe to call from any thread.
int RemoveOnExit(int folderFd, const char* name) noexcept;
// Ends a registration made by RemoveOnExit; -1 is ignored.
void ForgetOnExit(int registration) noexcept;

// Holds back the three signals in the calling thread while it lives, so that
// creating a file and registering it is one step for the handler: the file
// can never exist unregistered when the signal comes.
class TerminatingSignalsHeld {
 public:
  TerminatingSignalsHeld() noexcept;
  ~TerminatingSignalsHeld();
  TerminatingSignalsHeld(const TerminatingSignalsHeld&) = delete;
  TerminatingSignalsHeld& operator=(const TerminatingSignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace common
