// The picture of a fit for tsccurve's --fit --image: the measured points, the fitted sum and each
// component, drawn with the window's chart.
#pragma once

#include <span>
#include <string>

#include "calc/NumberFormat.h"
#include "fit/GlowFit.h"
#include "ui/chart/ImageFormat.h"

namespace tsc {

// Draws the fit r of the measured curve T, I (in any order of T), its numbers written in `numbers`,
// and writes it to fileName, PNG or SVG by its suffix, completely or not at all. The legend names 測定値 (the measured points),
// フィット (the fitted sum), ピーク k (Tm = … K) for each peak in the order of r.model.peaks, and
// バックグラウンド when the fit has one. Raises what TCurvePicture::Write raises and std::bad_alloc.
void WriteFitPicture(const TFitResult& r, std::span<const double> T, std::span<const double> I, TImageSize size,
                     const TNumberFormat& numbers, const std::string& fileName);

}  // namespace tsc
