#include "ui/CalculationFeed.h"

#include <QLineEdit>

#include "calc/Errors.h"
#include "calc/ResultText.h"
#include "ui/memo/Memo.h"
#include "ui/chart/TscChart.h"
#include "ui/UserDialogs.h"

namespace tsc {

namespace {
constexpr std::size_t kBlockPoints = std::size_t{1} << 16;
}  // namespace

TCalculationFeed::TCalculationFeed(TMemo& memo, TFastLineSeries& series, QLineEdit& peakBox,
                                   const TNumberFormat& format)
    : memo_(memo), series_(series), peakBox_(peakBox), format_(format) {
  points_.reserve(kBlockPoints);
}

TCalculationFeed::~TCalculationFeed() = default;

void TCalculationFeed::SetProgress(std::unique_ptr<TProgress> progress) { progress_ = std::move(progress); }

void TCalculationFeed::AddPoint(const TCurvePoint& point) {
  if (progress_ && received_ != 0 && received_ % kPointsPerProgressReport == 0 &&
      !progress_->Report(static_cast<qint64>(received_))) {
    throw EAbort();
  }
  points_.push_back(point);
  ++received_;
  if (points_.size() >= kBlockPoints) Flush();
}

void TCalculationFeed::SetPeak(const TCurvePoint& peak) { peak_ = peak; }

void TCalculationFeed::Flush() {
  if (!points_.empty()) {
    memo_.AppendResultLines(points_, format_.decimalSeparator);
    xs_.resize(points_.size());
    ys_.resize(points_.size());
    for (std::size_t i = 0; i < points_.size(); ++i) {
      xs_[i] = points_[i].T;
      ys_[i] = points_[i].I;
    }
    // A calculation's temperatures ascend, so its points merge into the series as one batch.
    series_.AddSortedXY(xs_.data(), ys_.data(), points_.size());
    points_.clear();
  }
  if (peak_) {
    // The separator is one byte of Latin-1, like the result lines'.
    peakBox_.setText(QString::fromLatin1(PeakText(peak_->T, peak_->I, format_)));
    peak_.reset();
  }
}

}  // namespace tsc
