// Work shared among threads: each thread runs the same function, which takes its items from a
// shared counter until none are left, so any number of threads gives the same result.
#pragma once

#include <algorithm>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace tsc {

// The threads worth starting for `items` items when each thread should have at least `perThread`:
// at most the processor's cores and `limit` (0: no limit of its own), at least one.
inline std::size_t ThreadsFor(std::size_t items, std::size_t perThread = 1, std::size_t limit = 0) {
  std::size_t threads = std::max(1u, std::thread::hardware_concurrency());
  if (limit != 0) threads = std::min(threads, limit);
  return std::max<std::size_t>(1, std::min(threads, items / std::max<std::size_t>(perThread, 1)));
}

// Runs work() on this thread and on threads - 1 more, and returns when every run has returned.
// A thread that cannot be started leaves its share to the others.
template <class F>
void RunOnThreads(std::size_t threads, const F& work) {
  std::vector<std::jthread> pool;
  for (std::size_t t = 1; t < threads; ++t) {
    try {
      pool.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    }
  }
  work();
}

}  // namespace tsc
