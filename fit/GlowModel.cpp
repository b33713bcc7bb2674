#include "fit/GlowModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "calc/PhysicalConstants.h"
#include "fit/ExpIntegral.h"
#include "models/PeakShapes.h"

namespace tsc {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// E/k for E in eV, with the CODATA constants.
constexpr double kEvOverK = 1 / kCodataBoltzmannEv;

// The models' peak of a kinetics beyond first order and the Kitis forms.
std::optional<models::TPeakShape> ShapeOf(TKinetics kinetics) {
  switch (kinetics) {
    case TKinetics::GeneralOrderExact: return models::TPeakShape::GeneralOrderExact;
    case TKinetics::Otor: return models::TPeakShape::Otor;
    case TKinetics::GaussianDistribution: return models::TPeakShape::Gaussian;
    case TKinetics::ExponentialDistribution: return models::TPeakShape::Exponential;
    default: return std::nullopt;
  }
}

models::TShapedPeak ShapedOf(const TGlowPeak& p) { return {p.Im, p.E, p.Tm, p.b}; }

bool Physical(TKinetics kinetics, const TGlowPeak& p, double T) {
  if (const auto shape = ShapeOf(kinetics)) return models::ValidShapedPeak(*shape, ShapedOf(p)) && std::isfinite(T) && T >= 0;
  const bool basic = std::isfinite(p.Im) && p.Im > 0 && std::isfinite(p.E) && p.E > 0 && std::isfinite(p.Tm) &&
                     p.Tm > 0 && std::isfinite(T) && T >= 0;
  if (!basic) return false;
  return kinetics != TKinetics::GeneralOrder || (p.b > 1 && p.b <= 2);
}

// e^x E1(x) from e^x E2(x) = 1 - x e^x E1(x), without a second continued fraction: for x >= 1
// the subtraction loses nothing (e^x E2(x) < 0.41 there).
double ScaledE1FromE2(double x, double s2) { return x >= 1 ? (1 - s2) / x : ScaledExpIntegral(1, x); }

// The terms of a first-order peak that depend on its parameters alone.
struct TFirstOrderPeak {
  double Im, E, Tm, xm, s2m, dS2m;
  explicit TFirstOrderPeak(const TGlowPeak& p) : Im(p.Im), E(p.E), Tm(p.Tm) {
    xm = p.E * kEvOverK / p.Tm;
    s2m = ScaledExpIntegral(2, xm);
    dS2m = s2m - ScaledE1FromE2(xm, s2m);
  }
  double At(double T, double* gradient) const {
    if (T == 0) {
      if (gradient) gradient[0] = gradient[1] = gradient[2] = 0;
      return 0;
    }
    const double x = E * kEvOverK / T;
    const double s2x = ScaledExpIntegral(2, x);
    const double released = xm * (T / Tm) * std::exp(xm - x) * s2x;
    const double I = Im * std::exp((xm - x) - released + xm * s2m);
    if (!gradient) return I;
    // Where the peak has vanished below the smallest double, so have its derivatives; computed,
    // they would be 0 times an overflowing `released`.
    if (I == 0) {
      gradient[0] = gradient[1] = gradient[2] = 0;
      return 0;
    }
    const double s1x = ScaledE1FromE2(x, s2x);
    const double dReleasedLnE = released == 0 ? 0 : released * (1 + (xm - x) + x * (s2x - s1x) / s2x);
    gradient[0] = I;
    gradient[1] = I * ((xm - x) + xm * (s2m + xm * dS2m) - dReleasedLnE) / E;
    gradient[2] = I * (-xm - xm * (s2m + xm * dS2m) + released * (2 + xm)) / Tm;
    return I;
  }
};

// First order, exact. With x = E/kT, xm = E/kTm, r = T/Tm and S2(y) = e^y E2(y):
//   ln(I/Im) = (xm - x) - xm r e^(xm-x) S2(x) + xm S2(xm)
// (the peak condition fixes s/β = (E/(kTm²)) e^xm, so (s/β) T E2(x) = xm r e^(xm-x) S2(x)).
double FirstOrderExact(const TGlowPeak& p, double T, std::span<double> gradient) {
  return TFirstOrderPeak(p).At(T, gradient.empty() ? nullptr : gradient.data());
}

// The Kitis forms with their derivatives with respect to (ln Im, E, Tm[, b]) into gradient when it
// is not null. With c = E/k, u = c (1/Tm - 1/T), r = T/Tm, Δ = 2T/c, Δm = 2Tm/c:
//   first order  ln(I/Im) = 1 + u - r² e^u (1-Δ) - Δm
//   general      ln(I/Im) = p ln b + u - p ln W,  p = b/(b-1),  W = (b-1)(1-Δ) r² e^u + 1 + (b-1)Δm
struct TKitisPeak {
  bool general;
  double Im, E, Tm, b, c, deltaM, bm1, power, lnB, zm, dTmExponent;
  TKitisPeak(TKinetics kinetics, const TGlowPeak& p)
      : general(kinetics == TKinetics::GeneralOrder), Im(p.Im), E(p.E), Tm(p.Tm), b(p.b), c(p.E * kEvOverK),
        deltaM(2 * p.Tm / c), bm1(p.b - 1), power(p.b / bm1), lnB(general ? std::log(p.b) : 0),
        zm(1 + bm1 * deltaM), dTmExponent(-c / (p.Tm * p.Tm)) {}

