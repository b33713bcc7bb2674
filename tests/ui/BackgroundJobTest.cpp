// The worker-thread mechanism on its own, waited for on the calling thread and from the window's
// event loop: order, the thread each side runs on, how a job's error and a handler's error end the
// run, and a job that waits for its report to be handled. No timing: each side waits only for the
// other.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <exception>
#include <memory>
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

// A job that posts with PostAndWait goes on only once its event was handled.
TEST(BackgroundJob, PostAndWaitWaitsForTheHandler) {
  std::atomic<int> posted{0};
  std::vector<int> seenPosted;
  RunInBackground<int>(
      [&](TChannel& channel) {
        for (int i = 0; i < 50; ++i) {
          ++posted;
          channel.PostAndWait(i);
        }
      },
      [&](int& event) { seenPosted.push_back(posted.load() - event); });
  EXPECT_EQ(seenPosted, std::vector<int>(50, 1));
}

// The same job waited for from the window's event loop.
class EventLoopJob : public ::testing::Test {
 protected:
  // Runs job until `finished`; the error it was called with.
  std::exception_ptr Run(std::function<void(TChannel&)> job, std::function<void(int&)> handle) {
    bool called = false;
    std::exception_ptr error;
    running = std::make_unique<TBackgroundJob<int>>(std::move(job), std::move(handle), nullptr,
                                                    [&](std::exception_ptr e) {
                                                      EXPECT_FALSE(called);
                                                      EXPECT_FALSE(running->Running());
                                                      called = true;
                                                      error = e;
                                                    });
    while (!called) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return error;
  }
  std::unique_ptr<TBackgroundJob<int>> running;
};

TEST_F(EventLoopJob, EventsArriveInOrderOnTheWindowThreadThenTheEnd) {
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<int> handled;
  bool allOnCaller = true;
  const std::exception_ptr error = Run(
      [&](TChannel& channel) {
        for (int i = 0; i < kManyEvents; ++i) channel.Post(i);
      },
      [&](int& event) {
        allOnCaller = allOnCaller && std::this_thread::get_id() == caller;
        handled.push_back(event);
      });
  EXPECT_FALSE(error);
  EXPECT_TRUE(allOnCaller);
  ASSERT_EQ(handled.size(), static_cast<std::size_t>(kManyEvents));
  for (int i = 0; i < kManyEvents; ++i) ASSERT_EQ(handled[static_cast<std::size_t>(i)], i);
}

TEST_F(EventLoopJob, AJobErrorEndsItAfterItsEvents) {
  int handled = 0;
  const std::exception_ptr error = Run(
      [&](TChannel& channel) {
        for (int i = 0; i < 5; ++i) channel.PostAndWait(i);
        throw std::runtime_error("job failed");
      },
      [&](int&) { ++handled; });
  EXPECT_EQ(handled, 5);
  EXPECT_THROW(std::rethrow_exception(error), std::runtime_error);
}

// A cancel in a handler stops a job waiting for its report and one waiting for room alike.
TEST_F(EventLoopJob, AHandlerErrorStopsTheJob) {
  for (const bool wait : {true, false}) {
    std::vector<int> handled;
    bool jobWentOn = false;
    const std::exception_ptr error = Run(
        [&](TChannel& channel) {
          for (int i = 0; i < 100 * kManyEvents; ++i) wait ? channel.PostAndWait(i) : channel.Post(i);
          jobWentOn = true;
        },
        [&](int& event) {
          handled.push_back(event);
          if (event == 3) throw std::logic_error("cancel");
        });
    EXPECT_FALSE(jobWentOn) << wait;
    EXPECT_THROW(std::rethrow_exception(error), std::logic_error) << wait;
    EXPECT_EQ(handled, (std::vector<int>{0, 1, 2, 3})) << wait;
  }
}

// Ending the object stops a job that waits for its report, and `finished` is not called.
TEST(BackgroundJobEnds, WhileItsJobWaitsWithoutFinishing) {
  bool finished = false;
  bool stopped = false;
  {
    TBackgroundJob<int> job(
        [&](TChannel& channel) {
          try {
            channel.PostAndWait(1);
          } catch (const TJobStopped&) {
            stopped = true;
            throw;
          }
        },
        [](int&) {}, nullptr, [&](std::exception_ptr) { finished = true; });
  }
  QCoreApplication::processEvents();
  EXPECT_TRUE(stopped);
  EXPECT_FALSE(finished);
}

}  // namespace
}  // namespace tsc
