#include "analysis/PartialHeating.h"

#include <algorithm>
#include <cmath>

namespace tsc {
namespace {

TPartialHeatingRow Row(const TSeriesCurve& c, TInitialRiseOptions o) {
  TPartialHeatingRow row;
  row.label = c.label;
  row.stopT = *c.stopT;
  try {
    CheckCurve(c.points, 5);
    const std::vector<std::size_t> maxima = ProminentMaxima(c.points);
    if (maxima.empty()) throw EAnalysisError("the curve has no peak");
    o.peakNear = c.points[maxima.front()].T;
    const TInitialRiseResult ir = InitialRise(c.points, o);
    row.Tm = ir.peak.T;
    row.E = ir.E;
    row.EStandardError = ir.EStandardError;
    row.notices = ir.notices;
  } catch (const EAnalysisError& e) {
    row.notices.push_back({"partial_heating_row_left_out", c.label + " has no figures: " + e.what() + "."});
  }
  return row;
}

TPartialHeatingSegment Segment(const std::vector<TPartialHeatingRow>& rows, std::size_t first, std::size_t last,
                               bool plateau) {
  TPartialHeatingSegment s;
  s.plateau = plateau;
  s.first = first;
  s.last = last;
  s.stopLow = rows[first].stopT;
  s.stopHigh = rows[last].stopT;
  s.TmLow = s.TmHigh = *rows[first].Tm;
  double sumT = 0, sumE = 0;
  std::size_t countE = 0;
  for (std::size_t i = first; i <= last; ++i) {
    s.TmLow = std::min(s.TmLow, *rows[i].Tm);
    s.TmHigh = std::max(s.TmHigh, *rows[i].Tm);
    sumT += *rows[i].Tm;
    if (!rows[i].E) continue;
    s.ELow = std::min(s.ELow.value_or(*rows[i].E), *rows[i].E);
    s.EHigh = std::max(s.EHigh.value_or(*rows[i].E), *rows[i].E);
    sumE += *rows[i].E;
    ++countE;
  }
  s.TmMean = sumT / static_cast<double>(last - first + 1);
  if (countE > 0) s.EMean = sumE / static_cast<double>(countE);
  return s;
}

// Splits the rows with a Tm (indices `with`) into plateaus and sloped parts by the rule above.
std::vector<TPartialHeatingSegment> Segments(const std::vector<TPartialHeatingRow>& rows,
                                             const std::vector<std::size_t>& with) {
  std::vector<TPartialHeatingSegment> segments;
  const std::size_t n = with.size();
  if (n == 0) return segments;
  std::vector<bool> flat(n > 0 ? n - 1 : 0);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const TPartialHeatingRow &a = rows[with[i]], &b = rows[with[i + 1]];
    flat[i] = std::abs(*b.Tm - *a.Tm) < kPlateauSlope * (b.stopT - a.stopT);
  }
  std::size_t start = 0;  // first row of the current sloped part
  for (std::size_t i = 0; i + 1 < n;) {
    std::size_t j = i;
    while (j + 1 < n && flat[j]) ++j;  // flat steps i..j-1
    if (j - i >= 2) {
      if (i > start) segments.push_back(Segment(rows, with[start], with[i - 1], false));
      segments.push_back(Segment(rows, with[i], with[j], true));
      start = j + 1;
      i = j + 1;
    } else {
      i = std::max(i + 1, j);
    }
  }
  if (start < n) segments.push_back(Segment(rows, with[start], with[n - 1], false));
  return segments;
}

}  // namespace

TPartialHeatingResult PartialHeating(std::span<const TSeriesCurve> series, const TInitialRiseOptions& options) {
  TPartialHeatingResult r;
  std::vector<const TSeriesCurve*> curves;
  for (const TSeriesCurve& c : series) {
    if (c.stopT) {
      curves.push_back(&c);
    } else {
      r.notices.push_back({"partial_heating_no_stop", c.label + " has no stop temperature and is left out."});
    }
  }
  std::stable_sort(curves.begin(), curves.end(), [](auto* a, auto* b) { return *a->stopT < *b->stopT; });
  std::vector<std::size_t> with;
  for (const TSeriesCurve* c : curves) {
    r.rows.push_back(Row(*c, options));
    if (r.rows.back().Tm) {
      with.push_back(r.rows.size() - 1);
    } else {
      r.notices.push_back(r.rows.back().notices.back());
    }
  }
  r.segments = Segments(r.rows, with);
  return r;
}

}  // namespace tsc
