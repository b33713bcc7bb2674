// The straight-line plots of the analyses (Arrhenius, Bucci, heating-rate, Tm–Tstop, compensation)
// as data: sets of points and lines on plain x and y axes, each with the name its legend row shows
// and the key its CSV and JSON lines carry. The analysis window and tsccurve --analyse draw them
// alike (ui/analysischart), and tsccurve writes their points.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "analysis/Bucci.h"
#include "analysis/HeatingRateSeries.h"
#include "analysis/InitialRise.h"
#include "analysis/PartialHeating.h"
#include "analysis/ThermalSampling.h"

namespace tsc {

struct TPlotSeries {
  enum class TKind { Points, Line, DashedLine };
  std::string name;  // the legend's row; empty: written (CSV, JSON) but not drawn
  std::vector<double> x, y;
  TKind kind = TKind::Points;
  std::size_t color = 0;  // the n-th colour of the plot's colours: points and their line share one
  std::string key;        // the line's name in CSV and JSON: "points", "fit", "line_2"...
};

struct TStraightLinePlot {
  std::string title, xTitle, yTitle;  // in the window's language
  std::vector<TPlotSeries> series;
};

// ln I of the points used against 1/(kT), and the fitted line.
TStraightLinePlot InitialRisePlot(const TInitialRiseResult& r, bool backgroundTaken);
// ln τ against 1/(kT), and the fitted line.
TStraightLinePlot BucciLinePlot(const TBucciResult& r);
// ln(Tm²/β) of each curve against 1/(kTm), and the line where there is a fit.
TStraightLinePlot HeatingRatePlot(const THeatingRateResult& r);
// Tm (with the line Tm = Tstop) or, with `energy`, the initial-rise E against Tstop; the other set
// is kept, not drawn.
TStraightLinePlot PartialHeatingPlot(const TPartialHeatingResult& r, bool energy);
// Each sampled curve's Bucci points and line, the lines reaching to the compensation point, the
// point and a dashed guide through it.
TStraightLinePlot ThermalSamplingPlot(const TThermalSamplingResult& r);

}  // namespace tsc
