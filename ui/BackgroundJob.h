// Long work off the window's thread, the one way the window runs it: a job runs on a worker thread
// and sends its results as a stream of events; the window's thread takes them in the order they
// were sent, in batches, and does with them what touches the window (lists, chart, boxes, the
// progress box). Two ways to wait for it, over the same channel:
//
//   RunInBackground<TEvent>(
//       [&](TJobChannel<TEvent>& channel) { ... channel.Post(event); ... },   // worker thread
//       [&](TEvent& event) { ... },                                           // calling thread
//       [&] { ... });                         // calling thread, while the job tells nothing
//
// The calling thread does nothing else meanwhile: it waits for the next batch or handles one, so
// the window answers input only where a handler lets it (a progress box's Report), exactly as if
// the job ran on the calling thread.
//
//   TBackgroundJob<TEvent> job(jobFunction, handle, look, finished);
//
// returns at once; the window's thread goes on with its events and handles the job's batches as
// they arrive, then calls `finished` with how the job ended.
//
// Either way what the job raises reaches the caller after every event it posted before; what a
// handler or the look raises (a cancel) stops the job, whose later events are dropped, and reaches
// the caller once the worker has ended. No event is handled after either. A job that reports its
// progress posts with PostAndWait, so that a cancel at that report reaches it before it goes on.
#pragma once

#include <QObject>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace tsc {

// Raised inside the job by Post once the caller has stopped it; the job lets it pass.
struct TJobStopped {};

// How often the caller's look runs while the job hands nothing over (a long step between two
// reports): often enough that a progress box appears and takes its Cancel in time.
inline constexpr std::chrono::milliseconds kJobLookEvery{50};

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
  // Sends one event with those before it at once and waits until the caller has handled it; raises
  // TJobStopped once the caller has stopped the job.
  void PostAndWait(Event event) {
    batch_.push_back(std::move(event));
    const std::size_t batch = HandOver();
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stopped_ || handled_ >= batch; });
    if (stopped_) throw TJobStopped();
  }
  // True once the caller wants the job to end (for a job that posts seldom).
  bool StopRequested() const { return stopFlag_.load(); }
  // The same as a flag, for work that looks at one (the fit's cancel).
  const std::atomic<bool>& StopFlag() const { return stopFlag_; }

 private:
  template <class E>
  friend void RunInBackground(const std::function<void(TJobChannel<E>&)>& job, const std::function<void(E&)>& handle,
                              const std::function<void()>& look);
  template <class E>
  friend class TBackgroundJob;

  enum class TTake { Batch, Nothing, Ended };

  // Starts job on a worker thread that shares the channel, so that neither can outlive it.
  static std::thread Start(const std::shared_ptr<TJobChannel>& channel, std::function<void(TJobChannel&)> job) {
    channel->batch_.reserve(kBatchEvents);
    return std::thread([channel, job = std::move(job)] {
      std::exception_ptr error;
      try {
        job(*channel);
      } catch (const TJobStopped&) {
      } catch (...) {
        error = std::current_exception();
      }
      channel->Finish(error);
    });
  }

  // Worker side: the batch so far goes to the caller, as its batch number (from 1); waits while
  // too many are waiting.
  std::size_t HandOver() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return stopped_ || waiting_.size() < kMaxWaitingBatches; });
    if (stopped_) throw TJobStopped();
    waiting_.push_back(std::move(batch_));
    const std::size_t number = ++handedOver_;
    lock.unlock();
    changed_.notify_all();
    if (wake_) wake_();
    batch_ = {};
    batch_.reserve(kBatchEvents);
    return number;
  }
  // Worker side, at the end: the last batch and how the job ended.
  void Finish(std::exception_ptr error) {
    std::unique_lock lock(mutex_);
    if (!batch_.empty() && !stopped_) waiting_.push_back(std::move(batch_));
    finished_ = true;
    error_ = std::move(error);
    lock.unlock();
    changed_.notify_all();
    if (wake_) wake_();
  }
  // Caller side: the next batch, waiting for one at most `wait` (none: until one comes); Ended once
  // the job has ended and every batch was taken.
  TTake Take(std::vector<Event>& batch, std::optional<std::chrono::milliseconds> wait) {
    std::unique_lock lock(mutex_);
    const auto ready = [this] { return finished_ || !waiting_.empty(); };
    if (wait) changed_.wait_for(lock, *wait, ready);
    else changed_.wait(lock, ready);
    if (waiting_.empty()) return finished_ ? TTake::Ended : TTake::Nothing;
    batch = std::move(waiting_.front());
    waiting_.pop_front();
    return TTake::Batch;
  }
  // Caller side: the batch taken last has been handled.
  void Handled() {
    {
      std::lock_guard lock(mutex_);
      ++handled_;
    }
    changed_.notify_all();
  }
  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
      stopFlag_ = true;
      waiting_.clear();
    }
    changed_.notify_all();
  }
  std::exception_ptr Error() {
    std::lock_guard lock(mutex_);
    return error_;
  }

  std::vector<Event> batch_;  // the worker's own
  std::function<void()> wake_;  // set before the worker starts; called on the worker
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<Event>> waiting_;
  std::size_t handedOver_ = 0, handled_ = 0;
  bool finished_ = false;
  bool stopped_ = false;
  std::atomic<bool> stopFlag_{false};
  std::exception_ptr error_;
};

