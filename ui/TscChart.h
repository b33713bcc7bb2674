// Chart1: the plot of I against T, painted with QPainter in a 3-D look, with one fast-line series.
#pragma once

#include <QWidget>

#include <cstddef>
#include <functional>
#include <vector>

namespace tsc {

// Series1: points kept in ascending X; a point whose X equals earlier ones goes after them.
// Holds no Qt type so that its ordering and merging are tested and measured on their own.
class TFastLineSeries {
 public:
  // Adds one point at its X place (appended when X is not below the last X).
  void AddXY(double x, double y);
  // Adds n points given in ascending X, merged in O(count + n); a new point goes after existing
  // points with an equal X, and new points keep their given order among themselves.
  void AddSortedXY(const double* xs, const double* ys, std::size_t n);
  // Removes every point.
  void Clear();

  std::size_t Count() const { return x_.size(); }
  double X(std::size_t i) const { return x_[i]; }
  double Y(std::size_t i) const { return y_[i]; }
  const std::vector<double>& XValues() const { return x_; }
  const std::vector<double>& YValues() const { return y_; }

  // Called after every change (the chart repaints when the window next paints).
  std::function<void()> OnChange;

 private:
  std::vector<double> x_;
  std::vector<double> y_;
};

class TChart : public QWidget {
  Q_OBJECT
 public:
  explicit TChart(QWidget* parent = nullptr);
  ~TChart() override;

  TFastLineSeries& Series1() { return series_; }
  const TFastLineSeries& Series1() const { return series_; }

 private:
  TFastLineSeries series_;
  // further state (axis ranges, zoom, drag) is the implementation's
};

}  // namespace tsc
