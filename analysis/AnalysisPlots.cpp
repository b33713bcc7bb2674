#include "analysis/AnalysisPlots.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>

namespace tsc {
namespace {

constexpr double kK = kCodataBoltzmannEv;

// A straight line y = a + b x drawn between x0 and x1.
TPlotSeries StraightLine(std::string name, double a, double b, double x0, double x1, std::size_t color, std::string key) {
  return {std::move(name), {x0, x1}, {a + b * x0, a + b * x1}, TPlotSeries::TKind::Line, color, std::move(key)};
}

std::pair<double, double> Span(const std::vector<double>& x) {
  if (x.empty()) return {0, 0};
  const auto [lo, hi] = std::minmax_element(x.begin(), x.end());
  return {*lo, *hi};
}

TStraightLinePlot ArrheniusPlot(std::string title, std::string yTitle) {
  return {std::move(title), "1/(kT) (1/eV)", std::move(yTitle), {}};
}

// The points and the fitted line of a Bucci result; the line drawn across `reach` when given.
void AddBucciLines(TStraightLinePlot& plot, const TBucciResult& r, const std::string& label, std::size_t color,
                   const std::string& suffix, std::optional<std::pair<double, double>> reach = {}) {
  TPlotSeries points{label + " ln τ", r.x, r.y, TPlotSeries::TKind::Points, color, "points" + suffix};
  const auto [x0, x1] = reach ? *reach : Span(r.x);
  char name[128];
  std::snprintf(name, sizeof name, "%s直線 (E = %.4f eV)", label.empty() ? "" : (label + " ").c_str(), r.E);
  if (label.empty()) points.name = "ln τ (τ = 残りの面積 / (βI))";
  plot.series.push_back(std::move(points));
  plot.series.push_back(StraightLine(name, r.lnTau0, r.E, x0, x1, color, "fit" + suffix));
}

}  // namespace

TStraightLinePlot InitialRisePlot(const TInitialRiseResult& r, bool backgroundTaken) {
  TStraightLinePlot plot = ArrheniusPlot("初期立ち上がり法: ln I と 1/(kT)", "ln I");
  TPlotSeries points{backgroundTaken ? "測定値 (背景除去後)" : "測定値", {}, {}, TPlotSeries::TKind::Points, 1, "points"};
  for (const TCurvePoint& p : r.used) points.x.push_back(1 / (kK * p.T)), points.y.push_back(std::log(p.I));
  const auto [x0, x1] = Span(points.x);
  plot.series.push_back(std::move(points));
  char name[96];
  std::snprintf(name, sizeof name, "直線 (E = %.4f ± %.2g eV)", r.E, r.EStandardError);
  plot.series.push_back(StraightLine(name, r.lnPrefactor, -r.E, x0, x1, 0, "fit"));
  return plot;
}

TStraightLinePlot BucciLinePlot(const TBucciResult& r) {
  TStraightLinePlot plot = ArrheniusPlot("Bucci プロット: ln τ と 1/(kT)", "ln τ (τ: s)");
  AddBucciLines(plot, r, "", 1, "");
  plot.series[1].color = 0;
  return plot;
}

TStraightLinePlot HeatingRatePlot(const THeatingRateResult& r) {
  TStraightLinePlot plot = ArrheniusPlot("昇温速度法: ln(Tm²/β) と 1/(kTm)", "ln(Tm²/β) (Tm: K, β: K/s)");
  plot.xTitle = "1/(kTm) (1/eV)";
  TPlotSeries points{"ln(Tm²/β)", {}, {}, TPlotSeries::TKind::Points, 1, "points"};
  for (const THeatingRateRow& row : r.rows)
    if (row.Tm) points.x.push_back(1 / (kK * *row.Tm)), points.y.push_back(std::log(*row.Tm * *row.Tm / row.beta));
  const auto [x0, x1] = Span(points.x);
  plot.series.push_back(std::move(points));
  if (r.fit) {
    const THeatingRateFit& f = *r.fit;
    char name[96];
    std::snprintf(name, sizeof name, "直線 (E = %.4f eV)", f.E);
    plot.series.push_back(StraightLine(name, std::log(f.E / kK) - f.lnFrequency, f.E, x0, x1, 0, "fit"));
  }
  return plot;
}

TStraightLinePlot PartialHeatingPlot(const TPartialHeatingResult& r, bool energy) {
  TPlotSeries tm{"Tm", {}, {}, TPlotSeries::TKind::Points, 0, "tm"};
  TPlotSeries e{"E (初期立ち上がり)", {}, {}, TPlotSeries::TKind::Points, 1, "energy"};
  for (const TPartialHeatingRow& row : r.rows) {
    if (row.Tm) tm.x.push_back(row.stopT), tm.y.push_back(*row.Tm);
    if (row.E) e.x.push_back(row.stopT), e.y.push_back(*row.E);
  }
  TStraightLinePlot plot{"", "Tstop (K)", "", {}};
  if (energy) {
    plot.title = "部分加熱: 初期立ち上がりの E と Tstop";
    plot.yTitle = "E (eV)";
    tm.name.clear();
    plot.series = {std::move(tm), std::move(e)};
    return plot;
  }
  plot.title = "部分加熱: Tm と Tstop";
  plot.yTitle = "Tm (K)";
  e.name.clear();
  const auto [lo, hi] = Span(tm.x);
  plot.series = {std::move(tm), std::move(e)};
  plot.series.push_back({"Tm = Tstop", {lo, hi}, {lo, hi}, TPlotSeries::TKind::DashedLine, 6, "tm_equals_tstop"});
  return plot;
}

TStraightLinePlot ThermalSamplingPlot(const TThermalSamplingResult& r) {
  TStraightLinePlot plot = ArrheniusPlot("熱サンプリング: Bucci の直線と補償点", "ln τ (τ: s)");
  // The lines reach to the compensation point's 1/(kTc), where there is one.
  const double xc = r.compensation ? 1 / (kK * r.compensation->Tc) : 0;
  for (std::size_t i = 0; i < r.lines.size(); ++i) {
    const TSampledLine& l = r.lines[i];
    if (!l.bucci) continue;
    auto reach = Span(l.bucci->x);
    if (r.compensation) reach = {std::min(reach.first, xc), std::max(reach.second, xc)};
    AddBucciLines(plot, *l.bucci, l.label, i, "_" + std::to_string(i + 1), reach);
  }
  if (!r.compensation) return plot;
  const TCompensationPoint& p = *r.compensation;
  plot.series.push_back({"補償点 (Tc = " + Readable(p.Tc) + " K, τc = " + Readable(p.tauC) + " s)", {xc}, {p.lnTauC},
                         TPlotSeries::TKind::Points, 6, "compensation_point"});
  // A dashed guide across the plot through the point, so that where the lines meet is seen.
  double lowest = p.lnTauC, highest = p.lnTauC;
  for (const TPlotSeries& s : plot.series)
    for (double y : s.y) lowest = std::min(lowest, y), highest = std::max(highest, y);
  plot.series.push_back({"1/(kTc)", {xc, xc}, {lowest, highest}, TPlotSeries::TKind::DashedLine, 6, "compensation_guide"});
  return plot;
}

}  // namespace tsc