  // Where the peak has vanished below the smallest double its derivatives vanish too; computed, they
  // would be 0 times an overflow (a very sharp peak far from its Tm, b next to 1).
  double Vanished(double* gradient) const {
    std::fill(gradient, gradient + (general ? 4 : 3), 0.0);
    return 0;
  }

  // T > 0. Each point costs two exponentials and, for general order, one logarithm.
  double At(double T, double* gradient) const {
    const double u = c * (1 / Tm - 1 / T);
    const double r2 = (T / Tm) * (T / Tm);
    const double delta = 2 * T / c;
    const double eu = std::exp(u);
    if (!general) {
      const double g = r2 * eu;
      const double I = Im * std::exp(1 + u - g * (1 - delta) - deltaM);
      if (gradient && I == 0) return Vanished(gradient);
      if (gradient) {
        gradient[0] = I;
        gradient[1] = I * (u - g * ((1 - delta) * u + delta) + deltaM) / E;
        gradient[2] = I * (dTmExponent + (1 - delta) * g * (2 / Tm + c / (Tm * Tm)) - 2 / c);
      }
      return I;
    }
    const double g = (1 - delta) * r2 * eu;
    const double W = bm1 * g + zm;
    // In logarithms: b^(b/(b-1)) and W^(b/(b-1)) overflow separately for b near 1.
    const double lnW = std::log(W);
    const double I = Im * std::exp(power * (lnB - lnW) + u);
    if (gradient && I == 0) return Vanished(gradient);
    if (gradient) {
      const double dWdE = bm1 * (r2 * eu * (delta + (1 - delta) * u) - deltaM) / E;
      const double dWdTm = bm1 * g * (-2 / Tm - c / (Tm * Tm)) + bm1 * 2 / c;
      const double dWdb = g + deltaM;
      gradient[0] = I;
      gradient[1] = I * (u / E - power * dWdE / W);
      gradient[2] = I * (dTmExponent - power * dWdTm / W);
      gradient[3] = I * (-(lnB - lnW) / (bm1 * bm1) + power / b - power * dWdb / W);
    }
    return I;
  }
};

double ClosedFormPeak(TKinetics kinetics, const TGlowPeak& p, double T) {
  if (T == 0) return 0;
  return TKitisPeak(kinetics, p).At(T, nullptr);
}

}  // namespace

constexpr std::string_view kDistributionNote =
    "Im and Tm are those of the first-order peak of E holding the same charge, with the one frequency factor";

std::span<const TKineticsInfo> KineticsTable() {
  static const TKineticsInfo table[] = {
      {TKinetics::FirstOrder, "first", "first order (exact)", 3, {"Im", "E", "Tm", ""}, {"", "eV", "K", ""}, "", ""},
      {TKinetics::FirstOrderApprox, "first-approx", "first order (Kitis approximation)", 3, {"Im", "E", "Tm", ""},
       {"", "eV", "K", ""}, "", ""},
      {TKinetics::GeneralOrder, "general", "general order (Kitis approximation)", 4, {"Im", "E", "Tm", "b"},
       {"", "eV", "K", ""}, "the kinetic order", "", 1, 2, 1.5},
      {TKinetics::GeneralOrderExact, "general-exact", "general order (exact)", 4, {"Im", "E", "Tm", "b"},
       {"", "eV", "K", ""}, "the kinetic order", "", 1, 3, 1.5},
      {TKinetics::Otor, "otor", "one trap, one recombination centre (OTOR)", 4, {"Im", "E", "Tm", "R"},
       {"", "eV", "K", ""}, "the retrapping ratio An/Am", "", 0, 10, 0.5},
      {TKinetics::GaussianDistribution, "gaussian", "Gaussian distribution of E", 4, {"Im", "E", "Tm", "w"},
       {"", "eV", "K", "eV"}, "the standard deviation of E", kDistributionNote, 0, 1, 0.05},
      {TKinetics::ExponentialDistribution, "exponential", "exponential distribution of E", 4, {"Im", "E", "Tm", "w"},
       {"", "eV", "K", "eV"}, "the decay width of E above its shallowest level", kDistributionNote, 0, 1, 0.05},
  };
  return table;
}

