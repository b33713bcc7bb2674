#include "calc/PeakAnalysis.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "calc/LineFit.h"
#include "calc/ResultText.h"

namespace tsc {

namespace {

bool PositiveFinite(double x) { return x > 0 && std::isfinite(x); }

// Plain words need numbers a person reads; 9 significant digits keep the analytic Tm exact to well
// below a millikelvin.
std::string Readable(double x) {
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::general, 9).ptr;
  return std::string(buffer, end);
}

// The vertex of the parabola through (x0,y0), (x1,y1), (x2,y2), x0 < x1 < x2, in coordinates
// relative to x1 so that the grid's large temperatures do not eat the digits.
std::optional<TCurvePoint> ParabolaVertex(double x0, double y0, double x1, double y1, double x2, double y2) {
  const double a = x0 - x1;
  const double b = x2 - x1;
  const double da = y0 - y1;
  const double db = y2 - y1;
  // y - y1 = c1 u + c2 u², u = x - x1
  const double denominator = a * b * (a - b);
  if (denominator == 0) return std::nullopt;
  const double c2 = (da * b - db * a) / denominator;
  const double c1 = (db * a * a - da * b * b) / denominator;
  if (!(c2 < 0)) return std::nullopt;  // no maximum
  const double u = -c1 / (2 * c2);
  if (!std::isfinite(u)) return std::nullopt;
  return TCurvePoint{x1 + u, y1 + c1 * u / 2};
}

// Linear interpolation of the temperature where I reaches level between two points.
double Crossing(const TCurvePoint& a, const TCurvePoint& b, double level) {
  if (a.I == b.I) return a.T;
  return a.T + (level - a.I) * (b.T - a.T) / (b.I - a.I);
}

// (νt/β) Σ at the last point: the exponent of the traps still filled, exp(−(νt/β) Σ). At a point
// whose value is an ordinary positive number it follows from I = exp(−E/(k T)) · exp(−(νt/β) Σ); from
// the last such point on (where the values have run down to 0) Σ is summed again as the computation
// sums it, so a second pass over the exponentials is made only over that tail, and only until the
// fraction is too small for any double. Read from I the exponent carries an absolute error of a few
// ulps of E/(k T); below kSumAgainBelow that is too much of it, and Σ is summed again from the start,
// term for term as the computation sums it.
double EscapeExponent(std::span<const TCurvePoint> points, const TTscParameters& p) {
  const double ej = p.Et * kElementaryCharge;
  const double exponent = -ej / kBoltzmann;
  const auto f = [&](double t) {
    bool overflowed;
    return RangeExp(exponent / t, overflowed);
  };
  const double panelFactor = p.Interval * 0.5;
  const double escape = p.Nut / p.Beta;
  // Beyond this exponent the fraction is 0 as a double; with escape > 0 it only grows.
  constexpr double kNoDoubleLeft = 746;
  constexpr double kSumAgainBelow = 1e-3;
  const auto sumFrom = [&](std::size_t from, double start) {
    double sum = 0;
    if (from + 1 >= points.size()) return start;
    double left = f(points[from].T);
    for (std::size_t i = from + 1; i < points.size(); ++i) {
      const double right = f(points[i].T);
      sum = (right + left) * panelFactor + sum;
      left = right;
      if (escape > 0 && start + escape * sum > kNoDoubleLeft) return start + escape * sum;
    }
    return start + escape * sum;
  };
  std::size_t from = points.size();
  while (from > 0 && !(std::isnormal(points[from - 1].I) && points[from - 1].I > 0)) --from;
  if (from == 0) return sumFrom(0, 0);
  --from;
  const double own = -ej / (kBoltzmann * points[from].T);
  const double read = own - std::log(points[from].I);
  if (std::fabs(read) < kSumAgainBelow) return sumFrom(0, 0);
  return sumFrom(from, read);
}

// The trapezoid integral of I over T, in four independent sums so that the additions overlap.
double Area(std::span<const TCurvePoint> points) {
  double s[4] = {0, 0, 0, 0};
  const auto panel = [&](std::size_t i) { return (points[i].I + points[i - 1].I) * (points[i].T - points[i - 1].T); };
  std::size_t i = 1;
  for (; i + 3 < points.size(); i += 4) {
    s[0] += panel(i);
    s[1] += panel(i + 1);
    s[2] += panel(i + 2);
    s[3] += panel(i + 3);
  }
  for (; i < points.size(); ++i) s[0] += panel(i);
  return 0.5 * ((s[0] + s[1]) + (s[2] + s[3]));
}

// The trapezoid integral of I over T on every other point (panels of 2h; an even number of points
// ends with one panel of h, so that both integrals span the same range); with Area it estimates the
// trapezoids' own error, (A_h − A_2h)/3.
double AreaOfEveryOther(std::span<const TCurvePoint> points) {
  const auto panel = [&](std::size_t i, std::size_t j) { return (points[i].I + points[j].I) * (points[i].T - points[j].T); };
  double sum = 0;
  std::size_t i = 2;
  for (; i < points.size(); i += 2) sum += panel(i, i - 2);
  if (i == points.size()) sum += panel(i - 1, i - 2);
  return 0.5 * sum;
}

}  // namespace

