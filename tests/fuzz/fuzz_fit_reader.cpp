// The measured-curve reader on any bytes. Whatever the bytes, it either raises EMeasuredCurveError
// with a message or gives equally many temperatures and intensities, each finite, every temperature
// above 0 K.
#include <cmath>
#include <cstdint>
#include <string_view>

#include "FuzzCheck.h"
#include "fit/MeasuredCurve.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const tsc::TTemperatureUnit unit : {tsc::TTemperatureUnit::Kelvin, tsc::TTemperatureUnit::Celsius}) {
    try {
      const tsc::TMeasuredCurve curve = tsc::ReadMeasuredCurve(text, unit, 0);
      FUZZ_CHECK(curve.T.size() == curve.I.size(), "columns of different lengths");
      for (std::size_t i = 0; i < curve.T.size(); ++i) {
        FUZZ_CHECK(std::isfinite(curve.T[i]) && curve.T[i] > 0, "a temperature not finite or not above 0 K");
        FUZZ_CHECK(std::isfinite(curve.I[i]), "an intensity not finite");
      }
    } catch (const tsc::EMeasuredCurveError& e) {
      FUZZ_CHECK(*e.what() != '\0', "an error without a message");
    }
  }
  return 0;
}
