#include "ui/fitchart/FitChart.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numeric>
#include <optional>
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

// The free part of both panels' automatic ranges beyond the points, so that the markers at the ends
// are drawn whole; the same on both, so that their temperature axes span the same.
constexpr double kPanelAxisMargin = 0.02;

// The model's curves are drawn from this many temperatures across the measured span (more than
// the widest picture has pixel columns, so that a narrow peak keeps its top).
constexpr std::size_t kModelSamples = 8001;

// The indices of the first n points in ascending T, ties in the file's order.
std::vector<std::size_t> AscendingOrder(std::span<const double> T, std::size_t n) {
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return T[a] < T[b]; });
  return order;
}

// The decimal exponent of the largest finite |I| where the currents are drawn in units of a power
// of ten (see FitCurrentScale), none where they are drawn as they are.
std::optional<int> CurrentExponent(std::span<const double> I) {
  double largest = 0;
  for (double v : I)
    if (std::isfinite(v)) largest = std::max(largest, std::fabs(v));
  if (largest > 0 && (largest < 1 || largest >= 1e6)) return static_cast<int>(std::floor(std::log10(largest)));
  return std::nullopt;
}

// The title of an axis of currents in units of 10^exponent: "電流I (×1E-14)".
QString ScaledTitle(const QString& quantity, std::optional<int> exponent) {
  return exponent ? QStringLiteral("%1 (×1E%2)").arg(quantity).arg(*exponent) : quantity;
}

}  // namespace

TFitPanels::TFitPanels(TChart* fit, TChart* residual, QWidget* parent) : QWidget(parent), fit_(fit), residual_(residual) {
  fit_->setParent(this);
  residual_->setParent(this);
  for (TChart* chart : {fit_, residual_}) {
    chart->SetFlat(true);
    chart->SetAxisMargin(kPanelAxisMargin);
  }
  fit_->SetBottomAxisTitle(QStringLiteral("温度 T (K)"));
  fit_->SetLegendPlace(TLegendPlace::Top);
  // Its one series is named by its titles.
  residual_->SetLegendPlace(TLegendPlace::None);
  residual_->SetLeftAxisAroundZero(true);
  residual_->SetTitle(QStringLiteral("残差（測定値 − フィット）"));
  residual_->SetLeftAxisTitle(QStringLiteral("残差"));
  fit_->AlignPlotWith(residual_);
  fit_->OnViewChanged = [this] { residual_->SetBottomAxisRange(fit_->BottomAxisRange()); };
  residual_->OnViewChanged = [this] { fit_->SetBottomAxisRange(residual_->BottomAxisRange()); };
  Arrange();
}

int TFitPanels::ResidualPanelHeight(int height) { return std::clamp(height / 4, std::min(120, height / 2), 200); }

void TFitPanels::resizeEvent(QResizeEvent* event) {
  Arrange();
  QWidget::resizeEvent(event);
}

void TFitPanels::Arrange() {
  const int residual = ResidualPanelHeight(height());
  fit_->setGeometry(0, 0, width(), height() - residual);
  residual_->setGeometry(0, height() - residual, width(), residual);
}

QColor FitComponentColor(std::size_t k) { return kComponentColors[k % std::size(kComponentColors)]; }

double FitCurrentScale(std::span<const double> I) {
  const std::optional<int> exponent = CurrentExponent(I);
  return exponent ? std::pow(10.0, -*exponent) : 1;
}

QString CurrentAxisTitle(std::span<const double> I) { return ScaledTitle(QStringLiteral("電流I"), CurrentExponent(I)); }

