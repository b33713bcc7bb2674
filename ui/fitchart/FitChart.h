// The drawing of a fit on Chart1's chart, the one home of it for the fit window and for tsccurve's
// --fit --image: the measured points, the fitted sum, each component and the background, and on a
// chart of its own under it the residual. Both are flat, so that a point falls on the pixels of its
// axis labels, with the temperature axis lined up and zoomed together (TFitPanels).
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "calc/NumberFormat.h"
#include "fit/GlowFit.h"
#include "ui/chart/ImageFormat.h"

namespace tsc {

class TChart;

// The colour of component k (0 for the first peak) in the fit's drawing.
QColor FitComponentColor(std::size_t k);

// The factor the drawing multiplies currents by: 1, or 10^-e where the largest |I| is below 1 or
// at least 10^6 (e its decimal exponent), since currents of a few picoamperes would all show as 0
// in the axis labels. 7.1e-14 gives 1e14; 0.5 gives 10; 3 gives 1.
double FitCurrentScale(std::span<const double> I);

// The left axis title for currents I drawn multiplied by FitCurrentScale(I): "電流I (×1E-14)", or
// "電流I" where they are drawn as they are.
QString CurrentAxisTitle(std::span<const double> I);

// The fit chart over the residual panel, as the fit window shows them and as their picture draws
// them: both flat, the fit chart's temperature axis titled 温度 T (K) and its legend on top, the
// residual panel titled and without a legend. The residual panel takes ResidualPanelHeight of the
// height, the rest the fit chart; both plots are lined up (TChart::AlignPlotWith), and a zoom, scroll or undone zoom of either moves the
// other's temperature axis to the same range.
class TFitPanels : public QWidget {
 public:
  // Takes both charts as its children.
  TFitPanels(TChart* fit, TChart* residual, QWidget* parent = nullptr);
  TChart& Fit() const { return *fit_; }
  TChart& Residual() const { return *residual_; }
  // The residual panel's share of a height of both: a quarter, at least 120 pixels (half of a
  // height below 240) and at most 200, so that its axis carries a few labels. 600 gives 150; 300
  // gives 120; 160 gives 80; 1000 gives 200.
  static int ResidualPanelHeight(int height);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Arrange();
  TChart* fit_;
  TChart* residual_;
};

// Adds the measured curve T, I (in any order of T) to chart as points named 測定値, in ascending T,
// its currents multiplied by FitCurrentScale(I), which the left axis title then names
// ("電流I (×1E-14)"). Returns the temperatures in ascending order.
std::vector<double> AddMeasuredSeries(TChart& chart, std::span<const double> T, std::span<const double> I);

// Adds the fit r of the measured curve T, I (in any order of T) to chart, its numbers written in
// `numbers`: 測定値 (the measured points, in ascending T), フィット (the fitted sum), ピーク k
// (Tm = … K) for each peak in the order of r.model.peaks, and バックグラウンド when the fit has
// one; 測定値 as AddMeasuredSeries adds it, the model's curves from 8001 temperatures across the
// measured span, on the same scale. A curve without points adds the empty 測定値 series alone.
void AddFitSeries(TChart& chart, const TFitResult& r, std::span<const double> T, std::span<const double> I,
                  const TNumberFormat& numbers);

// Puts the residual of the fit (r.residual: measured minus fitted, background included) at each
// measured point in ascending T on chart as points named 残差, with a left axis title that says so. The
// residuals are drawn in units of a power of ten by the rule of FitCurrentScale applied to them,
// which the axis title names ("残差 (×1E-16)").
void AddResidualSeries(TChart& chart, const TFitResult& r, std::span<const double> T, std::span<const double> I);

// Draws AddFitSeries and AddResidualSeries on TFitPanels of `size` and writes their picture to
// fileName, completely or not at all: in `format`, or without one in the format of the name's
// suffix (PNG or SVG). Raises EFCreateError for a name of no picture format, what WriteChartImage
// raises, and std::bad_alloc.
void WriteFitPicture(const TFitResult& r, std::span<const double> T, std::span<const double> I, TImageSize size,
                     const TNumberFormat& numbers, const std::string& fileName);
void WriteFitPicture(const TFitResult& r, std::span<const double> T, std::span<const double> I, TImageSize size,
                     const TNumberFormat& numbers, const std::string& fileName, TImageFormat format);

}  // namespace tsc