std::optional<double> AnalyticPeakTemperature(const TTscParameters& p) {
  // With u = E/(k Tm) the condition reads u² e^u = (νt/β) E/k, i.e. u + 2 ln u = L. The left side
  // rises and is concave, so Newton's method started below the root climbs to it monotonically.
  const double ej = p.Et * kElementaryCharge;
  const double escape = p.Nut / p.Beta;
  if (!PositiveFinite(ej) || !PositiveFinite(escape)) return std::nullopt;
  const double level = std::log(escape) + std::log(ej) - std::log(kBoltzmann);
  double u = level > 1 ? level - 2 * std::log(level) : std::exp((level - 1) / 2);
  if (!PositiveFinite(u)) return std::nullopt;
  for (int i = 0; i < 200; ++i) {
    const double next = u - (u + 2 * std::log(u) - level) / (1 + 2 / u);
    if (!(next > u)) break;
    u = next;
  }
  const double tm = (ej / kBoltzmann) / u;
  if (!PositiveFinite(tm)) return std::nullopt;
  return tm;
}

TPeakShape PeakShape(double tm, double t1, double t2) {
  TPeakShape s{};
  s.omega = t2 - t1;
  s.tau = tm - t1;
  s.delta = t2 - tm;
  s.mu = s.delta / s.omega;
  const double kt2 = kBoltzmann * tm * tm;
  const double kt = 2 * kBoltzmann * tm;
  const double m = s.mu - 0.42;
  s.Etau = ((1.51 + 3.0 * m) * kt2 / s.tau - (1.58 + 4.2 * m) * kt) / kElementaryCharge;
  s.Edelta = ((0.976 + 7.3 * m) * kt2 / s.delta) / kElementaryCharge;
  s.Eomega = ((2.52 + 10.2 * m) * kt2 / s.omega - kt) / kElementaryCharge;
  s.EtauFirstOrder = (1.51 * kt2 / s.tau - 1.58 * kt) / kElementaryCharge;
  s.EdeltaFirstOrder = (0.976 * kt2 / s.delta) / kElementaryCharge;
  s.EomegaFirstOrder = (2.52 * kt2 / s.omega - kt) / kElementaryCharge;
  return s;
}

