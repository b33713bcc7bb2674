#include "app/FitPicture.h"

#include <QColor>
#include <QString>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "calc/ResultText.h"
#include "ui/chart/ChartImage.h"
#include "ui/chart/TscChart.h"

namespace tsc {
namespace {

// Components in turn take these colours, apart from the measured points (navy) and the sum (red,
// the colour of the window's curve).
const QColor kComponentColors[] = {{0, 128, 0},   {255, 0, 255}, {255, 128, 0}, {0, 160, 160},
                                   {128, 64, 0},  {128, 0, 255}, {96, 160, 0},  {0, 96, 255}};
const QColor kMeasuredColor(0, 0, 128);
const QColor kFitColor(255, 0, 0);
const QColor kBackgroundColor(96, 96, 96);

// The model's curves are drawn from this many temperatures across the measured span (more than
// the widest picture has pixel columns, so that a narrow peak keeps its top).
constexpr std::size_t kModelSamples = 8001;

}  // namespace

void WriteFitPicture(const TFitResult& r, std::span<const double> T, std::span<const double> I, TImageSize size,
                     const TNumberFormat& numbers, const std::string& fileName) {
  TCurvePicture picture(size, numbers);
  TChart& chart = picture.Chart();

  // The measured points in ascending T (ties in the file's order).
  std::vector<std::size_t> order(std::min(T.size(), I.size()));
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return T[a] < T[b]; });
  // Currents of a few picoamperes would all show as 0 in the axis labels: the current axis is then
  // drawn in units of a power of ten, which its title names.
  double largest = 0;
  for (std::size_t i : order)
    if (std::isfinite(I[i])) largest = std::max(largest, std::fabs(I[i]));
  double scale = 1;
  if (largest > 0 && (largest < 1 || largest >= 1e6)) {
    const int exponent = static_cast<int>(std::floor(std::log10(largest)));
    scale = std::pow(10.0, -exponent);
    chart.SetLeftAxisTitle(QStringLiteral("電流I (×1E%1)").arg(exponent));
  }
  std::vector<double> xs, ys;
  xs.reserve(order.size());
  ys.reserve(order.size());
  for (std::size_t i : order) {
    xs.push_back(T[i]);
    ys.push_back(I[i] * scale);
  }
  chart.AddNamedSeries(QStringLiteral("測定値"), {kMeasuredColor, 1, true}).AddSortedXY(xs.data(), ys.data(), xs.size());
  if (xs.empty()) {
    picture.Write(fileName);
    return;
  }

  const double from = xs.front();
  const double to = xs.back();
  std::vector<double> grid(from < to ? kModelSamples : 1);
  for (std::size_t i = 0; i < grid.size(); ++i)
    grid[i] = i + 1 == grid.size() ? to : from + (to - from) * static_cast<double>(i) / static_cast<double>(grid.size() - 1);

  const TGlowModel& m = r.model;
  std::vector<double> sum(grid.size());
  std::vector<double> values(grid.size());
  TFastLineSeries& fit = chart.AddNamedSeries(QStringLiteral("フィット"), {kFitColor, 2, false});
  for (std::size_t k = 0; k < m.peaks.size(); ++k) {
    const QString name = QStringLiteral("ピーク%1 (Tm = %2 K)")
                             .arg(k + 1)
                             .arg(QString::fromStdString(TemperatureText(m.peaks[k].Tm, numbers)));
    const QColor color = kComponentColors[k % std::size(kComponentColors)];
    for (std::size_t i = 0; i < grid.size(); ++i) {
      values[i] = PeakIntensity(m.kinetics, m.peaks[k], grid[i]) * scale;
      sum[i] += values[i];
    }
    chart.AddNamedSeries(name, {color, 1, false}).AddSortedXY(grid.data(), values.data(), grid.size());
  }
  if (m.background != TBackground::None) {
    for (std::size_t i = 0; i < grid.size(); ++i) {
      values[i] = BackgroundValue(m.background, m.backgroundParameters, grid[i]) * scale;
      sum[i] += values[i];
    }
    chart.AddNamedSeries(QStringLiteral("バックグラウンド"), {kBackgroundColor, 1, false, Qt::DashLine})
        .AddSortedXY(grid.data(), values.data(), grid.size());
  }
  fit.AddSortedXY(grid.data(), sum.data(), grid.size());
  picture.Write(fileName);
}

}  // namespace tsc
