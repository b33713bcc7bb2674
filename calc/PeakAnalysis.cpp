#include "calc/PeakAnalysis.h"

#include <charconv>
#include <cmath>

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

// exp(−(νt/β) Σ) at the last point. At a point whose value is an ordinary positive number it follows
// from I = exp(−E/(k T)) · exp(−(νt/β) Σ); from the last such point on (where the values have run
// down to 0) Σ is summed again as the computation sums it, so a second pass over the exponentials
// is made only over that tail, and only until the fraction is too small for any double.
double FilledFraction(std::span<const TCurvePoint> points, const TTscParameters& p) {
  const double ej = p.Et * kElementaryCharge;
  std::size_t from = points.size();
  while (from > 0 && !(std::isnormal(points[from - 1].I) && points[from - 1].I > 0)) --from;
  double logFraction = 0;
  if (from > 0) {
    --from;
    const double own = -ej / (kBoltzmann * points[from].T);
    logFraction = std::log(points[from].I) - own;
  }
  const double exponent = -ej / kBoltzmann;
  const auto f = [&](double t) {
    bool overflowed;
    return RangeExp(exponent / t, overflowed);
  };
  const double panelFactor = p.Interval * 0.5;
  const double escape = p.Nut / p.Beta;
  // Below this logarithm the fraction is 0 as a double; with escape > 0 it only falls further.
  constexpr double kNoDoubleLeft = -746;
  double sum = 0;
  if (from + 1 < points.size()) {
    double left = f(points[from].T);
    for (std::size_t i = from + 1; i < points.size(); ++i) {
      const double right = f(points[i].T);
      sum = (right + left) * panelFactor + sum;
      left = right;
      if (escape > 0 && logFraction - escape * sum < kNoDoubleLeft) return 0;
    }
  }
  return std::exp(logFraction - escape * sum);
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
  return s;
}

TPeakReport AnalyzePeak(std::span<const TCurvePoint> points, const TTscParameters& p) {
  TPeakReport r;
  r.analyticTm = AnalyticPeakTemperature(p);
  const std::string analytic =
      r.analyticTm ? "the analytic Tm is " + Readable(*r.analyticTm) + " K" : "there is no analytic Tm";
  if (points.empty()) {
    r.warnings.push_back("The curve has no points; " + analytic + ".");
    return r;
  }
  r.hasPoints = true;

  // The peak box keeps the last point that reaches the running maximum.
  std::size_t top = 0;
  double largest = points[0].I;
  for (std::size_t i = 1; i < points.size(); ++i) {
    if (points[i].I >= largest) {
      largest = points[i].I;
      top = i;
    }
  }
  r.gridMaximum = points[top];
  r.filledFraction = FilledFraction(points, p);
  r.releasedByArea = (p.Nut / p.Beta) * Area(points);

  const bool single = points.size() == 1;
  r.maximumAtLast = !single && top == points.size() - 1;
  r.maximumAtFirst = !single && top == 0;
  if (r.maximumAtLast) {
    r.warnings.push_back("The largest value is at the last grid point (" + Readable(r.gridMaximum.T) +
                         " K): the peak lies above the range; " + analytic + ".");
  } else if (r.maximumAtFirst) {
    r.warnings.push_back("The largest value is at the first grid point (" + Readable(r.gridMaximum.T) +
                         " K): the peak lies below the range; " + analytic + ".");
  }
  if (!(r.gridMaximum.I > 0) || !std::isfinite(r.gridMaximum.I)) {
    r.warnings.push_back("The largest value is " + Readable(r.gridMaximum.I) +
                         ", so the curve has no peak to measure.");
    return r;
  }

  if (top > 0 && top + 1 < points.size()) {
    const TCurvePoint& a = points[top - 1];
    const TCurvePoint& b = points[top];
    const TCurvePoint& c = points[top + 1];
    if (a.I > 0 && c.I > 0) {
      if (const auto v = ParabolaVertex(a.T, std::log(a.I), b.T, std::log(b.I), c.T, std::log(c.I))) {
        r.refined = TCurvePoint{v->T, std::exp(v->I)};
      }
    }
  }

  const std::string leftOut = ", so omega, tau, delta, mu_g and the peak-shape energies are left out.";
  if (!r.refined) {
    r.warnings.push_back(
        std::string(r.maximumAtFirst || r.maximumAtLast ? "With the peak outside the range"
                                                        : "The peak could not be refined between grid points") +
        " the half-maximum points are not measured" + leftOut);
    return r;
  }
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
  if (!r.T1) r.warnings.push_back("The current does not fall to half its maximum below the peak within the range" + leftOut);
  if (!r.T2) r.warnings.push_back("The current does not fall to half its maximum above the peak within the range" + leftOut);
  if (r.T1 && r.T2) {
    r.shape = PeakShape(r.refined->T, *r.T1, *r.T2);
    r.pointsAcrossWidth = r.shape->omega / p.Interval;
    if (*r.pointsAcrossWidth < kMinPointsAcrossWidth) {
      r.warnings.push_back("Only " + Readable(*r.pointsAcrossWidth) +
                           " grid points lie across the half width (fewer than " + Readable(kMinPointsAcrossWidth) +
                           "): the peak-shape "
                           "figures are coarse; a smaller Interval makes them sharper.");
    }
  }
  return r;
}

std::optional<THeatingRateFit> FitHeatingRates(std::span<const double> betas, std::span<const double> tms) {
  const std::size_t n = betas.size();
  if (n < kMinHeatingRates || tms.size() != n) return std::nullopt;
  std::vector<double> x(n), y(n);
  double mx = 0, my = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (!PositiveFinite(betas[i]) || !PositiveFinite(tms[i])) return std::nullopt;
    x[i] = 1 / (kBoltzmann * tms[i]);
    y[i] = std::log(tms[i] * tms[i] / betas[i]);
    mx += x[i];
    my += y[i];
  }
  mx /= static_cast<double>(n);
  my /= static_cast<double>(n);
  double sxx = 0, sxy = 0;
  for (std::size_t i = 0; i < n; ++i) {
    sxx += (x[i] - mx) * (x[i] - mx);
    sxy += (x[i] - mx) * (y[i] - my);
  }
  if (!(sxx > 0)) return std::nullopt;
  const double slope = sxy / sxx;  // J
  const double intercept = my - slope * mx;
  double squares = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double e = y[i] - (intercept + slope * x[i]);
    squares += e * e;
  }
  THeatingRateFit fit{};
  fit.E = slope / kElementaryCharge;
  fit.frequency = slope / kBoltzmann * std::exp(-intercept);
  fit.rmsResidual = std::sqrt(squares / static_cast<double>(n));
  if (!std::isfinite(fit.E) || !std::isfinite(fit.frequency)) return std::nullopt;
  return fit;
}

}  // namespace tsc