namespace {

// A vertex the grid does not stand behind: outside its neighbours' temperatures, below the largest
// value, or so high that half of it lies above every grid value and the half-maximum points would be
// extrapolated.
bool Unresolved(const TCurvePoint& vertex, const TCurvePoint& a, const TCurvePoint& b, const TCurvePoint& c) {
  return !(vertex.T >= a.T && vertex.T <= c.T && vertex.I >= b.I && vertex.I < 2 * b.I);
}

// ω of a first-order peak at tm, from Chen's ω formula turned round.
double FirstOrderWidth(const TTscParameters& p, double tm) {
  return 2.52 * kBoltzmann * tm * tm / (p.Et * kElementaryCharge + 2 * kBoltzmann * tm);
}

// The warnings that compare what was measured with what first-order kinetics says it must be.
void CheckAgainstTheModel(TPeakReport& r, std::span<const TCurvePoint> points, const TTscParameters& p) {
  const double escape = p.Nut / p.Beta;
  if (r.refined && r.analyticTm && r.tmTolerance) {
    const double distance = std::fabs(r.refined->T - *r.analyticTm);
    if (distance > *r.tmTolerance) {
      r.warnings.push_back("The refined Tm (" + Readable(r.refined->T) + " K) lies " + Readable(distance) +
                           " K from the analytic Tm (" + Readable(*r.analyticTm) +
                           " K), more than the grid explains (about " + Readable(*r.tmTolerance) +
                           " K): the curve does not follow first-order kinetics there.");
    }
  }
  if (!(escape > 0) || !std::isfinite(escape) || points.size() < 2) return;
  const double difference = std::fabs(r.releasedByArea - r.releasedFraction);
  // The trapezoids of the area, by their own estimate (A_h − A_2h)/3, and those of Σ, whose steps
  // in exp(−(νt/β) Σ) leave the two apart by about 0.45 (h/ω)² on a resolved first-order peak.
  double gridError = std::fabs(r.releasedByArea - escape * AreaOfEveryOther(points)) / 3;
  if (r.analyticTm) gridError += std::pow(p.Interval / FirstOrderWidth(p, *r.analyticTm), 2);
  // Beyond kAreaCheckTolerance the two always disagree in a way a reader must hear of; below it only
  // when the grid's trapezoids cannot account for the difference.
  const bool explained = difference <= 10 * gridError + 1e-9;
  if (difference > kAreaCheckTolerance || !explained) {
    r.warnings.push_back("The area check (nu_t/beta) * integral of I dT = " + Readable(r.releasedByArea) +
                         " disagrees with 1 - traps still filled = " + Readable(r.releasedFraction) + " by " +
                         Readable(difference) +
                         (explained ? ": the grid is too coarse for the integral of the peak (its trapezoids "
                                      "account for about " + Readable(gridError) +
                                      "); a smaller Interval brings them together."
                                    : ", more than the grid's trapezoids explain (about " + Readable(gridError) +
                                          "): the curve does not hold the traps it releases."));
  }
}

// The warnings on u = E/(k Tm), where Chen's coefficients hold for a first-order peak.
void CheckPeakShapeRange(TPeakReport& r) {
  if (!r.shape || !r.u) return;
  const std::string u = "u = E/(k Tm) = " + Readable(*r.u);
  if (*r.u < kGeneralOrderMinU || *r.u > kGeneralOrderMaxU) {
    r.warnings.push_back(u + " lies outside " + Readable(kGeneralOrderMinU) + " to " + Readable(kGeneralOrderMaxU) +
                         ", where Chen's mu_g-dependent (general-order) energies hold to 5 % for a first-order "
                         "peak: mu_g drifts with u, not with the kinetic order, so read the first-order energies.");
  }
  if (*r.u < kFirstOrderMinU || *r.u > kFirstOrderMaxU) {
    r.warnings.push_back(u + " lies outside " + Readable(kFirstOrderMinU) + " to " + Readable(kFirstOrderMaxU) +
                         ", where the first-order energies hold to " + Readable(kFirstOrderAccuracy * 100) +
                         " % (E_delta the longest, to 1.3 % from u = 8 to 100): read them as rough.");
  }
}

}  // namespace

