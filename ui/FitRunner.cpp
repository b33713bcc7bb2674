#include "ui/FitRunner.h"

#include <QString>

#include <exception>
#include <new>
#include <utility>

#include "calc/Errors.h"

namespace tsc {

TFitRunner::TFitRunner(std::function<TUserDialogs&()> dialogs, QWidget* parent)
    : dialogs_(std::move(dialogs)), parent_(parent) {}

TFitRunner::~TFitRunner() = default;

void TFitRunner::Start(std::span<const double> T, std::span<const double> I, const TFitOptions& options,
                       TFinished finished) {
  if (Running()) return;
  starts_ = static_cast<qint64>(options.starts);
  done_ = 0;
  finished_ = std::move(finished);
  // The box blocks no window: the main window goes on being used while a fit runs, and the fit
  // window keeps its own controls from starting another.
  progress_ = dialogs_().StartProgress(parent_, QStringLiteral("当てはめています…"), starts_, TProgressCancel::Allowed,
                                       TProgressModality::Modeless);
  result_ = std::make_shared<TFitResult>();
  const auto fit = [T, I, options, result = result_](TJobChannel<TFitProgress>& channel) {
    TFitOptions o = options;
    o.cancel = &channel.StopFlag();
    // The fit waits at each start's end until the box has been told, so that a Cancel there
    // reaches it before its next start; once stopped, it sees the stop through its cancel.
    o.progress = [&channel](std::size_t done, std::size_t total) {
      try {
        channel.PostAndWait({done, total});
      } catch (const TJobStopped&) {
      }
    };
    *result = FitGlowCurve(T, I, o);
  };
  // The fit reports how far the whole fit is, the automatic count's trials included: the bar
  // is full at its end alone.
  const auto told = [this](TFitProgress& p) {
    Report(p.total > 0 ? static_cast<qint64>(p.done) * starts_ / static_cast<qint64>(p.total) : 0);
  };
  job_ = std::make_unique<TBackgroundJob<TFitProgress>>(
      fit, told, [this] { Report(done_); }, [this](std::exception_ptr error) { End(std::move(error)); });
}

void TFitRunner::Report(qint64 done) {
  done_ = done;
  if (!progress_->Report(done)) throw EAbort();
}

void TFitRunner::End(std::exception_ptr error) {
  TFitResult result = std::move(*result_);
  result_.reset();
  progress_.reset();
  if (error) {
    try {
      std::rethrow_exception(error);
    } catch (const EAbort&) {
      result.status = TFitStatus::Cancelled;
      result.failure = "the fit was cancelled";
      result.failureCode = "cancelled";
    } catch (const std::bad_alloc&) {
      result.status = TFitStatus::Failed;
      result.failure = "not enough memory";
      result.failureCode = "out_of_memory";
    } catch (const std::exception& e) {
      result.status = TFitStatus::Failed;
      result.failure = e.what();
      result.failureCode = "internal_error";
    }
  }
  // The last thing done here: `finished` may start the next fit.
  const TFinished finished = std::move(finished_);
  finished(std::move(result));
}

}  // namespace tsc
