#include "common/clean_exit.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace common {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t kMaxName = 255;
constexpr std::size_t kSlots = 32;

// A slot is filled only by the thread that took it (kFree -> kFilling) and
// read by the handler only once it is kReady; the handler takes it for good
// (kRemoving), since the process ends right after.
enum SlotState : int { kFree, kFilling, kReady, kRemoving };

struct Slot {
  std::atomic<int> state{kFree};
  int folderFd = -1;
  char name[kMaxName + 1] = {};
};

static_assert(std::atomic<int>::is_always_lock_free, "the handler may only touch lock-free atomics");

std::array<Slot, kSlots> slots;

sigset_t TerminatingSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : kSignals) sigaddset(&set, sig);
  return set;
}

extern "C" void OnTerminatingSignal(int sig) {
  const int savedErrno = errno;
  for (Slot& slot : slots) {
    int ready = kReady;
    if (slot.state.compare_exchange_strong(ready, kRemoving, std::memory_order_acquire)) {
      (void)::unlinkat(slot.folderFd, slot.name, 0);
    }
  }
  // Ends the process by the same signal, so the parent sees it in the exit status.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  (void)::sigaction(sig, &fallback, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  (void)::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  (void)::raise(sig);
  errno = savedErrno;
  ::_exit(128 + sig);
}

}  // namespace

void InstallCleanExit() {
  for (const int sig : kSignals) {
    struct sigaction previous {};
    if (::sigaction(sig, nullptr, &previous) != 0) continue;
    if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = OnTerminatingSignal;
    // The other two wait while the files are removed, so that the removal is never cut short.
    action.sa_mask = TerminatingSet();
    action.sa_flags = SA_RESTART;
    (void)::sigaction(sig, &action, nullptr);
  }
}

int RemoveOnExit(int folderFd, const char* name) noexcept {
  const std::size_t length = ::strnlen(name, kMaxName + 1);
  if (length > kMaxName) return -1;
  for (std::size_t i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (!slots[i].state.compare_exchange_strong(expected, kFilling, std::memory_order_acquire)) continue;
    slots[i].folderFd = folderFd;
    std::memcpy(slots[i].name, name, length + 1);
    slots[i].state.store(kReady, std::memory_order_release);
    return static_cast<int>(i);
  }
  return -1;
}

void ForgetOnExit(int registration) noexcept {
  if (registration < 0 || static_cast<std::size_t>(registration) >= kSlots) return;
  Slot& slot = slots[static_cast<std::size_t>(registration)];
  int ready = kReady;
  // Fails only when the handler has taken the slot: the process is ending.
  if (slot.state.compare_exchange_strong(ready, kFilling, std::memory_order_acquire)) {
    slot.folderFd = -1;
    slot.name[0] = '\0';
    slot.state.store(kFree, std::memory_order_release);
  }
}

TerminatingSignalsHeld::TerminatingSignalsHeld() noexcept {
  const sigset_t set = TerminatingSet();
  (void)::pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

TerminatingSignalsHeld::~TerminatingSignalsHeld() { (void)::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace common