namespace {

// The text that closes a warning about the peak's position: where the analytic Tm lies, if anywhere.
std::string AnalyticText(const TPeakReport& r) {
  return r.analyticTm ? "the analytic Tm is " + Readable(*r.analyticTm) + " K" : "there is no analytic Tm";
}

const std::string kShapeLeftOut = ", so omega, tau, delta, mu_g and the peak-shape energies are left out.";

// The point the peak box shows (the last one that reaches the running maximum), the released
// fractions, and whether the curve has a peak to measure at all.
struct TGridTop {
  std::size_t index = 0;
  bool flat = true;
};

TGridTop FindGridTop(std::span<const TCurvePoint> points) {
  TGridTop top;
  double largest = points[0].I;
  for (std::size_t i = 1; i < points.size(); ++i) {
    if (points[i].I != points[0].I) top.flat = false;
    if (points[i].I >= largest) {
      largest = points[i].I;
      top.index = i;
    }
  }
  return top;
}

void MeasureReleasedCharge(TPeakReport& r, std::span<const TCurvePoint> points, double escape, const TTscParameters& p) {
  const double exponent = EscapeExponent(points, p);
  r.filledFraction = std::exp(-exponent);
  r.releasedFraction = -std::expm1(-exponent);
  r.releasedByArea = escape * Area(points);
}

// False where the curve cannot have a peak: a single point or every point alike.
bool HasShape(TPeakReport& r, std::span<const TCurvePoint> points, const TGridTop& top) {
  if (points.size() == 1) {
    r.warnings.push_back("The curve has a single point (T = " + Readable(points[0].T) +
                         " K): a peak needs points on both sides of its maximum, so nothing is measured; " +
                         AnalyticText(r) + ".");
    return false;
  }
  if (top.flat) {
    r.flat = true;
    r.warnings.push_back("Every point has the same value (" + Readable(points[0].I) +
                         "): the curve is flat and has no peak; " + AnalyticText(r) + ".");
    return false;
  }
  return true;
}

// Whether the grid maximum lies at an end of the range; false where it is not a positive number.
bool PlaceTheMaximum(TPeakReport& r, std::span<const TCurvePoint> points, std::size_t top, bool physical) {
  r.maximumAtLast = top == points.size() - 1;
  r.maximumAtFirst = top == 0;
  // Without traps that empty the curve has no peak to lie anywhere: an earlier warning says why.
  if (physical && r.maximumAtLast) {
    r.warnings.push_back("The largest value is at the last grid point (" + Readable(r.gridMaximum.T) +
                         " K): the peak lies above the range; " + AnalyticText(r) + ".");
  } else if (physical && r.maximumAtFirst) {
    r.warnings.push_back("The largest value is at the first grid point (" + Readable(r.gridMaximum.T) +
                         " K): the peak lies below the range; " + AnalyticText(r) + ".");
  }
  if (!(r.gridMaximum.I > 0) || !std::isfinite(r.gridMaximum.I)) {
    r.warnings.push_back("The largest value is " + Readable(r.gridMaximum.I) + ", so the curve has no peak to measure.");
    return false;
  }
  return true;
}

// Tm and Im from the parabola through ln I at the grid maximum and its neighbours, where the grid
// resolves the peak.
void RefineTheTop(TPeakReport& r, std::span<const TCurvePoint> points, std::size_t top) {
  if (top == 0 || top + 1 >= points.size()) return;
  const TCurvePoint& a = points[top - 1];
  const TCurvePoint& b = points[top];
  const TCurvePoint& c = points[top + 1];
  if (!(a.I > 0 && c.I > 0)) return;
  const auto v = ParabolaVertex(a.T, std::log(a.I), b.T, std::log(b.I), c.T, std::log(c.I));
  if (!v) return;
  const TCurvePoint vertex{v->T, std::exp(v->I)};
  if (!Unresolved(vertex, a, b, c)) {
    r.refined = vertex;
    return;
  }
  r.unresolved = true;
  r.warnings.push_back("The peak is not resolved by the grid: the parabola through ln I at the largest "
                       "value and its neighbours puts its top at " + Readable(vertex.T) + " K with Im = " +
                       Readable(vertex.I) + " (" + Readable(vertex.I / b.I) +
                       " times the largest grid value), not between those points; Tm, Im, the "
                       "half-maximum points, omega, tau, delta, mu_g and the peak-shape energies are "
                       "left out; a smaller Interval resolves it.");
}

void SayWhyNotRefined(TPeakReport& r, bool physical) {
  if (r.unresolved) return;
  r.warnings.push_back(std::string(!physical ? "Without traps that empty,"
                                   : r.maximumAtFirst || r.maximumAtLast ? "With the peak outside the range"
                                                                         : "The peak could not be refined between grid points, so") +
                       " the half-maximum points are not measured" + kShapeLeftOut);
}

// T1 and T2, where I falls to half the refined Im on either side of the top.
void FindHalfMaximumPoints(TPeakReport& r, std::span<const TCurvePoint> points, std::size_t top) {
  const double half = r.refined->I / 2;
  for (std::size_t i = top; i-- > 0;) {
    if (points[i].I <= half) {
      r.T1 = Crossing(points[i], points[i + 1], half);
      break;
    }
  }
  for (std::size_t i = top + 1; i < points.size(); ++i) {
    if (points[i].I <= half) {
      r.T2 = Crossing(points[i - 1], points[i], half);
      break;
    }
  }
  if (!r.T1) r.warnings.push_back("The current does not fall to half its maximum below the peak within the range" + kShapeLeftOut);
  if (!r.T2) r.warnings.push_back("The current does not fall to half its maximum above the peak within the range" + kShapeLeftOut);
}

// ω, τ, δ, μg and the peak-shape energies from Tm, T1 and T2.
void MeasureTheShape(TPeakReport& r, const TTscParameters& p) {
  if (!r.T1 || !r.T2) return;
  const TPeakShape shape = PeakShape(r.refined->T, *r.T1, *r.T2);
  if (!(shape.tau > 0 && shape.delta > 0)) {
    r.warnings.push_back("The half-maximum points " + Readable(*r.T1) + " K and " + Readable(*r.T2) +
                         " K do not lie on both sides of Tm: the peak is not resolved by the grid" + kShapeLeftOut);
    return;
  }
  r.shape = shape;
  r.pointsAcrossWidth = r.shape->omega / p.Interval;
  if (*r.pointsAcrossWidth < kMinPointsAcrossWidth) {
    r.warnings.push_back("Only " + Readable(*r.pointsAcrossWidth) + " grid points lie across the half width (fewer than " +
                         Readable(kMinPointsAcrossWidth) +
                         "): the peak-shape "
                         "figures are coarse; a smaller Interval makes them sharper.");
  }
}

}  // namespace

