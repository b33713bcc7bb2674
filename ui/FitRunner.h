// One fit of a measured curve off the window's thread, as the fit window runs it: the options in,
// the progress box of the dialog seam following the fit's starts while the window goes on with
// its events (its Cancel stops the fit), and the outcome out on the window's thread. The box blocks
// no window (TProgressModality::Modeless): the main window stays usable while a fit runs.
#pragma once

#include <QtGlobal>

#include <cstddef>
#include <functional>
#include <memory>
#include <span>

#include "fit/GlowFit.h"
#include "ui/BackgroundJob.h"
#include "ui/UserDialogs.h"

class QWidget;

namespace tsc {

class TFitRunner {
 public:
  // Called on the window's thread once the fit has ended and its progress box has closed, with
  // the fit's result: Fitted, or Failed with its failure (what the fit raised is a failure with
  // its text, "not enough memory" for a lack of memory), or Cancelled once the user cancelled,
  // whatever the fit did after.
  using TFinished = std::function<void(TFitResult)>;

  // `dialogs` answers with the dialog seam each time it is needed; `parent` places the progress box.
  TFitRunner(std::function<TUserDialogs&()> dialogs, QWidget* parent);
  // Stops a fit still running and waits for its end; `finished` is then not called.
  ~TFitRunner();

  // Starts fitting T, I, which stay as they are until the fit has ended, and returns at once; the
  // progress box counts `options.starts`. Does nothing while a fit runs.
  void Start(std::span<const double> T, std::span<const double> I, const TFitOptions& options, TFinished finished);
  // True from Start until `finished` has been called.
  bool Running() const { return job_ && job_->Running(); }

 private:
  struct TFitProgress {
    std::size_t done = 0, total = 0;
  };

  void Report(qint64 done);
  void End(std::exception_ptr error);

  std::function<TUserDialogs&()> dialogs_;
  QWidget* parent_;
  std::unique_ptr<TProgress> progress_;
  qint64 starts_ = 0;
  qint64 done_ = 0;  // as the box was last told
  std::shared_ptr<TFitResult> result_;  // the worker's until it has ended
  TFinished finished_;
  // Last: it ends first, so that a worker still running stops before anything it reaches goes.
  std::unique_ptr<TBackgroundJob<TFitProgress>> job_;
};

}  // namespace tsc