std::vector<double> AddMeasuredSeries(TChart& chart, std::span<const double> T, std::span<const double> I) {
  const std::size_t n = std::min(T.size(), I.size());
  const std::vector<std::size_t> order = AscendingOrder(T, n);
  const std::optional<int> exponent = CurrentExponent(I.first(n));
  const double scale = exponent ? std::pow(10.0, -*exponent) : 1;
  if (exponent) chart.SetLeftAxisTitle(ScaledTitle(QStringLiteral("電流I"), exponent));
  std::vector<double> xs, ys;
  xs.reserve(order.size());
  ys.reserve(order.size());
  for (std::size_t i : order) {
    xs.push_back(T[i]);
    ys.push_back(I[i] * scale);
  }
  chart.AddNamedSeries(QStringLiteral("測定値"), {kMeasuredColor, 1, true}).AddSortedXY(xs.data(), ys.data(), xs.size());
  return xs;
}

void AddFitSeries(TChart& chart, const TFitResult& r, std::span<const double> T, std::span<const double> I,
                  const TNumberFormat& numbers) {
  const std::vector<double> xs = AddMeasuredSeries(chart, T, I);
  if (xs.empty()) return;
  const double scale = FitCurrentScale(I.first(std::min(T.size(), I.size())));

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
    for (std::size_t i = 0; i < grid.size(); ++i) {
      values[i] = PeakIntensity(m.kinetics, m.peaks[k], grid[i]) * scale;
      sum[i] += values[i];
    }
    // The colours come round again after eight peaks: the line's pattern tells those apart.
    const Qt::PenStyle lines[] = {Qt::SolidLine, Qt::DashDotLine, Qt::DotLine};
    const Qt::PenStyle line = lines[k / std::size(kComponentColors) % std::size(lines)];
    chart.AddNamedSeries(name, {FitComponentColor(k), 1, false, line}).AddSortedXY(grid.data(), values.data(), grid.size());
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
}

void AddResidualSeries(TChart& chart, const TFitResult& r, std::span<const double> T, std::span<const double> I) {
  const std::size_t n = std::min({T.size(), I.size(), r.residual.size()});
  std::vector<double> xs, ys;
  xs.reserve(n);
  ys.reserve(n);
  for (std::size_t i : AscendingOrder(T, n)) {
    xs.push_back(T[i]);
    ys.push_back(r.residual[i]);
  }
  // On a scale of their own: the residual of a good fit is far below the currents.
  const std::optional<int> exponent = CurrentExponent(ys);
  if (exponent) {
    const double scale = std::pow(10.0, -*exponent);
    for (double& y : ys) y *= scale;
  }
  chart.SetLeftAxisTitle(ScaledTitle(QStringLiteral("残差"), exponent));
  chart.AddNamedSeries(QStringLiteral("残差"), {kMeasuredColor, 1, true}).AddSortedXY(xs.data(), ys.data(), xs.size());
}

namespace {

// Draws the fit on panels of `size`, made after the application object a picture needs, and hands
// them to `write`.
template <class Write>
void DrawFitPicture(const TFitResult& r, std::span<const double> T, std::span<const double> I, TImageSize size,
                    const TNumberFormat& numbers, const Write& write) {
  const TPictureApplication application;
  TFitPanels panels(new TChart, new TChart);
  panels.Fit().SetNumberFormat(numbers);
  panels.Residual().SetNumberFormat(numbers);
  panels.resize(size.width, size.height);
  AddFitSeries(panels.Fit(), r, T, I, numbers);
  AddResidualSeries(panels.Residual(), r, T, I);
  write(panels);
}

}  // namespace

void WriteFitPicture(const TFitResult& r, std::span<const double> T, std::span<const double> I, TImageSize size,
                     const TNumberFormat& numbers, const std::string& fileName) {
  DrawFitPicture(r, T, I, size, numbers, [&](QWidget& panels) { WriteChartImage(panels, fileName); });
}

void WriteFitPicture(const TFitResult& r, std::span<const double> T, std::span<const double> I, TImageSize size,
                     const TNumberFormat& numbers, const std::string& fileName, TImageFormat format) {
  DrawFitPicture(r, T, I, size, numbers, [&](QWidget& panels) { WriteChartImage(panels, fileName, format); });
}

}  // namespace tsc
