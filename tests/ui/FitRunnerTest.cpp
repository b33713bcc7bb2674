// The fit run off the window's thread without a window: options in, the progress box of the dialog
// seam's fake with its Cancel, the result or the failure out on the window's thread.
#include <QCoreApplication>
#include <QProgressDialog>
#include <QWidget>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "calc/CurveWriters.h"
#include "fit/FitReport.h"
#include "fit/GlowModel.h"
#include "tests/fit/FitData.h"
#include "tests/ui/FakeDialogs.h"
#include "ui/FitRunner.h"

namespace tsc {
namespace {

using namespace Qt::Literals::StringLiterals;

class FitRunner : public ::testing::Test {
 protected:
  // Starts the fit and lets the window's events run until it has ended; the outcome, or none when
  // `finished` was never called.
  void Fit(const TMeasuredCurve& curve, const TFitOptions& options) {
    runner.Start(curve.T, curve.I, options, [this](TFitResult result) {
      EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
      EXPECT_FALSE(runner.Running());
      ++calls;
      outcome = std::move(result);
    });
    EXPECT_TRUE(runner.Running());
    while (runner.Running()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }

  FakeDialogs dialogs;
  TFitRunner runner{[this]() -> TUserDialogs& { return dialogs; }, nullptr};
  std::optional<TFitResult> outcome;
  int calls = 0;
};

TEST_F(FitRunner, FitsOffTheWindowThreadAndTellsTheProgressBox) {
  const TMeasuredCurve curve = test::ReferenceCurve("four_peaks");
  Fit(curve, TFitOptions{});
  ASSERT_EQ(calls, 1);
  ASSERT_EQ(outcome->status, TFitStatus::Fitted) << outcome->failure;
  // The same fit as on the calling thread.
  EXPECT_EQ(FitReportText(*outcome), FitReportText(FitGlowCurve(curve.T, curve.I, TFitOptions{})));
  ASSERT_EQ(dialogs.progresses.size(), 1u);
  const FakeDialogs::Progress& progress = dialogs.progresses[0];
  EXPECT_EQ(progress.caption, u"当てはめています…"_s);
  EXPECT_EQ(progress.total, 12);
  EXPECT_EQ(progress.cancel, TProgressCancel::Allowed);
  EXPECT_EQ(progress.modality, TProgressModality::Modeless);
  ASSERT_FALSE(progress.reports.empty());
  EXPECT_TRUE(std::set<qint64>(progress.reports.begin(), progress.reports.end()).count(12));
  for (const qint64 done : progress.reports) EXPECT_TRUE(done >= 0 && done <= 12) << done;
}

// The box a fit's progress asks for blocks neither the main window nor the fit window (a child
// window of it): Qt's window modality would block the main window as well, as the application-wide
// box of the main window's own work does. The box shows once its clock has passed half a second.
TEST(FitProgressBox, BlocksNoWindow) {
  QWidget main;
  QWidget* fitWindow = new QWidget(&main, Qt::Window);
  main.show();
  fitWindow->show();
  struct TBlocked : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      count += event->type() == QEvent::WindowBlocked;
      return false;
    }
  } mainBlocked, fitBlocked;
  main.installEventFilter(&mainBlocked);
  fitWindow->installEventFilter(&fitBlocked);
  qint64 now = 0;
  TQtUserDialogs dialogs([&now] { return now; });
  const struct {
    TProgressModality modality;
    int blocked;  // WindowBlocked events of each window
  } cases[] = {{TProgressModality::Modeless, 0}, {TProgressModality::Application, 1}};
  for (const auto& c : cases) {
    mainBlocked.count = fitBlocked.count = 0;
    now = 0;
    const std::unique_ptr<TProgress> progress =
        dialogs.StartProgress(fitWindow, u"当てはめています…"_s, 12, TProgressCancel::Allowed, c.modality);
    now = TQtUserDialogs::kProgressAfterMs;
    EXPECT_TRUE(progress->Report(1));
    QProgressDialog* box = fitWindow->findChild<QProgressDialog*>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    QCoreApplication::processEvents();
    EXPECT_EQ(mainBlocked.count, c.blocked);
    EXPECT_EQ(fitBlocked.count, c.blocked);
  }
}

// Each start waits at its end until the box was told, so a Cancel there is the last report.
TEST_F(FitRunner, CancelAtAChosenReportEndsItCancelled) {
  const TMeasuredCurve curve = test::ReferenceCurve("four_peaks");
  for (const std::size_t at : {1u, 2u, 4u}) {
    SCOPED_TRACE("cancel at report " + std::to_string(at));
    dialogs.cancelAtReport = at;
    calls = 0;
    Fit(curve, TFitOptions{});
    ASSERT_EQ(calls, 1);
    EXPECT_EQ(outcome->status, TFitStatus::Cancelled);
    EXPECT_EQ(dialogs.progresses.back().reports.size(), at);
  }
}

// Ten points of one peak cannot determine four peaks' twelve parameters.
TEST_F(FitRunner, AFailedFitComesOutWithItsReason) {
  TMeasuredCurve curve;
  for (int i = 0; i < 10; ++i) {
    curve.T.push_back(340 + 4 * i);
    curve.I.push_back(PeakIntensity(TKinetics::FirstOrder, {1, 1, 360}, curve.T.back()));
  }
  TFitOptions options;
  options.peakCount = 4;
  Fit(curve, options);
  ASSERT_EQ(calls, 1);
  EXPECT_EQ(outcome->status, TFitStatus::Failed);
  EXPECT_EQ(outcome->failure, "10 points cannot determine 12 parameters");
  EXPECT_TRUE(dialogs.boxes.empty());
}

// A runner that ends while its fit runs stops it and waits for it, and tells nobody.
TEST(FitRunnerEnds, WhileItsFitRunsStopsItSilently) {
  FakeDialogs dialogs;
  const TMeasuredCurve curve = test::ReferenceCurve("nine_peaks");
  int calls = 0;
  {
    TFitRunner runner([&]() -> TUserDialogs& { return dialogs; }, nullptr);
    runner.Start(curve.T, curve.I, TFitOptions{}, [&](TFitResult) { ++calls; });
    EXPECT_TRUE(runner.Running());
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(dialogs.boxes.empty());
}

}  // namespace
}  // namespace tsc
