// What the fit window shows of a fit and hands on, without a window: a figure with its error as
// the table writes it, and the entries a fitted peak sets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>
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
// sends the first-order peak of its E and Tm. Et, Nut and Beta are sent to six significant digits,
// Nut for the rounded Et: the peak stays within 0.0001 K of Tm (Et to six digits alone would move
// it by 0.0004 K). To and Tend span the measured temperatures in any order, on a grid of 0.2 K.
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
    EXPECT_NEAR(entries.Et / E, (1.381e-23 / 1.602e-19) / (1.380649e-23 / 1.602176634e-19), 5e-6);
    EXPECT_EQ(entries.Beta, 2);
    // s per second times 60: the window's Nut is per minute.
    if (c.kinetics == TKinetics::FirstOrder) {
      // Chosen for the rounded Et: off by exp(ΔE/(k Tm)), ΔE up to 5E-6 eV.
      EXPECT_NEAR(entries.Nut / (60 * peak["s"].get<double>()), 1, 2e-4);
    }
    for (const double sent : {entries.Et, entries.Nut}) {
      char six[32];
      std::snprintf(six, sizeof six, "%.5E", sent);
      EXPECT_EQ(std::strtod(six, nullptr), sent) << "more than six digits: " << sent;
    }
    TTscParameters window;
    window.Et = entries.Et;
    window.Nut = entries.Nut;
    window.Beta = entries.Beta;
    EXPECT_NEAR(AnalyticPeakTemperature(window).value(), Tm, 1e-4);
    EXPECT_EQ(entries.To, 300);
    EXPECT_EQ(entries.Tend, 500);
    EXPECT_EQ(entries.Interval, 0.2);
    EXPECT_THROW(PeakEntriesOf(r, 1, curve), std::out_of_range);
  }
}

// The grid a sent peak is computed on: 500 to 1250 steps of 1, 2 or 5 times a power of ten across
// the measurement, its ends the measured ends rounded outwards to a multiple of the step, each
// the double nearest its short decimal.
TEST(PeakEntriesOf, TheGridCoversTheMeasurementInShortNumbers) {
  const struct {
    std::vector<double> T;
    double To, Tend, Interval;
  } cases[] = {
      {{300, 500}, 300, 500, 0.2},
      {{459.87, 300.13, 400}, 300, 460, 0.2},          // 159.74 / 500 = 0.32
      {{300.0004, 300.9996}, 300, 301, 0.001},         // 0.9992 / 500 = 0.0019984
      {{77.3, 1073.2}, 77, 1074, 1},                     // 995.9 / 500 = 1.99
      {{2.51, 9.4}, 2.51, 9.4, 0.01},                  // multiples of the step already
      {{300, 300}, 300, 300, 0},                       // no span: no grid
  };
  for (const auto& c : cases) {
    TMeasuredCurve curve;
    curve.T = c.T;
    curve.I.assign(c.T.size(), 1);
    TFitResult r;
    r.options.beta = 8.4;
    r.model.peaks = {{1, 1, 380, 2}};
    const TPeakEntries e = PeakEntriesOf(r, 0, curve);
    SCOPED_TRACE(c.T.front());
    EXPECT_EQ(e.To, c.To);
    EXPECT_EQ(e.Tend, c.Tend);
    EXPECT_EQ(e.Interval, c.Interval);
    EXPECT_EQ(e.Beta, 8.4);
  }
  EXPECT_EQ(RoundToDigits(0.99937123456789, 6), 0.999371);
  EXPECT_EQ(RoundToDigits(-4.6933410648151195e13, 6), -4.69334e13);
  EXPECT_EQ(RoundToDigits(0, 6), 0);
}

}  // namespace
}  // namespace tsc
