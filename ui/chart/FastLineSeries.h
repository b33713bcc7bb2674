// A fast-line series (the chart's curve, and each named series): the points it draws, in X order.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "ui/chart/ChartAxis.h"

namespace tsc {

// Points kept in ascending X; a point whose X equals earlier ones goes after them.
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

}  // namespace tsc
