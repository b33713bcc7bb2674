// tsccurve's pictures (--image): the window's chart drawn off screen. Where the build has no window
// (TSC_BUILD_UI off), the same functions come from NoPictures.cpp: no picture options, no picture
// texts in --help, nothing drawn. The commands ask only this header, never the build.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/AnalysisPlots.h"
#include "app/CommandLine.h"
#include "calc/NumberFormat.h"
#include "calc/CurvePoint.h"

namespace tsc {

struct TFitResult;

// What --image and --size ask for.
struct TPictureRequest {
  struct TSize {
    int width, height;
  };
  std::optional<std::string> fileName;  // --image; none: no picture
  std::optional<TSize> size;            // --size; none: the window's chart size, or the command's own
};

// Whether this tsccurve draws pictures.
bool DrawsPictures();

// The options --image FILE and --size WxH, read into `request`; none where no pictures are drawn.
std::vector<TOption> PictureOptions(TPictureRequest& request);

// A curve drawn point by point. What goes wrong becomes a message given when the picture is
// written, so that the lines and reports go out as without the picture.
class TCurvePictureOutput {
 public:
  virtual ~TCurvePictureOutput() = default;
  virtual void Add(const TCurvePoint& point) = 0;
  // Writes the picture to the file --image names; the message of what failed, or empty.
  virtual std::string Write() = 0;
};

// The picture of a curve that `request` asks for, its axis labels in `numbers`; none without --image.
std::unique_ptr<TCurvePictureOutput> MakeCurvePicture(const TPictureRequest& request, const TNumberFormat& numbers);

// Draws a fit with the measured points T, I into the file --image names, its labels in `numbers`;
// the message of what failed (naming the file), or empty. Nothing without --image.
std::string WriteFitPicture(const TPictureRequest& request, const TFitResult& r, std::span<const double> T,
                            std::span<const double> I, const TNumberFormat& numbers);

// Draws a simulated model against T (ascending, one heating ramp): its current and its luminescence,
// each divided by its own maximum so that both share one axis, the legend naming each maximum.
// The message of what failed (naming the file), or empty. Nothing without --image.
std::string WriteModelPicture(const TPictureRequest& request, std::span<const double> T, std::span<const double> current,
                              std::span<const double> luminescence, const TNumberFormat& numbers);

// The size of an analysis plot and of a model's picture where --size does not say.
inline constexpr TPictureRequest::TSize kPlotPictureSize{640, 440};
// The size of a fit's picture where --size does not say: the fit over its residual panel.
inline constexpr TPictureRequest::TSize kFitPictureSize{800, 600};

// Draws `plot` (analysis/AnalysisPlots) as the analysis window draws it into the file --image names, its numbers in `numbers`; the message of what failed
// (naming the file), or empty. Nothing without --image.
std::string WriteAnalysisPicture(const TPictureRequest& request, const TStraightLinePlot& plot,
                                 const TNumberFormat& numbers);

}  // namespace tsc
