// Chart1: the plot of I against T, painted with QPainter in a 3-D look, with one fast-line series.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/ChartAxis.h"

namespace tsc {

// Series1: points kept in ascending X; a point whose X equals earlier ones goes after them.
// Holds no Qt type so that its ordering and merging are tested and measured on their own.
//
// Not-a-number X values have no place in the order: such a point goes to the end, after every
// ordered point, and later points are ordered in front of it. -inf sorts first and +inf last among
// the ordered points.
//
// Points added one at a time in ascending X in front of existing points (a second calculation over
// the same temperatures) are collected and merged in one pass when the points are next read, so a
// whole calculation costs O(count + n) and not a shift of every later point per point.
class TFastLineSeries {
 public:
  // Adds one point at its X place (appended when X is not below the last X).
  void AddXY(double x, double y);
  // Adds n points given in ascending X, merged in O(count + n); a new point goes after existing
  // points with an equal X, and new points keep their given order among themselves. A batch that
  // is not ascending (or holds a not-a-number X) ends up as n calls of AddXY would leave it.
  void AddSortedXY(const double* xs, const double* ys, std::size_t n);
  // Removes every point.
  void Clear();

  std::size_t Count() const { return x_.size() + pendingX_.size(); }
  // i < Count(), else std::out_of_range.
  double X(std::size_t i) const { Settle(); return x_.at(i); }
  double Y(std::size_t i) const { Settle(); return y_.at(i); }
  const std::vector<double>& XValues() const { Settle(); return x_; }
  const std::vector<double>& YValues() const { Settle(); return y_; }
  // Number of leading points whose X is not a not-a-number (the ascending part of XValues).
  std::size_t OrderedCount() const { Settle(); return ordered_; }

  // Smallest and largest finite X and Y; none when no value on that axis is finite.
  std::optional<TAxisRange> FiniteXSpan() const;
  std::optional<TAxisRange> FiniteYSpan() const;

  // Called after every change (the chart repaints when the window next paints). TChart sets it
  // for its own series.
  std::function<void()> OnChange;

 private:
  void Place(double x, double y);
  void NoteY(double y);
  void Settle() const {
    if (!pendingX_.empty()) MergePending();
  }
  void MergePending() const;
  void Merge(const double* xs, const double* ys, std::size_t n) const;

  // Merged lazily from const readers; the chart lives on the one user-interface thread.
  mutable std::vector<double> x_;
  mutable std::vector<double> y_;
  mutable std::size_t ordered_ = 0;
  // Ascending run of points still to be merged in front of the end.
  mutable std::vector<double> pendingX_;
  mutable std::vector<double> pendingY_;
  double yMin_ = 0;
  double yMax_ = 0;
  bool anyFiniteY_ = false;
};

// Where the parts of the chart stand, in widget pixels.
struct TChartGeometry {
  QRectF title;
  // Front face of the 3-D box: the axes run along its left and bottom edges.
  QRectF front;
  // The back wall is the front face moved right by depth and up by depth.
  double depth = 0;
  // The plane of the series, half way back: the line is clipped to it and mouse drags start in it.
  QRectF plot;
  // Empty when the legend has no row.
  QRectF legend;
  std::size_t legendRows = 0;
};

class TChart : public QWidget {
  Q_OBJECT
 public:
  explicit TChart(QWidget* parent = nullptr);
  ~TChart() override;

  TFastLineSeries& Series1() { return series_; }
  const TFastLineSeries& Series1() const { return series_; }

  // The ranges the axes show now: automatic from the points, or as a zoom or scroll left them.
  TAxisRange BottomAxisRange() const;
  TAxisRange LeftAxisRange() const;
  bool AutomaticScale() const { return automatic_; }
  // Returns the axes to automatic scaling, as a drag towards the upper left does.
  void UndoZoom();

  TChartGeometry Geometry() const;
  // The labels the axes carry at the current size and ranges.
  std::vector<TAxisLabel> BottomLabels() const;
  std::vector<TAxisLabel> LeftLabels() const;
  // Texts of the legend rows, first point first.
  std::vector<std::string> LegendTexts() const;
  // A point of the series in widget pixels (on the series plane).
  QPointF ToPixel(double x, double y) const;

  QSize sizeHint() const override;

  // A drag must move further than this in both directions to zoom or restore.
  static constexpr int kZoomThresholdPx = 16;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  struct TLayout;
  enum class TDrag { None, Zoom, Scroll };

  void SeriesChanged();
  void Invalidate();
  const TLayout& CurrentLayout() const;
  void BuildLayout(TLayout& layout) const;
  void SetView(TAxisRange x, TAxisRange y);

  void PaintPanel(QPainter& p) const;
  void PaintWalls(QPainter& p, const TLayout& l) const;
  void PaintSeries(QPainter& p, const TLayout& l) const;
  void PaintAxes(QPainter& p, const TLayout& l) const;
  void PaintLegend(QPainter& p, const TLayout& l) const;

  TFastLineSeries series_;

  // Automatic scaling, or the ranges a zoom or scroll set (kept over Clear and new points).
  bool automatic_ = true;
  TAxisRange viewX_;
  TAxisRange viewY_;

  TDrag drag_ = TDrag::None;
  QPointF dragStart_;
  QPointF dragLast_;

  bool updateQueued_ = false;
  mutable bool layoutValid_ = false;
  mutable std::unique_ptr<TLayout> layout_;
};

}  // namespace tsc
