// What the fit window shows of a fit and hands on, without a window: a figure with its error as
// the table writes it, and the entries a fitted peak sets.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "calc/PhysicalConstants.h"
#include "fit/FitFigures.h"

namespace tsc {
namespace {

TEST(EstimateText, WritesTheValueToTheErrorsPlace) {
  const struct {
    TEstimate estimate;
    const char* text;
  } cases[] = {
      {{1.2500123, 0.00031}, "1.25001 ± 0.00031"},
      {{385.0012, 0.013}, "385.001 ± 0.013"},
      {{1.9397e17, 3.21e15}, "1.940E17 ± 3.2E15"},
      {{7.1e-14, 0}, "7.1E-14 ± 0"},
      {{320, 4.9e-15}, "320 ± 4.9E-15"},
      {{-0.001, 0.00025}, "-0.00100 ± 0.00025"},
      {{7.0992e-14, 2.5e-17}, "7.0992E-14 ± 2.5E-17"},
      {{350, 12.3}, "350 ± 12"},
      {{0, 0.5}, "0.00 ± 0.50"},
  };
  for (const auto& c : cases) EXPECT_EQ(EstimateText(c.estimate, TNumberFormat{}), c.text) << c.text;
  EXPECT_EQ(EstimateText({1.2500123, 0.00031}, TNumberFormat{',', "."}), "1,25001 ± 0,00031");
}

// Whatever the kinetics, Nut puts a first-order peak of the fitted E at the fitted Tm:
// βE/(kTm²) = Nut exp(-E/(kTm)); To and Tend span the measured temperatures in any order.
TEST(PeakEntriesOf, FirstOrderPeakOfTheFittedEAndTmOverTheMeasuredSpan) {
  TFitResult r;
  r.options.beta = 3;
  r.options.kinetics = TKinetics::GeneralOrder;
  r.model.kinetics = TKinetics::GeneralOrder;
  r.model.peaks = {{5, 0.9, 330, 1.5}, {2, 1.3, 410, 2}};
  TMeasuredCurve curve;
  curve.T = {400, 300, 350, 500, 450};
  curve.I = {1, 1, 1, 1, 1};
  for (std::size_t k = 0; k < 2; ++k) {
    const TPeakEntries entries = PeakEntriesOf(r, k, curve);
    const double E = r.model.peaks[k].E, Tm = r.model.peaks[k].Tm;
    const double x = E * kElementaryCharge / (kBoltzmann * Tm);
    EXPECT_EQ(entries.Et, E) << k;
    EXPECT_NEAR(entries.Nut / (3 * x / Tm * std::exp(x)), 1, 1e-12) << k;
    EXPECT_EQ(entries.To, 300) << k;
    EXPECT_EQ(entries.Tend, 500) << k;
  }
  EXPECT_THROW(PeakEntriesOf(r, 2, curve), std::out_of_range);
}

}  // namespace
}  // namespace tsc
