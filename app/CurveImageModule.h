// The picture module of tsccurve: the window's chart, drawn off screen, in a library that tsccurve
// loads only when it is asked for a picture, so that its other runs never load Qt. A plain C
// interface with an opaque handle; no exception crosses it.
#pragma once

#include <cstddef>

extern "C" {

struct TsccurveImage;

// A picture of the given size (each side 1 to kMaxImageSide), as the window's chart shows a curve
// after CLEAR; null when it cannot be made.
TsccurveImage* tsccurve_image_create(int width, int height);
// Adds the next point of the curve; the points are kept once, in the chart's series. A point that
// cannot be added (no memory) makes the write fail.
void tsccurve_image_add(TsccurveImage* image, double T, double I);
// Writes the picture to fileName, PNG or SVG by its suffix, atomically. Returns 1 on success; 0 on
// failure, with the message of what failed in error (cut to errorSize bytes, ended by a 0 byte).
int tsccurve_image_write(TsccurveImage* image, const char* fileName, char* error, std::size_t errorSize);
void tsccurve_image_destroy(TsccurveImage* image);

}  // extern "C"

namespace tsc {

// The functions of the interface as tsccurve finds them in the loaded module, by these names.
using TImageCreate = decltype(&tsccurve_image_create);
using TImageAdd = decltype(&tsccurve_image_add);
using TImageWrite = decltype(&tsccurve_image_write);
using TImageDestroy = decltype(&tsccurve_image_destroy);
inline constexpr const char* kImageCreateName = "tsccurve_image_create";
inline constexpr const char* kImageAddName = "tsccurve_image_add";
inline constexpr const char* kImageWriteName = "tsccurve_image_write";
inline constexpr const char* kImageDestroyName = "tsccurve_image_destroy";

}  // namespace tsc
