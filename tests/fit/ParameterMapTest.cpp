// The parameter map on its own: internal → natural → internal gives the internal parameters back,
// the map's derivatives and the model's Jacobian agree with central differences, and the model's
// exponential background form equals A + B exp(T/C).
#include "fit/ParameterMap.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tsc {
namespace {

struct TMapCase {
  const char* name;
  TKinetics kinetics;
  TBackground background;
};

const TMapCase kMapCases[] = {
    {"first order, no background", TKinetics::FirstOrder, TBackground::None},
    {"Kitis first order, linear background", TKinetics::FirstOrderApprox, TBackground::Linear},
    {"general order, exponential background", TKinetics::GeneralOrder, TBackground::Exponential},
    {"first order, exponential background", TKinetics::FirstOrder, TBackground::Exponential},
};

TParameterMap MapOf(const TMapCase& c) { return {c.kinetics, c.background, 2, 300, 450, 2.5}; }

// Two peaks inside 300..450 K and a background of the size of the curve.
Eigen::VectorXd SomeInternal(const TParameterMap& map) {
  const std::vector<TGlowPeak> peaks = {{1.2, 0.9, 350, 1.4}, {0.7, 1.1, 400, 1.8}};
  return Encode(map, peaks, {0.05, map.background == TBackground::Linear ? 2e-4 : 0.1, 30});
}

TEST(ParameterMap, EncodeAndDecodeAreInverse) {
  for (const TMapCase& c : kMapCases) {
    SCOPED_TRACE(c.name);
    const TParameterMap map = MapOf(c);
    const Eigen::VectorXd z = SomeInternal(map);
    ASSERT_EQ(static_cast<std::size_t>(z.size()), map.size());
    const TNaturalParameters n = Decode(map, z);
    ASSERT_EQ(n.values.size(), map.size());
    EXPECT_NEAR(n.model.peaks[0].Tm, 350, 1e-9);
    EXPECT_NEAR(n.model.peaks[1].E, 1.1, 1e-12);
    EXPECT_NEAR(n.model.peaks[0].Im, 1.2, 1e-12);
    if (c.kinetics == TKinetics::GeneralOrder) {
      EXPECT_NEAR(n.model.peaks[1].b, 1.8, 1e-12);
    }
    const Eigen::VectorXd back = Encode(map, n.model.peaks, MappedBackground(map, n));
    for (Eigen::Index i = 0; i < z.size(); ++i) EXPECT_NEAR(back[i], z[i], 1e-9 * (1 + std::fabs(z[i]))) << i;
  }
}

// Bounds hold by construction: a Tm outside the range (widened by kTmMargin on either side) and b
// outside (1, 2) are pulled inside.
TEST(ParameterMap, ValuesBeyondTheBoundsArePulledInside) {
  const TParameterMap map{TKinetics::GeneralOrder, TBackground::None, 2, 300, 450, 1};
  const TNaturalParameters n = Decode(map, Encode(map, {{1, 1, 100, 0.5}, {1, 1, 900, 3}}, {0, 0, 1}));
  EXPECT_GT(n.model.peaks[0].Tm, 300 * (1 - kTmMargin));
  EXPECT_LT(n.model.peaks[1].Tm, 450 * (1 + kTmMargin));
  EXPECT_GT(n.model.peaks[0].b, 1);
  EXPECT_LT(n.model.peaks[1].b, 2);
}

// d natural / d internal (the map's Jacobian) against central differences of Decode.
TEST(ParameterMap, DerivativesMatchFiniteDifferences) {
  for (const TMapCase& c : kMapCases) {
    SCOPED_TRACE(c.name);
    const TParameterMap map = MapOf(c);
    const Eigen::VectorXd z = SomeInternal(map);
    const TNaturalParameters n = Decode(map, z);
    for (std::size_t i = 0; i < map.size(); ++i) {
      const double h = 1e-6;
      Eigen::VectorXd up = z, down = z;
      up[static_cast<Eigen::Index>(i)] += h;
      down[static_cast<Eigen::Index>(i)] -= h;
      const double numeric = (Decode(map, up).values[i] - Decode(map, down).values[i]) / (2 * h);
      EXPECT_NEAR(n.derivatives[i], numeric, 1e-6 * (std::fabs(numeric) + 1e-3)) << "parameter " << i;
    }
  }
}

// The model's derivatives with respect to the natural parameters (EvaluateMapped's Jacobian) against
// central differences of the model, moving one natural parameter at a time through the map.
TEST(ParameterMap, ModelJacobianMatchesFiniteDifferences) {
  std::vector<double> T;
  for (double t = 300; t <= 450; t += 2.5) T.push_back(t);
  for (const TMapCase& c : kMapCases) {
    SCOPED_TRACE(c.name);
    const TParameterMap map = MapOf(c);
    const Eigen::VectorXd z = SomeInternal(map);
    const TNaturalParameters n = Decode(map, z);
    Eigen::MatrixXd J(static_cast<Eigen::Index>(T.size()), static_cast<Eigen::Index>(map.size()));
    std::vector<double> fit(T.size()), up(T.size()), down(T.size());
    EvaluateMapped(map, n, T, fit, &J);
    for (std::size_t p = 0; p < map.size(); ++p) {
      // A step h in the natural parameter is h / derivative in the internal one.
      const double h = 1e-6 * (std::fabs(n.values[p]) + 1e-3);
      Eigen::VectorXd zu = z, zd = z;
      zu[static_cast<Eigen::Index>(p)] += h / n.derivatives[p];
      zd[static_cast<Eigen::Index>(p)] -= h / n.derivatives[p];
      const TNaturalParameters nu = Decode(map, zu), nd = Decode(map, zd);
      EvaluateMapped(map, nu, T, up, nullptr);
      EvaluateMapped(map, nd, T, down, nullptr);
      const double width = nu.values[p] - nd.values[p];
      double largest = 0;
      for (std::size_t i = 0; i < T.size(); ++i)
        largest = std::max(largest, std::fabs(J(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(p))));
      for (std::size_t i = 0; i < T.size(); ++i) {
        const double numeric = (up[i] - down[i]) / width;
        EXPECT_NEAR(J(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(p)), numeric, 1e-5 * largest)
            << "parameter " << p << " at " << T[i] << " K";
      }
    }
  }
}

// The fitted form A + B' exp((T - hi)/C) and the reported model's A + B exp(T/C) are one curve.
TEST(ParameterMap, ModelOfKeepsTheCurve) {
  std::vector<double> T;
  for (double t = 300; t <= 450; t += 10) T.push_back(t);
  for (const TMapCase& c : kMapCases) {
    SCOPED_TRACE(c.name);
    const TParameterMap map = MapOf(c);
    const TNaturalParameters n = Decode(map, SomeInternal(map));
    std::vector<double> fit(T.size());
    EvaluateMapped(map, n, T, fit, nullptr);
    const TGlowModel model = ModelOf(map, n);
    for (std::size_t i = 0; i < T.size(); ++i) EXPECT_NEAR(ModelIntensity(model, T[i]), fit[i], 1e-12 * 3) << T[i];
  }
}

TEST(ParameterMap, ReorderedMovesEachPeakWithItsParameters) {
  const TParameterMap map{TKinetics::GeneralOrder, TBackground::Linear, 3, 300, 450, 1};
  const TNaturalParameters n =
      Decode(map, Encode(map, {{1, 1.0, 420, 1.2}, {2, 0.8, 330, 1.5}, {3, 0.9, 380, 1.7}}, {0.1, 1e-4, 1}));
  const std::vector<std::size_t> order = AscendingTmOrder(n);
  ASSERT_EQ(order, (std::vector<std::size_t>{1, 2, 0}));
  const TNaturalParameters sorted = Reordered(map, n, order);
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(sorted.model.peaks[k].Tm, n.model.peaks[order[k]].Tm);
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(sorted.values[k * 4 + i], n.values[order[k] * 4 + i]);
      EXPECT_EQ(sorted.derivatives[k * 4 + i], n.derivatives[order[k] * 4 + i]);
    }
  }
  EXPECT_EQ(sorted.values[12], n.values[12]);
  EXPECT_EQ(sorted.values[13], n.values[13]);
}

}  // namespace
}  // namespace tsc
