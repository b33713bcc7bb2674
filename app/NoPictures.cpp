// tsccurve's pictures where the build has no window: none are drawn, no option asks for one.
#include "app/Pictures.h"

namespace tsc {

bool DrawsPictures() { return false; }

std::vector<TOption> PictureOptions(TPictureRequest&) { return {}; }

std::unique_ptr<TCurvePictureOutput> MakeCurvePicture(const TPictureRequest&, const TNumberFormat&) {
  return nullptr;
}

std::string WriteFitPicture(const TPictureRequest&, const TFitResult&, std::span<const double>,
                            std::span<const double>, const TNumberFormat&) {
  return {};
}

std::string WriteModelPicture(const TPictureRequest&, std::span<const double>, std::span<const double>,
                              std::span<const double>, const TNumberFormat&) {
  return {};
}

std::string WriteAnalysisPicture(const TPictureRequest&, const TStraightLinePlot&, const TNumberFormat&) { return {}; }

}  // namespace tsc
