// The picture module: TCurvePicture behind the plain C interface of CurveImageModule.h.
#include "app/CurveImageModule.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "calc/ResultText.h"
#include "resultfile/FileErrors.h"
#include "ui/chart/ChartImage.h"

#define TSC_EXPORT extern "C" __attribute__((visibility("default")))

struct TsccurveImage {
  explicit TsccurveImage(tsc::TImageSize size) : picture(size) {}
  tsc::TCurvePicture picture;
  // A point that could not be added: the picture would lack it, so it is not written.
  bool pointLost = false;
};

namespace {

void CopyMessage(const std::string& message, char* error, std::size_t errorSize) {
  if (error == nullptr || errorSize == 0) return;
  const std::size_t n = std::min(message.size(), errorSize - 1);
  std::memcpy(error, message.data(), n);
  error[n] = '\0';
}

}  // namespace

TSC_EXPORT TsccurveImage* tsccurve_image_create(int width, int height) {
  const auto size = tsc::ParseImageSize(std::to_string(width) + "x" + std::to_string(height));
  if (!size) return nullptr;
  try {
    // The module keeps its own copy of the number settings: the axis labels read the decimal
    // separator and group thousands as the window's do in this locale.
    tsc::SetDecimalSeparator(tsc::DecimalSeparatorFromLocale());
    tsc::SetThousandsSeparator(tsc::ThousandsSeparatorFromLocale());
    return new TsccurveImage(*size);
  } catch (...) {
    return nullptr;
  }
}

TSC_EXPORT void tsccurve_image_add(TsccurveImage* image, double T, double I) {
  if (image == nullptr) return;
  try {
    image->picture.Add(tsc::TCurvePoint{T, I});
  } catch (...) {
    image->pointLost = true;
  }
}

TSC_EXPORT int tsccurve_image_write(TsccurveImage* image, const char* fileName, char* error,
                                    std::size_t errorSize) {
  try {
    if (image == nullptr || fileName == nullptr) throw tsc::EWriteError();
    if (image->pointLost) throw std::bad_alloc();
    image->picture.Write(fileName);
    return 1;
  } catch (const tsc::Error& e) {
    CopyMessage(e.what(), error, errorSize);
  } catch (const std::bad_alloc&) {
    CopyMessage("not enough memory", error, errorSize);
  } catch (...) {
    CopyMessage(std::string(tsc::kWriteErrorMessage), error, errorSize);
  }
  return 0;
}

TSC_EXPORT void tsccurve_image_destroy(TsccurveImage* image) { delete image; }
