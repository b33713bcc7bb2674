#include "ui/chart/FastLineSeries.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>

namespace tsc {

void TFastLineSeries::AddXY(double x, double y) {
  Place(x, y);
  if (OnChange) OnChange();
}

void TFastLineSeries::AddSortedXY(const double* xs, const double* ys, std::size_t n) {
  if (n == 0 || xs == nullptr || ys == nullptr) return;
  // A batch taken from this series' own storage would move under the merge: copy it first.
  const auto overlaps = [n](const double* p, const std::vector<double>& v) {
    const std::less<const double*> before;
    return v.capacity() != 0 && before(p, v.data() + v.capacity()) && before(v.data(), p + n);
  };
  if (overlaps(xs, x_) || overlaps(ys, x_) || overlaps(xs, y_) || overlaps(ys, y_)) {
    const std::vector<double> cx(xs, xs + n);
    const std::vector<double> cy(ys, ys + n);
    AddSortedXY(cx.data(), cy.data(), n);
    return;
  }

  Settle();
  bool ascending = !std::isnan(xs[0]);
  for (std::size_t i = 1; ascending && i < n; ++i) ascending = xs[i] >= xs[i - 1];
  if (ascending) {
    for (std::size_t i = 0; i < n; ++i) NoteY(ys[i]);
    Merge(xs, ys, n);
  } else {
    for (std::size_t i = 0; i < n; ++i) Place(xs[i], ys[i]);
    Settle();
  }
  if (OnChange) OnChange();
}

void TFastLineSeries::Clear() {
  // The storage stays: the next calculation is usually as long as the last one.
  x_.clear();
  y_.clear();
  pendingX_.clear();
  pendingY_.clear();
  ordered_ = 0;
  anyFiniteY_ = false;
  if (OnChange) OnChange();
}

std::optional<TAxisRange> TFastLineSeries::FiniteXSpan() const {
  Settle();
  const auto begin = x_.begin();
  const auto end = begin + static_cast<std::ptrdiff_t>(ordered_);
  const auto first = std::lower_bound(begin, end, -DBL_MAX);
  const auto pastLast = std::lower_bound(first, end, HUGE_VAL);
  if (first == pastLast) return std::nullopt;
  return TAxisRange{*first, *(pastLast - 1)};
}

std::optional<TAxisRange> TFastLineSeries::FiniteYSpan() const {
  if (!anyFiniteY_) return std::nullopt;
  return TAxisRange{yMin_, yMax_};
}

void TFastLineSeries::NoteY(double y) {
  if (!std::isfinite(y)) return;
  if (!anyFiniteY_) {
    yMin_ = yMax_ = y;
    anyFiniteY_ = true;
  } else {
    yMin_ = std::min(yMin_, y);
    yMax_ = std::max(yMax_, y);
  }
}

void TFastLineSeries::Place(double x, double y) {
  NoteY(y);
  if (std::isnan(x)) {
    Settle();
    x_.push_back(x);
    y_.push_back(y);
    return;
  }
  if (!pendingX_.empty()) {
    if (x >= pendingX_.back()) {
      pendingX_.push_back(x);
      pendingY_.push_back(y);
      return;
    }
    MergePending();
  }
  if (ordered_ == x_.size() && (x_.empty() || x >= x_.back())) {
    x_.push_back(x);
    y_.push_back(y);
    ++ordered_;
    return;
  }
  // Inserting now would shift every later point; an ascending run is merged in one pass instead.
  pendingX_.push_back(x);
  pendingY_.push_back(y);
}

void TFastLineSeries::MergePending() const {
  Merge(pendingX_.data(), pendingY_.data(), pendingX_.size());
  pendingX_.clear();
  pendingY_.clear();
}

void TFastLineSeries::Merge(const double* xs, const double* ys, std::size_t m) const {
  const std::size_t n = x_.size();
  x_.resize(n + m);
  y_.resize(n + m);
  // The not-a-number tail moves to the very end first.
  std::move_backward(x_.begin() + static_cast<std::ptrdiff_t>(ordered_),
                     x_.begin() + static_cast<std::ptrdiff_t>(n), x_.end());
  std::move_backward(y_.begin() + static_cast<std::ptrdiff_t>(ordered_),
                     y_.begin() + static_cast<std::ptrdiff_t>(n), y_.end());
  // From the back, in place: on equal X the new point takes the later place.
  std::size_t i = ordered_;
  std::size_t j = m;
  std::size_t k = ordered_ + m;
  while (j > 0) {
    --k;
    if (i > 0 && x_[i - 1] > xs[j - 1]) {
      --i;
      x_[k] = x_[i];
      y_[k] = y_[i];
    } else {
      --j;
      x_[k] = xs[j];
      y_[k] = ys[j];
    }
  }
  ordered_ += m;
}

}  // namespace tsc
