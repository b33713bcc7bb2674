// Long work off the window's thread: a job runs on a worker thread and sends its results as a
// stream of events; the window's thread takes them in the order they were sent, in batches, and
// does with them what touches the window (lists, chart, boxes, the progress box).
//
//   RunInBackground<TEvent>(
//       [&](TJobChannel<TEvent>& channel) { ... channel.Post(event); ... },   // worker thread
//       [&](TEvent& event) { ... });                                          // calling thread
//
// The calling thread does nothing else meanwhile: it waits for the next batch or handles one, so
// the window answers input only where a handler lets it (a progress box's Report), exactly as if
// the job ran on the calling thread. What the job raises reaches the caller after every event it
// posted before; what a handler raises (a cancel) stops the job, whose later events are dropped,
// and reaches the caller once the worker has ended. No event is handled after either.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace tsc {

// Raised inside the job by Post once the caller has stopped it; the job lets it pass.
struct TJobStopped {};

template <class Event>
class TJobChannel {
 public:
  // Events per batch, and how many batches may wait before the job waits for the caller: enough
  // that the two threads rarely wait for each other, few enough to bound what is held.
  static constexpr std::size_t kBatchEvents = 4096;
  static constexpr std::size_t kMaxWaitingBatches = 32;

  // Sends one event; raises TJobStopped once the caller has stopped the job.
  void Post(Event event) {
    batch_.push_back(std::move(event));
    if (batch_.size() >= kBatchEvents) HandOver();
  }
  // True once the caller wants the job to end (for a job that posts seldom).
  bool StopRequested() {
    std::lock_guard lock(mutex_);
    return stopped_;
  }

 private:
  template <class E>
  friend void RunInBackground(const std::function<void(TJobChannel<E>&)>& job,
                              const std::function<void(E&)>& handle);

  // Worker side: the batch so far goes to the caller; waits while too many are waiting.
  void HandOver() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return stopped_ || waiting_.size() < kMaxWaitingBatches; });
    if (stopped_) throw TJobStopped();
    waiting_.push_back(std::move(batch_));
    lock.unlock();
    changed_.notify_all();
    batch_ = {};
    batch_.reserve(kBatchEvents);
  }
  // Worker side, at the end: the last batch and how the job ended.
  void Finish(std::exception_ptr error) {
    std::unique_lock lock(mutex_);
    if (!batch_.empty() && !stopped_) waiting_.push_back(std::move(batch_));
    finished_ = true;
    error_ = std::move(error);
    lock.unlock();
    changed_.notify_all();
  }
  // Caller side: the next batch, or false once the job has ended and every batch was taken.
  bool Take(std::vector<Event>& batch) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return finished_ || !waiting_.empty(); });
    if (waiting_.empty()) return false;
    batch = std::move(waiting_.front());
    waiting_.pop_front();
    lock.unlock();
    changed_.notify_all();
    return true;
  }
  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
      waiting_.clear();
    }
    changed_.notify_all();
  }
  std::exception_ptr Error() {
    std::lock_guard lock(mutex_);
    return error_;
  }

  std::vector<Event> batch_;  // the worker's own
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<Event>> waiting_;
  bool finished_ = false;
  bool stopped_ = false;
  std::exception_ptr error_;
};

// Runs job on a worker thread and handle, on the calling thread, for each event the job posts,
// in order. Returns when the job has ended and its every event was handled; raises what the job
// raised after that, or what a handler raised (the job stopped, its other events dropped).
template <class Event>
void RunInBackground(const std::function<void(TJobChannel<Event>&)>& job, const std::function<void(Event&)>& handle) {
  // Both threads own the channel, so that neither can outlive it, whatever way each one ends.
  const auto channel = std::make_shared<TJobChannel<Event>>();
  channel->batch_.reserve(TJobChannel<Event>::kBatchEvents);
  std::thread worker([channel, &job] {
    std::exception_ptr error;
    try {
      job(*channel);
    } catch (const TJobStopped&) {
    } catch (...) {
      error = std::current_exception();
    }
    channel->Finish(error);
  });
  try {
    std::vector<Event> batch;
    while (channel->Take(batch)) {
      for (Event& event : batch) handle(event);
    }
  } catch (...) {
    channel->Stop();
    worker.join();
    throw;
  }
  worker.join();
  if (std::exception_ptr error = channel->Error()) std::rethrow_exception(error);
}

}  // namespace tsc