const TKineticsInfo& KineticsInfo(TKinetics kinetics) {
  for (const TKineticsInfo& info : KineticsTable())
    if (info.kinetics == kinetics) return info;
  return KineticsTable().front();
}

std::string ShapeLabel(TKinetics kinetics) {
  const TKineticsInfo& info = KineticsInfo(kinetics);
  if (info.parameters < 4) return {};
  return std::string(info.parameterNames[3]) + (info.units[3].empty() ? "" : " (" + std::string(info.units[3]) + ")");
}

bool EffectiveFrequency(TKinetics kinetics) {
  return kinetics == TKinetics::GeneralOrder || kinetics == TKinetics::GeneralOrderExact;
}

std::string_view KineticsName(TKinetics kinetics) { return KineticsInfo(kinetics).name; }

std::optional<TKinetics> KineticsOfName(std::string_view name) {
  for (const TKineticsInfo& info : KineticsTable())
    if (info.name == name) return info.kinetics;
  return std::nullopt;
}

std::string_view BackgroundName(TBackground background) {
  switch (background) {
    case TBackground::None: return "none";
    case TBackground::Linear: return "linear";
    case TBackground::Exponential: return "exponential";
  }
  return "none";
}

std::optional<TBackground> BackgroundOfName(std::string_view name) {
  for (TBackground b : {TBackground::None, TBackground::Linear, TBackground::Exponential})
    if (BackgroundName(b) == name) return b;
  return std::nullopt;
}

std::size_t PeakParameterCount(TKinetics kinetics) { return KineticsInfo(kinetics).parameters; }

std::size_t BackgroundParameterCount(TBackground background) {
  switch (background) {
    case TBackground::None: return 0;
    case TBackground::Linear: return 2;
    case TBackground::Exponential: return 3;
  }
  return 0;
}

double PeakIntensity(TKinetics kinetics, const TGlowPeak& peak, double T) {
  if (!Physical(kinetics, peak, T)) return kNaN;
  if (const auto shape = ShapeOf(kinetics)) return models::ShapedPeakIntensity(*shape, ShapedOf(peak), T);
  if (kinetics == TKinetics::FirstOrder) return FirstOrderExact(peak, T, {});
  return ClosedFormPeak(kinetics, peak, T);
}

double PeakIntensityGradient(TKinetics kinetics, const TGlowPeak& peak, double T, std::span<double> gradient) {
  if (!Physical(kinetics, peak, T)) {
    for (double& g : gradient) g = kNaN;
    return kNaN;
  }
  if (kinetics == TKinetics::FirstOrder) return FirstOrderExact(peak, T, gradient);
  if (const auto shape = ShapeOf(kinetics)) {
    double I = 0;
    double* columns[4] = {};
    for (std::size_t c = 0; c < std::min<std::size_t>(4, gradient.size()); ++c) columns[c] = &gradient[c];
    models::AddShapedPeak(*shape, ShapedOf(peak), std::span<const double>(&T, 1), std::span<double>(&I, 1), columns);
    return I;
  }
  if (gradient.size() < PeakParameterCount(kinetics)) return ClosedFormPeak(kinetics, peak, T);
  if (T == 0) {
    for (double& g : gradient) g = 0;
    return 0;
  }
  return TKitisPeak(kinetics, peak).At(T, gradient.data());
}

namespace {

// A peak's terms that depend on its parameters alone computed once, then every point: T > 0 at
// Peak.At, T = 0 gives 0, a T below 0 or not finite NaN.
template <class Peak>
void AddCurveOf(const Peak& peak, std::size_t count, std::span<const double> T, std::span<double> sum,
                double* const* columns) {
  const std::size_t n = std::min(T.size(), sum.size());
  double gradient[4] = {};
  for (std::size_t i = 0; i < n; ++i) {
    const double t = T[i];
    if (!(std::isfinite(t) && t >= 0)) {
      sum[i] = kNaN;
      std::fill(gradient, gradient + count, kNaN);
    } else if (t == 0) {
      std::fill(gradient, gradient + count, 0.0);
    } else {
      sum[i] += peak.At(t, columns ? gradient : nullptr);
    }
    if (columns)
      for (std::size_t c = 0; c < count; ++c)
        if (columns[c]) columns[c][i] = gradient[c];
  }
}

}  // namespace

