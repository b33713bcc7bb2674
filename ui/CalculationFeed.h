// Carries a calculation's events to the window in large blocks: result lines to the result list,
// points to the chart, the last peak text to the peak box. Between flushes nothing is painted, so
// what the user sees after each flush is exactly what one widget call per event would have shown.
#pragma once

#include <QElapsedTimer>
#include <QPointer>

#include <cstddef>
#include <optional>
#include <vector>

#include "calc/TscCalculator.h"

class QLineEdit;
class QProgressDialog;
class QWidget;

namespace tsc {

class TMemo;
class TFastLineSeries;

class TCalculationFeed {
 public:
  TCalculationFeed(TMemo& memo, TFastLineSeries& series, QLineEdit& peakBox, char separator);
  ~TCalculationFeed();

  void AddPoint(const TCurvePoint& point);
  void SetPeak(const TCurvePoint& peak);
  // Hands over everything delivered so far.
  void Flush();

  // Called once per point: after about half a second shows a progress box with a cancel button
  // over `owner` (modal, so no other input reaches the window) and keeps it up to date. A cancel
  // raises EAbort, which ends the calculation silently.
  void Tick(QWidget* owner, std::size_t expectedPoints);

 private:
  TMemo& memo_;
  TFastLineSeries& series_;
  QLineEdit& peakBox_;
  char separator_;
  std::vector<TCurvePoint> points_;
  std::vector<double> xs_;
  std::vector<double> ys_;
  std::optional<TCurvePoint> peak_;
  std::size_t delivered_ = 0;
  QElapsedTimer clock_;
  qint64 lastUpdate_ = 0;
  QPointer<QProgressDialog> progress_;
};

}  // namespace tsc
