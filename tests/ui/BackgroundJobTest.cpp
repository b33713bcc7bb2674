// The worker-thread mechanism on its own: order, the thread each side runs on, how a job's error
// and a handler's error end the run. No timing: each side waits only for the other.
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "ui/BackgroundJob.h"

namespace tsc {
namespace {

using TChannel = TJobChannel<int>;
// More events than the batches allowed to wait hold, so that the job has to wait for the caller.
constexpr int kManyEvents = static_cast<int>(TChannel::kBatchEvents * (TChannel::kMaxWaitingBatches + 4) + 17);

TEST(BackgroundJob, EventsArriveInOrderOnTheCallingThread) {
  const std::thread::id caller = std::this_thread::get_id();
  std::thread::id jobThread;
  std::vector<int> handled;
  bool allOnCaller = true;
  RunInBackground<int>(
      [&](TChannel& channel) {
        jobThread = std::this_thread::get_id();
        for (int i = 0; i < kManyEvents; ++i) channel.Post(i);
      },
      [&](int& event) {
        allOnCaller = allOnCaller && std::this_thread::get_id() == caller;
        handled.push_back(event);
      });
  EXPECT_NE(jobThread, caller);
  EXPECT_TRUE(allOnCaller);
  ASSERT_EQ(handled.size(), static_cast<std::size_t>(kManyEvents));
  for (int i = 0; i < kManyEvents; ++i) ASSERT_EQ(handled[static_cast<std::size_t>(i)], i);
}

TEST(BackgroundJob, AJobErrorArrivesAfterEveryEventBeforeIt) {
  const struct {
    const char* name;
    int events;
  } cases[] = {{"no event", 0}, {"part of a batch", 5}, {"many batches", kManyEvents}};
  for (const auto& c : cases) {
    int handled = 0;
    try {
      RunInBackground<int>(
          [&](TChannel& channel) {
            for (int i = 0; i < c.events; ++i) channel.Post(i);
            throw std::runtime_error("job failed");
          },
          [&](int&) { ++handled; });
      ADD_FAILURE() << c.name << ": no error";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "job failed") << c.name;
    }
    EXPECT_EQ(handled, c.events) << c.name;
  }
}

// A handler's error (a cancel) stops the job, also one waiting for room, and nothing after it is
// handled; the job's own later error is dropped.
TEST(BackgroundJob, AHandlerErrorStopsTheJob) {
  for (const int stopAt : {0, 100, static_cast<int>(TChannel::kBatchEvents), kManyEvents - 1}) {
    std::vector<int> handled;
    bool jobSawTheStop = false;
    bool jobWentOnAfterTheStop = false;
    try {
      RunInBackground<int>(
          [&](TChannel& channel) {
            try {
              for (int i = 0; i < 100 * kManyEvents; ++i) channel.Post(i);
            } catch (const TJobStopped&) {
              jobSawTheStop = true;
              jobWentOnAfterTheStop = !channel.StopRequested();
              throw;
            }
            throw std::runtime_error("not stopped");
          },
          [&](int& event) {
            handled.push_back(event);
            if (event == stopAt) throw std::logic_error("cancel");
          });
      ADD_FAILURE() << stopAt << ": no error";
    } catch (const std::logic_error& e) {
      EXPECT_STREQ(e.what(), "cancel") << stopAt;
    }
    EXPECT_TRUE(jobSawTheStop) << stopAt;
    EXPECT_FALSE(jobWentOnAfterTheStop) << stopAt;
    ASSERT_EQ(handled.size(), static_cast<std::size_t>(stopAt) + 1) << stopAt;
    EXPECT_EQ(handled.back(), stopAt);
  }
}

}  // namespace
}  // namespace tsc