TPeakReport AnalyzePeak(std::span<const TCurvePoint> points, const TTscParameters& p) {
  TPeakReport r;
  r.analyticTm = AnalyticPeakTemperature(p);
  const double escape = p.Nut / p.Beta;
  const bool physical = escape > 0 && std::isfinite(escape);
  if (!physical) {
    r.warnings.push_back("nu_t/beta = " + Readable(escape) +
                         " is not a positive number: no trap can empty, so the curve describes no physical trap, "
                         "has no peak, and the traps still filled are not a fraction of those filled at To.");
  }
  if (points.empty()) {
    r.warnings.push_back("The curve has no points (no grid temperature lies from To to Tend); " + AnalyticText(r) + ".");
    return r;
  }
  r.hasPoints = true;
  const TGridTop top = FindGridTop(points);
  r.gridMaximum = points[top.index];
  MeasureReleasedCharge(r, points, escape, p);
  if (!HasShape(r, points, top) || !PlaceTheMaximum(r, points, top.index, physical)) return r;
  // The parabola's vertex and the trapezoid sum each move Tm by about h²/ω.
  if (r.analyticTm) r.tmTolerance = 2 * p.Interval * p.Interval / FirstOrderWidth(p, *r.analyticTm) + 1e-9 * *r.analyticTm;
  RefineTheTop(r, points, top.index);
  if (!r.refined) {
    SayWhyNotRefined(r, physical);
    CheckAgainstTheModel(r, points, p);
    return r;
  }
  FindHalfMaximumPoints(r, points, top.index);
  r.u = p.Et * kElementaryCharge / (kBoltzmann * (r.analyticTm ? *r.analyticTm : r.refined->T));
  if (!PositiveFinite(*r.u)) r.u.reset();
  MeasureTheShape(r, p);
  CheckPeakShapeRange(r);
  CheckAgainstTheModel(r, points, p);
  return r;
}

std::optional<THeatingRateFit> FitHeatingRates(std::span<const double> betas, std::span<const double> tms,
                                               double boltzmannEv) {
  const std::size_t n = betas.size();
  if (n < kMinHeatingRates || tms.size() != n || !PositiveFinite(boltzmannEv)) return std::nullopt;
  std::vector<double> x(n), y(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (!PositiveFinite(betas[i]) || !PositiveFinite(tms[i])) return std::nullopt;
    x[i] = 1 / (boltzmannEv * tms[i]);
    y[i] = std::log(tms[i] * tms[i] / betas[i]);
  }
  std::vector<double> distinct(betas.begin(), betas.end());
  std::sort(distinct.begin(), distinct.end());
  if (static_cast<std::size_t>(std::unique(distinct.begin(), distinct.end()) - distinct.begin()) < kMinHeatingRates) {
    return std::nullopt;
  }
  const std::optional<TLineFit> line = FitLine(x, y);
  if (!line) return std::nullopt;
  const double slope = line->slope;  // eV
  // ln νt = ln(slope/k) − intercept; its variance from those of slope and intercept and their
  // covariance.
  const double varSlope = line->slopeStandardError * line->slopeStandardError;
  const double varIntercept = line->interceptStandardError * line->interceptStandardError;
  THeatingRateFit fit{};
  fit.E = slope;
  fit.lnFrequency = std::log(slope / boltzmannEv) - line->intercept;
  fit.frequency = std::exp(fit.lnFrequency);
  fit.rmsResidual = line->rmsResidual;
  fit.EStandardError = line->slopeStandardError;
  fit.lnFrequencyStandardError =
      std::sqrt(std::max(0.0, varSlope / (slope * slope) + varIntercept - 2 * line->covariance / slope));
  fit.count = n;
  if (!std::isfinite(fit.E) || !std::isfinite(fit.frequency) || !(slope > 0)) return std::nullopt;
  return fit;
}

}  // namespace tsc
