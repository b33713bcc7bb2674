// Carries a calculation's events to the window in large blocks: result lines to the result list,
// points to the chart, the last peak text to the peak box. Between flushes nothing is painted, so
// what the user sees after each flush is exactly what one widget call per event would have shown.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "calc/CurvePoint.h"
#include "calc/NumberFormat.h"

class QLineEdit;

namespace tsc {

class TMemo;
class TFastLineSeries;
class TProgress;

// Points between two progress reports.
inline constexpr std::size_t kPointsPerProgressReport = 1024;

class TCalculationFeed {
 public:
  // The result lines and the peak text are written in `format`.
  TCalculationFeed(TMemo& memo, TFastLineSeries& series, QLineEdit& peakBox, const TNumberFormat& format);
  ~TCalculationFeed();

  // Reports to `progress` from now on, every kPointsPerProgressReport points, before the next point
  // is taken: a cancel (EAbort, which ends the calculation silently) thus falls between two whole
  // steps, and the peak box always shows the peak of the lines delivered.
  void SetProgress(std::unique_ptr<TProgress> progress);
  void AddPoint(const TCurvePoint& point);
  void SetPeak(const TCurvePoint& peak);
  // Hands over everything delivered so far.
  void Flush();

 private:
  TMemo& memo_;
  TFastLineSeries& series_;
  QLineEdit& peakBox_;
  TNumberFormat format_;
  std::vector<TCurvePoint> points_;
  std::vector<double> xs_;
  std::vector<double> ys_;
  std::optional<TCurvePoint> peak_;
  std::size_t received_ = 0;
  std::unique_ptr<TProgress> progress_;
};

}  // namespace tsc
