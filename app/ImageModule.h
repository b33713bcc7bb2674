// tsccurve's side of the picture module: finding and loading it, and a picture made through it.
#pragma once

#include <string>

#include "app/CurveImageModule.h"
#include "calc/TscCalculator.h"
#include "ui/chart/ImageFormat.h"

namespace tsc {

struct TImageModule {
  TImageCreate create = nullptr;
  TImageAdd add = nullptr;
  TImageWrite write = nullptr;
  TImageDestroy destroy = nullptr;
};

// Loads the picture module from the program's own folder (the build tree), else from its installed
// place relative to that folder. On failure, error says what was looked for and what went wrong.
// The module stays loaded until the program ends.
bool LoadImageModule(TImageModule& module, std::string& error);

// A picture drawn by the module; raises std::bad_alloc when the module cannot make one.
class TModulePicture {
 public:
  TModulePicture(const TImageModule& module, TImageSize size);
  ~TModulePicture();
  TModulePicture(const TModulePicture&) = delete;
  TModulePicture& operator=(const TModulePicture&) = delete;

  void Add(const TCurvePoint& point) { module_.add(image_, point.T, point.I); }
  // Writes the picture to fileName; the message of what failed, or empty.
  std::string Write(const std::string& fileName);

 private:
  TImageModule module_;
  TsccurveImage* image_;
};

}  // namespace tsc
