#include "common/parallel.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>

namespace common {

namespace {

// More threads than this only wait for the memory bus in what we spread.
constexpr int kMaxThreads = 32;
// How long a thread that has finished its part looks for more before it
// sleeps.
constexpr std::chrono::microseconds kSpin{100};

// Set on the pool's threads for good, and on a caller while it takes part
// in its own work: a ParallelFor from there runs inline.
thread_local bool tInsideWork = false;

struct Job {
  const std::function<void(std::size_t)>* work = nullptr;
  std::size_t count = 0;
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> done{0};
  std::mutex errorMutex;
  std::exception_ptr error;
};

class Pool {
 public:
  // Never destroyed: its threads wait for work until the process ends, and
  // nothing at exit has to join them.
  static Pool& Get() {
    static Pool* const pool = new Pool();
    return *pool;
  }

  int Threads() const { return threads_; }

  void Run(std::size_t count, const std::function<void(std::size_t)>& work) {
    if (threads_ <= 1 || count <= 1 || tInsideWork || ::getpid() != owner_) return RunInline(count, work);
    std::unique_lock<std::mutex> caller(callerMutex_, std::try_to_lock);
    if (!caller.owns_lock()) return RunInline(count, work);

    Job job;
    job.work = &work;
    job.count = count;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      job_ = &job;
      ++generation_;
      published_.store(generation_, std::memory_order_release);
    }
    // As many threads as there are items besides the caller's first one:
    // a drawing of four tiles need not wake every core.
    const std::size_t helpers = std::min<std::size_t>(count - 1, static_cast<std::size_t>(threads_ - 1));
    if (helpers + 1 >= static_cast<std::size_t>(threads_)) {
      wake_.notify_all();
    } else {
      for (std::size_t k = 0; k < helpers; ++k) wake_.notify_one();
    }
    RunItems(job);
    {
      // The job lives on this stack: nobody may hold it when it ends.
      std::unique_lock<std::mutex> lock(mutex_);
      finished_.wait(lock, [&] { return job.done.load() == count && active_ == 0; });
      job_ = nullptr;
    }
    if (job.error) std::rethrow_exception(job.error);
  }

 private:
  Pool() : threads_(std::min(UsableCores(), kMaxThreads)), owner_(::getpid()) {
    for (int k = 1; k < threads_; ++k) std::thread([this] { Serve(); }).detach();
  }

  static void RunInline(std::size_t count, const std::function<void(std::size_t)>& work) {
    for (std::size_t i = 0; i < count; ++i) work(i);
  }

  void Serve() {
    tInsideWork = true;
    std::uint64_t seen = 0;
    for (;;) {
      Job* job = nullptr;
      // A drawing hands out work in bursts (the decode, then the drawing of
      // the same tiles): a thread that has just finished looks for the next
      // burst a little while before it sleeps, since waking it costs more.
      const auto until = std::chrono::steady_clock::now() + kSpin;
      while (published_.load(std::memory_order_acquire) == seen && std::chrono::steady_clock::now() < until) {
        std::this_thread::yield();
      }
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return generation_ != seen && job_ != nullptr; });
        seen = generation_;
        job = job_;
        ++active_;
      }
      RunItems(*job);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        --active_;
      }
      finished_.notify_all();
    }
  }

  void RunItems(Job& job) {
    const bool wasInside = tInsideWork;
    tInsideWork = true;
    for (;;) {
      const std::size_t i = job.next.fetch_add(1);
      if (i >= job.count) break;
      try {
        (*job.work)(i);
      } catch (...) {
        std::lock_guard<std::mutex> lock(job.errorMutex);
        if (!job.error) job.error = std::current_exception();
      }
      if (job.done.fetch_add(1) + 1 == job.count) {
        std::lock_guard<std::mutex> lock(mutex_);
        finished_.notify_all();
      }
    }
    tInsideWork = wasInside;
  }

  const int threads_;
  const pid_t owner_;
  std::mutex callerMutex_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  Job* job_ = nullptr;
  std::uint64_t generation_ = 0;
  std::atomic<std::uint64_t> published_{0};  // generation_, read without the lock
  int active_ = 0;
};

}  // namespace

int UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? static_cast<int>(n) : 1;
}

int ParallelWorkers() { return Pool::Get().Threads(); }

void ParallelFor(std::size_t count, const std::function<void(std::size_t)>& work) {
  if (count == 0) return;
  Pool::Get().Run(count, work);
}

}  // namespace common
