#pragma once
// Work spread over the machine's cores: one pool of threads for the whole
// process, started on first use and sized by the cores this process may run
// on (an affinity mask set by taskset counts, not the cores the machine has).

#include <cstddef>
#include <functional>

namespace common {

// The cores this process may run on: its affinity, as taskset sets it, not
// the cores the machine has; at least 1.
int UsableCores();

// The threads ParallelFor uses, the calling one included; at least 1.
int ParallelWorkers();

// Runs work(0) … work(count − 1) on the pool's threads and the calling one
// and returns when every call has returned. The calls may run in any order
// and at the same time, so each must touch only what is its own. When a call
// throws, the others still run and the first exception is rethrown here.
//
// The calls run one after another on the calling thread when there is only
// one core, when count is 1, when the pool is busy with another caller's
// work (a call from inside a work item among them: nothing waits for
// itself), and in a child process forked after the pool started (the
// child has none of the pool's threads).
void ParallelFor(std::size_t count, const std::function<void(std::size_t)>& work);

}  // namespace common
