#include "ui/analysischart/AnalysisChart.h"

#include <QColor>
#include <QString>

#include <algorithm>
#include <iterator>
#include <numeric>
#include <vector>

#include "ui/chart/TscChart.h"

namespace tsc {
namespace {

// The colours of an analysis plot's sets, in turn: distinct on white and in grey print.
const QColor kPlotColors[] = {QColor(200, 0, 0),   QColor(0, 0, 180),  QColor(0, 130, 0),   QColor(160, 0, 160),
                              QColor(200, 110, 0), QColor(0, 140, 150), QColor(90, 90, 90), QColor(120, 60, 0)};

// The set's points in rising x (the chart's series take them so); a line keeps its shape.
void AddPlotSeries(TChart& chart, const TPlotSeries& s) {
  const std::size_t n = std::min(s.x.size(), s.y.size());
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&s](std::size_t a, std::size_t b) { return s.x[a] < s.x[b]; });
  std::vector<double> xs, ys;
  for (std::size_t i : order) xs.push_back(s.x[i]), ys.push_back(s.y[i]);
  const QColor color = kPlotColors[s.color % std::size(kPlotColors)];
  TSeriesStyle style{color, 1, s.kind == TPlotSeries::TKind::Points};
  if (s.kind == TPlotSeries::TKind::DashedLine) style.line = Qt::DashLine;
  if (s.kind == TPlotSeries::TKind::Line) style.width = 2;
  chart.AddNamedSeries(QString::fromStdString(s.name), style).AddSortedXY(xs.data(), ys.data(), n);
}

}  // namespace

void DrawStraightLinePlot(TChart& chart, const TStraightLinePlot& plot) {
  chart.SetFlat(true);
  chart.SetAxisMargin(0.04);
  chart.SetTitle(QString::fromStdString(plot.title));
  chart.SetLeftAxisTitle(QString::fromStdString(plot.yTitle));
  chart.SetBottomAxisTitle(QString::fromStdString(plot.xTitle));
  for (const TPlotSeries& s : plot.series)
    if (!s.name.empty() && !s.x.empty()) AddPlotSeries(chart, s);
}

}  // namespace tsc
