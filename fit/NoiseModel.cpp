#include "fit/NoiseModel.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tsc {
namespace {

// The curve in ascending T with the rows of one temperature averaged; which merged point each row
// belongs to in `of`.
struct TMerged {
  std::vector<double> T, I;
  std::vector<std::size_t> of;
};

TMerged Merged(std::span<const double> T, std::span<const double> I) {
  std::vector<std::size_t> order(T.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return T[a] < T[b]; });
  TMerged m;
  m.of.resize(T.size());
  std::size_t rows = 0;
  for (std::size_t k = 0; k < order.size(); ++k) {
    const std::size_t i = order[k];
    if (m.T.empty() || T[i] != m.T.back()) {
      if (rows > 1) m.I.back() /= static_cast<double>(rows);
      m.T.push_back(T[i]);
      m.I.push_back(0);
      rows = 0;
    }
    m.I.back() += I[i];
    ++rows;
    m.of[i] = m.T.size() - 1;
  }
  if (rows > 1) m.I.back() /= static_cast<double>(rows);
  return m;
}

// Each inner point's departure from the line through its neighbours, divided by the standard
// deviation that departure has for unit noise on every point, so that its spread is the noise's.
std::vector<double> ScaledDepartures(const TMerged& m) {
  const std::size_t n = m.T.size();
  std::vector<double> e(n, 0.0);
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const double span = m.T[i + 1] - m.T[i - 1];
    const double a = (m.T[i + 1] - m.T[i]) / span, b = 1 - a;
    e[i] = std::fabs(m.I[i] - a * m.I[i - 1] - b * m.I[i + 1]) / std::sqrt(1 + a * a + b * b);
  }
  if (n > 2) {
    e.front() = e[1];
    e.back() = e[n - 2];
  }
  return e;
}

}  // namespace

std::vector<double> PointNoise(std::span<const double> T, std::span<const double> I) {
  double top = 0;
  for (double v : I) top = std::max(top, std::fabs(v));
  const TMerged m = Merged(T, I);
  const std::size_t n = m.T.size();
  std::vector<double> merged(n, 0.0);
  if (n >= 3) {
    const std::vector<double> e = ScaledDepartures(m);
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t from = i > kNoiseHalfWindow ? i - kNoiseHalfWindow : 0;
      const std::size_t to = std::min(n, i + kNoiseHalfWindow + 1);
      double sum = 0;
      for (std::size_t j = from; j < to; ++j) sum += e[j] * e[j];
      merged[i] = std::sqrt(sum / static_cast<double>(to - from));
    }
  }
  double meanSquare = 0;
  for (double v : merged) meanSquare += v * v;
  meanSquare /= static_cast<double>(std::max<std::size_t>(1, n));
  const double floor = std::max(0.1 * std::sqrt(meanSquare), 1e-12 * top);
  std::vector<double> sigma(T.size());
  for (std::size_t i = 0; i < T.size(); ++i) sigma[i] = std::max(merged[m.of[i]], floor);
  return sigma;
}

double WeightedSumOfSquares(std::span<const double> residual, std::span<const double> sigma) {
  double sum = 0;
  for (std::size_t i = 0; i < residual.size(); ++i) {
    const double z = residual[i] / sigma[i];
    sum += z * z;
  }
  return sum;
}

std::vector<double> PointNoise(std::span<const double> T, std::span<const double> I, TWeights weights,
                               std::span<const double> sigma) {
  if (weights == TWeights::Unit) return PointNoise(T, I);
  std::vector<double> out(I.size());
  for (std::size_t i = 0; i < I.size(); ++i)
    out[i] = PointSigma(weights, I[i], weights == TWeights::Sigma && i < sigma.size() ? sigma[i] : 0.0);
  return out;
}

}  // namespace tsc
