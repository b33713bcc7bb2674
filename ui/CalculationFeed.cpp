#include "ui/CalculationFeed.h"

#include <QApplication>
#include <QLineEdit>
#include <QProgressDialog>

#include "calc/Errors.h"
#include "calc/ResultText.h"
#include "ui/Memo.h"
#include "ui/TscChart.h"

namespace tsc {

namespace {
constexpr std::size_t kBlockPoints = std::size_t{1} << 16;
constexpr qint64 kProgressAfterMs = 500;
constexpr qint64 kProgressEveryMs = 100;
}  // namespace

TCalculationFeed::TCalculationFeed(TMemo& memo, TFastLineSeries& series, QLineEdit& peakBox,
                                   char separator)
    : memo_(memo), series_(series), peakBox_(peakBox), separator_(separator) {
  points_.reserve(kBlockPoints);
  clock_.start();
}

TCalculationFeed::~TCalculationFeed() { delete progress_.data(); }

void TCalculationFeed::AddPoint(const TCurvePoint& point) {
  points_.push_back(point);
  if (points_.size() >= kBlockPoints) Flush();
}

void TCalculationFeed::SetPeak(const TCurvePoint& peak) { peak_ = peak; }

void TCalculationFeed::Flush() {
  if (!points_.empty()) {
    memo_.AppendResultLines(points_, separator_);
    xs_.resize(points_.size());
    ys_.resize(points_.size());
    for (std::size_t i = 0; i < points_.size(); ++i) {
      xs_[i] = points_[i].T;
      ys_[i] = points_[i].I;
    }
    // A calculation's temperatures ascend, so its points merge into the series as one batch.
    series_.AddSortedXY(xs_.data(), ys_.data(), points_.size());
    delivered_ += points_.size();
    points_.clear();
  }
  if (peak_) {
    char line[kMaxResultLineLength];
    const std::size_t n = WriteResultLine(*peak_, separator_, line);
    peakBox_.setText(QString::fromLatin1(line, static_cast<qsizetype>(n)));
    peak_.reset();
  }
}

void TCalculationFeed::Tick(QWidget* owner, std::size_t expectedPoints) {
  if (((delivered_ + points_.size()) & 1023) != 0) return;
  const qint64 now = clock_.elapsed();
  if (now < kProgressAfterMs || now - lastUpdate_ < kProgressEveryMs) return;
  lastUpdate_ = now;
  if (!progress_) {
    progress_ = new QProgressDialog(QStringLiteral("計算しています…"), QStringLiteral("キャンセル"), 0,
                                    1000, owner);
    progress_->setWindowTitle(QStringLiteral("計算"));
    progress_->setWindowModality(Qt::ApplicationModal);
    progress_->setMinimumDuration(0);
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    progress_->show();
  }
  Flush();
  const std::size_t done = delivered_;
  const double fraction = expectedPoints > 0 ? static_cast<double>(done) / static_cast<double>(expectedPoints) : 0;
  progress_->setValue(static_cast<int>(std::min(fraction, 1.0) * 1000));
  QApplication::processEvents();
  if (progress_ && progress_->wasCanceled()) throw EAbort();
}

}  // namespace tsc