void AddPeakCurve(TKinetics kinetics, const TGlowPeak& peak, std::span<const double> T, std::span<double> sum,
                  double* const* columns) {
  const std::size_t n = std::min(T.size(), sum.size());
  const std::size_t count = PeakParameterCount(kinetics);
  if (!Physical(kinetics, peak, 0)) {
    for (std::size_t i = 0; i < n; ++i) {
      sum[i] = kNaN;
      if (columns)
        for (std::size_t c = 0; c < count; ++c)
          if (columns[c]) columns[c][i] = kNaN;
    }
    return;
  }
  if (const auto shape = ShapeOf(kinetics))
    models::AddShapedPeak(*shape, ShapedOf(peak), T.first(n), sum, columns);
  else if (kinetics == TKinetics::FirstOrder)
    AddCurveOf(TFirstOrderPeak(peak), count, T, sum, columns);
  else
    AddCurveOf(TKitisPeak(kinetics, peak), count, T, sum, columns);
}

double BackgroundValue(TBackground background, std::span<const double> a, double T, std::span<double> gradient) {
  switch (background) {
    case TBackground::None: return 0;
    case TBackground::Linear:
      if (!gradient.empty()) {
        gradient[0] = 1;
        gradient[1] = T;
      }
      return a[0] + a[1] * T;
    case TBackground::Exponential: {
      const double e = std::exp(T / a[2]);
      if (!gradient.empty()) {
        gradient[0] = 1;
        gradient[1] = e;
        gradient[2] = -a[1] * e * T / (a[2] * a[2]);
      }
      return a[0] + a[1] * e;
    }
  }
  return 0;
}

TPeakTrap PeakTrap(TKinetics kinetics, const TGlowPeak& p, double beta) {
  const double xm = p.E * kEvOverK / p.Tm;
  const double sOverBeta = (p.E * kEvOverK / (p.Tm * p.Tm)) * std::exp(xm);
  TPeakTrap trap{};
  if (const auto shape = ShapeOf(kinetics)) {
    const models::TShapedTrap shaped = models::ShapedPeakTrap(*shape, ShapedOf(p));
    trap.s = shaped.sOverBeta * beta;
    trap.area = shaped.n0Beta;
    trap.n0 = trap.area / beta;
    return trap;
  }
  if (kinetics == TKinetics::FirstOrder) {
    trap.s = sOverBeta * beta;
    // n0 s e^-xm exp(-xm S2(xm)) = Im, and the whole area is β n0.
    trap.n0 = p.Im * std::exp(xm + xm * ScaledExpIntegral(2, xm)) / trap.s;
    trap.area = beta * trap.n0;
    return trap;
  }
  const double deltaM = 2 / xm;
  trap.s = kinetics == TKinetics::GeneralOrder ? sOverBeta * beta / (1 + (p.b - 1) * deltaM) : sOverBeta * beta;
  // The model's own area by the trapezoid rule from Tm/4 to 4 Tm. The integrand is smooth and
  // vanishes at both ends, so the rule converges geometrically once the step is a small part of the
  // peak's width (about 2.5 Tm/xm): 60 xm steps put about 40 in that width and agree with 100 times
  // as many to 1e-12. Below xm = 10 the Kitis forms turn over where Δ = 2T/(E/k) nears 1 inside the
  // range; such a peak keeps the fine steps of Tm/80000.
  const int steps = xm >= 10 ? static_cast<int>(std::clamp(std::ceil(60 * xm), 2000.0, 300000.0)) : 300000;
  const double lo = p.Tm / 4, h = (4 * p.Tm - lo) / steps;
  const TKitisPeak peak(kinetics, p);
  double sum = 0;
  for (int i = 0; i <= steps; ++i) {
    const double t = lo + i * h;
    const double v = t == 0 ? 0 : peak.At(t, nullptr);
    if (std::isfinite(v)) sum += (i == 0 || i == steps) ? v / 2 : v;
  }
  trap.area = sum * h;
  trap.n0 = trap.area / beta;
  return trap;
}

double ModelIntensity(const TGlowModel& model, double T) {
  double sum = BackgroundValue(model.background, model.backgroundParameters, T);
  for (const TGlowPeak& peak : model.peaks) sum += PeakIntensity(model.kinetics, peak, T);
  return sum;
}

}  // namespace tsc
