// Curves shaped like measured ones, made from the exact first-order model with the noise of a
// measurement, from a seed alone (mt19937_64 with Box–Muller and a Poisson sampler of its own, so
// the same on every standard library). Their truth is known: the peaks they were made of.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "fit/GlowModel.h"

namespace tsc::test {

class TNoise {
 public:
  explicit TNoise(std::uint64_t seed) : g_(seed) {}
  double Uniform() { return (static_cast<double>(g_() >> 11) + 0.5) * 0x1.0p-53; }
  double Normal() { return std::sqrt(-2 * std::log(Uniform())) * std::cos(2 * M_PI * Uniform()); }
  // A Poisson count of mean m: a sum of counts of mean at most 20, each by multiplying uniforms
  // (Knuth), which stays exact for any mean.
  double Poisson(double m) {
    double total = 0;
    while (m > 0) {
      const double part = std::min(m, 20.0);
      m -= part;
      const double limit = std::exp(-part);
      double product = Uniform();
      while (product > limit) {
        product *= Uniform();
        total += 1;
      }
    }
    return total;
  }

 private:
  std::mt19937_64 g_;
};

struct TMeasuredLike {
  std::string name;
  TGlowModel truth;
  std::vector<double> T, I;
};

enum class TNoiseKind {
  // 1 % of the signal plus 0.2 % of the maximum, Gaussian.
  ProportionalAndConstant,
  // Counts: the model is the mean number of counts at each point.
  Counting,
};

// The model on n even points from lo to hi (K) with noise of the kind, from seed.
inline TMeasuredLike MakeMeasuredLike(std::string name, const TGlowModel& truth, double lo, double hi, int n,
                                      TNoiseKind kind, std::uint64_t seed) {
  TMeasuredLike c{std::move(name), truth, {}, {}};
  TNoise noise(seed);
  double top = 0;
  for (int i = 0; i < n; ++i) {
    c.T.push_back(lo + (hi - lo) * i / (n - 1));
    c.I.push_back(ModelIntensity(truth, c.T.back()));
    top = std::max(top, c.I.back());
  }
  for (double& v : c.I) {
    if (kind == TNoiseKind::Counting) {
      v = noise.Poisson(std::max(v, 0.0));
    } else {
      v += 0.01 * v * noise.Normal() + 0.002 * top * noise.Normal();
    }
  }
  return c;
}

inline TGlowModel FirstOrderPeaks(std::vector<TGlowPeak> peaks) {
  TGlowModel m;
  m.kinetics = TKinetics::FirstOrder;
  m.peaks = std::move(peaks);
  return m;
}

// The curves of the kinds measured curves come in.
inline std::vector<TMeasuredLike> MeasuredLikeCurves(std::uint64_t seed) {
  using K = TNoiseKind;
  std::vector<TMeasuredLike> out;
  out.push_back(MakeMeasuredLike("dominant peak with a weak shoulder",
                                 FirstOrderPeaks({{0.12, 0.9, 360}, {1, 1.0, 400}}), 300, 480, 300,
                                 K::ProportionalAndConstant, seed));
  TGlowModel sloping = FirstOrderPeaks({{1, 1.0, 400}});
  sloping.background = TBackground::Linear;
  sloping.backgroundParameters = {-0.3, 0.002, 1};  // 0.3 at 300 K to 0.66 at 480 K
  out.push_back(MakeMeasuredLike("one peak on a sloping background", sloping, 300, 480, 300,
                                 K::ProportionalAndConstant, seed));
  out.push_back(MakeMeasuredLike("broad low peak beside a sharp one",
                                 FirstOrderPeaks({{1, 1.3, 380}, {0.25, 0.55, 450}}), 300, 560, 300,
                                 K::ProportionalAndConstant, seed));
  out.push_back(MakeMeasuredLike("small low-temperature peak in front of four larger ones",
                                 FirstOrderPeaks({{0.1, 0.9, 320}, {1, 1.0, 360}, {0.8, 1.1, 392},
                                                  {1, 1.2, 425}, {0.6, 1.3, 460}}),
                                 280, 500, 250, K::ProportionalAndConstant, seed));
  out.push_back(MakeMeasuredLike("one peak, counting noise, 1000 counts at the top",
                                 FirstOrderPeaks({{1000, 1.0, 400}}), 320, 460, 280, K::Counting, seed));
  TMeasuredLike twice = MakeMeasuredLike("every row twice", FirstOrderPeaks({{0.12, 0.9, 360}, {1, 1.0, 400}}), 300,
                                         480, 200, K::ProportionalAndConstant, seed);
  twice.name = "dominant peak with a weak shoulder, every row twice";
  std::vector<double> T, I;
  for (std::size_t i = 0; i < twice.T.size(); ++i) {
    T.insert(T.end(), 2, twice.T[i]);
    I.insert(I.end(), 2, twice.I[i]);
  }
  twice.T = std::move(T);
  twice.I = std::move(I);
  out.push_back(std::move(twice));
  return out;
}

}  // namespace tsc::test
