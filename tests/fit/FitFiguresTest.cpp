// What the fit window shows of a fit and hands on, without a window: a figure with its error as
// the table writes it, and the entries a fitted peak sets.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "FitData.h"
#include "calc/PeakAnalysis.h"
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

// A peak sent to the window makes the window's computation (its own k, Nut/Beta as entered, Beta
// in K/min) draw the same curve: the reference peak of reference_fit.py (E 1 eV for CODATA's k, Tm
// 380 K at 2 K/min) peaks at the reference's Tm there, whichever unit the fit's β was given in.
// Sent unconverted (E as fitted), the window's peak would lie 0.1 K higher. A general-order peak
// sends the first-order peak of its E and Tm. To and Tend span the measured temperatures in any order.
TEST(PeakEntriesOf, TheWindowComputesTheSameCurve) {
  const nlohmann::json& want = test::Expected()["one_peak"];
  const nlohmann::json& peak = want["peaks"][0];
  const double E = peak["E"].get<double>(), Tm = peak["Tm"].get<double>();
  TMeasuredCurve curve;
  curve.T = {400, 300, 350, 500, 450};
  curve.I = {1, 1, 1, 1, 1};
  const struct {
    TKinetics kinetics;
    double beta;
    TRateUnit unit;
  } cases[] = {{TKinetics::FirstOrder, 2, TRateUnit::KelvinPerMinute},
               {TKinetics::FirstOrder, 1.0 / 30, TRateUnit::KelvinPerSecond},
               {TKinetics::GeneralOrder, 2, TRateUnit::KelvinPerMinute}};
  for (const auto& c : cases) {
    SCOPED_TRACE(RateUnitName(c.unit));
    TFitResult r;
    r.options.beta = c.beta;
    r.options.betaUnit = c.unit;
    r.options.kinetics = r.model.kinetics = c.kinetics;
    r.model.peaks = {{1, E, Tm, 1.5}};
    const TPeakEntries entries = PeakEntriesOf(r, 0, curve);
    EXPECT_NEAR(entries.Et / E, (1.381e-23 / 1.602e-19) / (1.380649e-23 / 1.602176634e-19), 1e-15);
    EXPECT_NEAR(entries.Beta, 2, 1e-14);
    // s per second times 60: the window's Nut is per minute.
    if (c.kinetics == TKinetics::FirstOrder) {
      EXPECT_NEAR(entries.Nut / (60 * peak["s"].get<double>()), 1, 1e-12);
    }
    TTscParameters window;
    window.Et = entries.Et;
    window.Nut = entries.Nut;
    window.Beta = entries.Beta;
    EXPECT_NEAR(AnalyticPeakTemperature(window).value(), Tm, 1e-6);
    EXPECT_EQ(entries.To, 300);
    EXPECT_EQ(entries.Tend, 500);
    EXPECT_THROW(PeakEntriesOf(r, 1, curve), std::out_of_range);
  }
}

}  // namespace
}  // namespace tsc
