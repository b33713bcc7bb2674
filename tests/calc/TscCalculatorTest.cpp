// The curve, its events and its errors. Golden lines come from tests/calc/reference_curve.py, an
// independent implementation with exact decimal arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "calc/Errors.h"
#include "calc/ResultText.h"
#include "calc/TscCalculator.h"

namespace tsc {
namespace {

// Records every event of a calculation in order: "P" point, "K" peak, "M" math error.
struct Recorder {
  TTscCalculator calculator;
  std::vector<TCurvePoint> points;
  std::vector<TCurvePoint> peaks;
  std::string events;

  Recorder() {
    calculator.OnPoint = [this](const TCurvePoint& p) { points.push_back(p); events += 'P'; };
    calculator.OnPeak = [this](const TCurvePoint& p) { peaks.push_back(p); events += 'K'; };
    calculator.OnMathError = [this](const std::string& text) {
      EXPECT_EQ(text, "exp: OVERFLOW error");
      events += 'M';
    };
  }
  void Run(const TTscParameters& p) { calculator.Calculate(p); }
  std::string Lines() const {
    std::string s;
    for (const auto& p : points) s += ResultLine(p) + "\r\n";
    return s;
  }
};

std::string ReadFile(const std::string& name) {
  std::ifstream in(std::string(TSC_TEST_DATA) + "/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(TscCalculator, DefaultCurveMatchesTheIndependentReference) {
  Recorder r;
  r.Run(TTscParameters{});
  ASSERT_EQ(r.points.size(), 1001u);
  EXPECT_EQ(r.points.front().T, 200.0);
  EXPECT_NEAR(r.points.front().I / 7.05071e-21, 1.0, 1e-5);
  EXPECT_EQ(r.points.back().T, 399.99999999998863);
  EXPECT_NEAR(r.points.back().I / 7.85397e-11, 1.0, 1e-5);
  EXPECT_EQ(r.Lines(), ReadFile("default_curve.txt"));
  // Rising at every step from Imax 0: every point is a peak, right after its point.
  EXPECT_EQ(r.peaks.size(), 1001u);
  EXPECT_EQ(r.events.substr(0, 4), "PKPK");
  EXPECT_EQ(r.calculator.Imax, r.points.back().I);
}

TEST(TscCalculator, PeakInsideTheRange) {
  Recorder r;
  TTscParameters p;
  p.Et = 0.5;
  r.Run(p);
  EXPECT_EQ(r.Lines(), ReadFile("et05_curve.txt"));
  ASSERT_EQ(r.peaks.size(), 425u);
  EXPECT_EQ(TemperatureText(r.peaks.back().T), "284.8");
  EXPECT_NEAR(r.peaks.back().I / 5.73429e-10, 1.0, 1e-5);
  EXPECT_EQ(PeakText(r.peaks.back().T, r.peaks.back().I), ResultLine(r.points[424]));
  // Imax is kept: the same calculation again finds no new peak until a value equals it.
  Recorder again;
  again.calculator.Imax = r.calculator.Imax;
  again.Run(p);
  ASSERT_EQ(again.peaks.size(), 1u);
  EXPECT_EQ(again.peaks[0].T, r.peaks.back().T);
}

TEST(TscCalculator, StartAboveEndGivesNothingAndEqualGivesOnePoint) {
  Recorder none;
  TTscParameters p;
  p.To = 300;
  p.Tend = 200;
  none.Run(p);
  EXPECT_TRUE(none.events.empty());

  Recorder one;
  p.To = p.Tend = 250;
  one.Run(p);
  ASSERT_EQ(one.points.size(), 1u);
  EXPECT_EQ(one.points[0].I, std::exp(-(0.8 * kElementaryCharge) / (kBoltzmann * 250)));
}

TEST(TscCalculator, NtAndSDoNotEnterTheCurve) {
  Recorder a, b;
  TTscParameters p;
  a.Run(p);
  p.Nt = -3;
  p.S = 1e300;
  b.Run(p);
  EXPECT_EQ(a.Lines(), b.Lines());
}

TEST(TscCalculator, UnderflowGivesZeroAndEveryZeroIsAPeak) {
  Recorder r;
  TTscParameters p;
  p.To = 10;
  p.Tend = 11;
  r.Run(p);
  ASSERT_EQ(r.points.size(), 6u);
  for (const auto& pt : r.points) EXPECT_EQ(pt.I, 0.0);
  EXPECT_EQ(r.peaks.size(), 6u);
  EXPECT_EQ(r.events.find('M'), std::string::npos);
}

TEST(TscCalculator, ArithmeticErrorsEndTheCalculationWhereTheyArise) {
  struct Case {
    const char* name;
    TTscParameters p;
    const char* message;
    std::size_t pointsBefore;
  };
  auto with = [](auto change) {
    TTscParameters p;
    change(p);
    return p;
  };
  const Case cases[] = {
      {"To = 0", with([](auto& p) { p.To = 0; }), "0 による浮動小数点数除算", 0},
      {"To = 0 and Et = 0", with([](auto& p) { p.To = 0, p.Et = 0; }), "不正な浮動小数点数演算命令", 0},
      {"Beta = 0", with([](auto& p) { p.Beta = 0; }), "0 による浮動小数点数除算", 0},
      {"Beta = 0 and Nut = 0", with([](auto& p) { p.Beta = 0, p.Nut = 0; }), "不正な浮動小数点数演算命令", 0},
      {"grid reaches zero", with([](auto& p) { p.To = -0.5, p.Tend = 1, p.Interval = 0.25; }),
       "0 による浮動小数点数除算", 2},
      {"grid temperature overflows", with([](auto& p) { p.To = 1e308, p.Tend = 1.7e308, p.Interval = 1e308; }),
       "浮動小数点数のオーバーフロー", 1},
      {"grid steps beyond the largest double",
       with([](auto& p) {
         p.To = 1e308, p.Tend = std::numeric_limits<double>::max(), p.Interval = 1e307;
         p.Nut = 1;  // keeps (nu/beta) times the sum in range
       }),
       "浮動小数点数のオーバーフロー", 8},
      {"first panel test below the lowest double", with([](auto& p) { p.To = -1.5e308, p.Tend = 1.7e308, p.Interval = 1e308; }),
       "浮動小数点数のオーバーフロー", 0},
  };
  for (const auto& c : cases) {
    Recorder r;
    try {
      r.Run(c.p);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), c.message) << c.name;
    }
    EXPECT_EQ(r.points.size(), c.pointsBefore) << c.name;
  }
}

TEST(TscCalculator, ExponentialOverflowIsReportedAndTheCalculationGoesOn) {
  Recorder r;
  TTscParameters p;
  p.Et = -20;  // -Ej/(kT) is about +1160: every exponential overflows
  p.To = 200;
  p.Tend = 200.7;
  r.Run(p);
  // First step: I only, infinite and so the peak. Later steps: the new panel's left end (the right
  // end before, reported again as a fresh evaluation is) and right end; +inf in the sum makes I's
  // argument -inf, so I = 0 with no report and no peak.
  EXPECT_EQ(r.events, "MPKMMPMMPMMP");
  ASSERT_EQ(r.points.size(), 4u);
  EXPECT_EQ(r.points[0].I, INFINITY);
  EXPECT_EQ(r.points[1].I, 0.0);
  // An infinite sum times a zero nu/beta is an invalid operation, at the second step.
  Recorder zero;
  p.Nut = 0;
  EXPECT_THROW(zero.Run(p), EInvalidOp);
  EXPECT_EQ(zero.points.size(), 1u);
}

// 64-bit FNV-1a of a text, as tests/calc/panel_rows.py computes it.
std::uint64_t Fnv1a(const std::string& text) {
  std::uint64_t h = 0xcbf29ce484222325u;
  for (const unsigned char c : text) h = (h ^ c) * 0x100000001b3u;
  return h;
}

// Where the accumulated grid steps over a power of two, T - h rounds below the point before it;
// that point's sum still holds every panel below it. Rows from tests/calc/panel_rows.py (the
// curve of reference_curve.py, its peak placed at that point): the point's result line and a hash
// of every result line. The last row's grid crosses no power of two that way.
TEST(TscCalculator, EveryPointSumsEveryPanelBelowIt) {
  const struct {
    const char* name;
    double et, nut, to, tend, interval;
    std::size_t points;
    std::size_t index;  // the point just past the power of two
    const char* line;
    std::uint64_t hash;  // of all the result lines, each followed by CR LF
  } rows[] = {
      {"Et 0.5, nu 1.348e9, To 10, Interval 0.3", 0.5, 1.348e+09, 10, 400, 0.3, 1300, 820,
       "256.0           5.23999024901064E-11", 0x10c3cba71dc6e5ceu},
      {"To 10, Interval 0.01, at 128.0", 0.216, 1e+08, 10, 128.055, 0.01, 11806, 11800,
       "128.0           1.23282134179499E-9", 0xe4b725bdd30336eau},
      {"To 20, Interval 0.2, at 128.0", 0.216, 1e+08, 20, 129.1, 0.2, 546, 540,
       "128.0           1.23272257397293E-9", 0x8d40e01092631256u},
      {"To 20, Interval 0.7, at 64.1", 0.105, 1e+08, 20, 67.95, 0.7, 69, 63,
       "64.1           2.36550259377843E-9", 0xae3f389815657604u},
      {"To 77, Interval 0.02, at 256.0", 0.447, 1e+08, 77, 256.11, 0.02, 8956, 8950,
       "256.0           6.35187065192821E-10", 0xb76f8da4a22bb98du},
      {"To 10, Interval 0.1, at 64.0", 0.105, 1e+08, 10, 64.55, 0.1, 546, 540,
       "64.0           2.36827376753184E-9", 0xe080edbf4ccfeabcu},
      {"To 150, Interval 0.3, at 512.1", 0.924, 1e+08, 150, 513.75, 0.3, 1213, 1207,
       "512.1           3.26896589608974E-10", 0xad4cd3e3e36b6788u},
      {"To 100, Interval 0.7, at 1024.0", 1.906, 1e+08, 100, 1027.85, 0.7, 1326, 1320,
       "1024.0           1.68272026495332E-10", 0xc385454e90057432u},
      {"To 250, Interval 0.2, at 1024.0", 1.906, 1e+08, 250, 1025.1, 0.2, 3876, 3870,
       "1024.0           1.68274817397643E-10", 0x3ed573c4d7b79929u},
      {"To 100, Interval 0.5, no crossing", 0.528, 1e+08, 100, 310, 0.5, 421, 420,
       "310.0           4.01447528910695E-10", 0xd245aa2645329741u},
  };
  for (const auto& row : rows) {
    Recorder r;
    TTscParameters p;
    p.Et = row.et;
    p.Nut = row.nut;
    p.To = row.to;
    p.Tend = row.tend;
    p.Interval = row.interval;
    r.Run(p);
    ASSERT_EQ(r.points.size(), row.points) << row.name;
    EXPECT_EQ(ResultLine(r.points[row.index]), row.line) << row.name;
    EXPECT_EQ(Fnv1a(r.Lines()), row.hash) << row.name;
  }
}

// Counts and refusals from tests/calc/grid_points.py, which walks each grid with Python floats.
TEST(TscCalculator, GridGuard) {
  const double largest = std::numeric_limits<double>::max();
  const struct {
    const char* name;
    double to, tend, interval;
    std::size_t points;   // when the grid is accepted
    const char* refusal;  // the whole message when it is refused
  } grids[] = {
      {"the default grid", 200, 400, 0.2, 1001, nullptr},
      {"start above end", 400, 200, 0.2, 0, nullptr},
      {"exactly at the limit", 1, 1 + double(kMaxGridPoints - 1), 1, kMaxGridPoints, nullptr},
      {"one point over the limit", 1, 1 + double(kMaxGridPoints), 1, 0,
       "積分間隔 1 では計算点が 10000001 点を超えます"},
      // 1.4 spacings of doubles: every step rounds to one spacing, so the grid is denser than the
      // interval says.
      {"interval near the spacing", 0x1p19, 0x1p19 + 1000 * 0x1p-33, 1.4 * 0x1p-33, 1001, nullptr},
      {"more points than the interval says", 0x1p19, 0x1p19 + 11e6 * 0x1p-33, 1.4 * 0x1p-33, 0,
       "積分間隔 1.62981450557709E-10 では計算点が 10000001 点を超えます"},
      {"steps up to the largest double", 1e308, largest, 1e307, 8, nullptr},
      {"ends too far apart to subtract", -1.5e308, 1.7e308, 1e308, 4, nullptr},
      {"infinite end, overflow after a few steps", 1e308, INFINITY, 1e307, 8, nullptr},
      {"infinite interval", 0, 1, INFINITY, 1, nullptr},
      {"zero", 200, 400, 0, 0, "積分間隔 0 は 0 より大きい数でなければなりません"},
      {"negative", 200, 400, -0.2, 0, "積分間隔 -0.2 は 0 より大きい数でなければなりません"},
      {"not a number", 200, 400, NAN, 0, "積分間隔 NAN は 0 より大きい数でなければなりません"},
      {"zero even when the grid is empty", 400, 200, 0, 0, "積分間隔 0 は 0 より大きい数でなければなりません"},
      {"too small for 200 K", 200, 400, 1e-14, 0, "積分間隔 1E-14 は小さすぎて温度 200 K を進められません"},
      {"standstill inside the grid", 0x1p53 - 10, 0x1p53 + 100, 1, 0,
       "積分間隔 1 は小さすぎて温度 9.00719925474099E15 K を進められません"},
      {"infinite start", INFINITY, INFINITY, 1, 0, "積分間隔 1 は小さすぎて温度 INF K を進められません"},
      {"too many points", 200, 400, 1e-6, 0, "積分間隔 1E-6 では計算点が 10000001 点を超えます"},
      {"infinite end", 200, INFINITY, 1, 0, "積分間隔 1 では計算点が 10000001 点を超えます"},
  };
  for (const auto& g : grids) {
    TTscParameters p;
    p.To = g.to;
    p.Tend = g.tend;
    p.Interval = g.interval;
    if (!g.refusal) {
      EXPECT_EQ(GridPointCount(p), g.points) << g.name;
      continue;
    }
    Recorder r;
    bool started = false;
    r.calculator.OnStart = [&](std::size_t) { started = true; };
    try {
      r.Run(p);
      ADD_FAILURE() << g.name << ": not refused";
    } catch (const EIntervalError& e) {
      EXPECT_STREQ(e.what(), g.refusal) << g.name;
    }
    EXPECT_FALSE(started) << g.name;
    EXPECT_TRUE(r.events.empty()) << g.name;
  }
}

TEST(TscCalculator, OnStartTellsTheGridBeforeThePoints) {
  Recorder r;
  std::vector<std::size_t> starts;
  r.calculator.OnStart = [&](std::size_t points) {
    EXPECT_TRUE(r.events.empty());
    starts.push_back(points);
  };
  r.Run(TTscParameters{});
  EXPECT_EQ(starts, std::vector<std::size_t>{1001});
}

TEST(TscCalculator, AnErrorInACallbackEndsTheCalculation) {
  TTscCalculator c;
  int points = 0;
  c.OnPoint = [&](const TCurvePoint&) {
    if (++points == 3) throw EAbort();
  };
  EXPECT_THROW(c.Calculate(TTscParameters{}), EAbort);
  EXPECT_EQ(points, 3);
  EXPECT_GT(c.Imax, 0);  // Imax keeps what it reached
}

}  // namespace
}  // namespace tsc