// Runs job on a worker thread and handle, on the calling thread, for each event the job posts,
// in order, and `look` (when given) every kJobLookEvery that passes without one. Returns when the
// job has ended and its every event was handled; raises what the job raised after that, or what
// a handler or the look raised (the job stopped, its other events dropped).
template <class Event>
void RunInBackground(const std::function<void(TJobChannel<Event>&)>& job, const std::function<void(Event&)>& handle,
                     const std::function<void()>& look = {}) {
  using TTake = typename TJobChannel<Event>::TTake;
  const auto channel = std::make_shared<TJobChannel<Event>>();
  std::thread worker = TJobChannel<Event>::Start(channel, job);
  const auto wait = look ? std::optional(kJobLookEvery) : std::nullopt;
  try {
    std::vector<Event> batch;
    for (TTake take; (take = channel->Take(batch, wait)) != TTake::Ended;) {
      if (take == TTake::Nothing) {
        look();
        continue;
      }
      for (Event& event : batch) handle(event);
      channel->Handled();
    }
  } catch (...) {
    channel->Stop();
    worker.join();
    throw;
  }
  worker.join();
  if (std::exception_ptr error = channel->Error()) std::rethrow_exception(error);
}

// Runs job on a worker thread while the calling (window's) thread goes on with its events: there,
// handle runs for each event as its batch arrives, `look` (when given) every kJobLookEvery, and
// `finished` once after the worker has ended, with what the job, a handler or the look raised
// (null when nothing). A handler or look that lets the window's events run (a progress box) may
// see those of this job arrive meanwhile: they wait until it has returned. Ending the object stops
// a job still running and waits for its worker; `finished` is then not called.
template <class Event>
class TBackgroundJob {
 public:
  TBackgroundJob(std::function<void(TJobChannel<Event>&)> job, std::function<void(Event&)> handle,
                 std::function<void()> look, std::function<void(std::exception_ptr)> finished)
      : handle_(std::move(handle)), look_(std::move(look)), finished_(std::move(finished)) {
    channel_->wake_ = [context = &context_, this] {
      QMetaObject::invokeMethod(context, [this] { TakeBatches(); }, Qt::QueuedConnection);
    };
    if (look_) {
      QObject::connect(&timer_, &QTimer::timeout, &context_, [this] { Look(); });
      timer_.start(kJobLookEvery);
    }
    worker_ = TJobChannel<Event>::Start(channel_, std::move(job));
  }
  ~TBackgroundJob() {
    channel_->Stop();
    if (worker_.joinable()) worker_.join();
  }
  TBackgroundJob(const TBackgroundJob&) = delete;
  TBackgroundJob& operator=(const TBackgroundJob&) = delete;

  // True until the worker has ended and `finished` was called.
  bool Running() const { return worker_.joinable(); }

 private:
  using TTake = typename TJobChannel<Event>::TTake;

  void TakeBatches() {
    if (busy_ || !worker_.joinable()) return;
    busy_ = true;
    TTake take = TTake::Nothing;
    std::vector<Event> batch;
    try {
      while ((take = channel_->Take(batch, std::chrono::milliseconds(0))) == TTake::Batch) {
        for (Event& event : batch) handle_(event);
        channel_->Handled();
      }
    } catch (...) {
      Stop(std::current_exception());
      // The job's end may have been told while the handler let events run.
      take = channel_->Take(batch, std::chrono::milliseconds(0));
    }
    busy_ = false;
    if (take == TTake::Ended) End();
  }
  void Look() {
    if (busy_ || error_) return;
    busy_ = true;
    try {
      look_();
    } catch (...) {
      Stop(std::current_exception());
    }
    busy_ = false;
    // What arrived while the look let events run.
    TakeBatches();
  }
  // After a handler's error the job's wake at its end is still to come.
  void Stop(std::exception_ptr error) {
    error_ = std::move(error);
    timer_.stop();
    channel_->Stop();
  }
  void End() {
    timer_.stop();
    worker_.join();
    std::exception_ptr error = error_ ? error_ : channel_->Error();
    // The last thing done here: `finished` may end this object.
    const std::function<void(std::exception_ptr)> finished = std::move(finished_);
    finished(std::move(error));
  }

  std::function<void(Event&)> handle_;
  std::function<void()> look_;
  std::function<void(std::exception_ptr)> finished_;
  const std::shared_ptr<TJobChannel<Event>> channel_ = std::make_shared<TJobChannel<Event>>();
  // Receives the worker's wakes and the look's timer on the window's thread; ends before the
  // channel, after the worker.
  QObject context_;
  QTimer timer_;
  std::thread worker_;
  bool busy_ = false;  // inside a handler or the look
  std::exception_ptr error_;
};

}  // namespace tsc
