/*
 * Holds one flag for the whole process, set, cleared and polled through three functions. Relaxed
 * order suits a bare flag: it publishes no other data.
 */
#include "common/stop_request.h"

#include <atomic>

namespace common {
namespace {

std::atomic<bool> requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler may only touch lock-free atomics");

}  // namespace

void RequestStop() noexcept { requested.store(true, std::memory_order_relaxed); }

void ClearStopRequest() noexcept { requested.store(false, std::memory_order_relaxed); }

bool StopRequested() noexcept { return requested.load(std::memory_order_relaxed); }

}  // namespace common
