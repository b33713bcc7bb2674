// The measured-curve reader on any bytes. Whatever the bytes, it either raises EMeasuredCurveError
// with a code and a message or gives equally many temperatures and intensities, each finite, every
// temperature above 0 K, and where columns are chosen as many times and sigmas (each above 0).
#include <cmath>
#include <cstdint>
#include <string_view>

#include "FuzzCheck.h"
#include "fit/MeasuredCurve.h"

namespace {

void Check(std::string_view text, const tsc::TMeasuredReadOptions& options) {
  try {
    const tsc::TMeasuredCurve curve = tsc::ReadMeasuredCurve(text, options);
    FUZZ_CHECK(curve.T.size() == curve.I.size(), "columns of different lengths");
    FUZZ_CHECK(curve.t.empty() || curve.t.size() == curve.T.size(), "a time column of another length");
    FUZZ_CHECK(curve.sigma.empty() || curve.sigma.size() == curve.T.size(), "a sigma column of another length");
    for (std::size_t i = 0; i < curve.T.size(); ++i) {
      FUZZ_CHECK(std::isfinite(curve.T[i]) && curve.T[i] > 0, "a temperature not finite or not above 0 K");
      FUZZ_CHECK(std::isfinite(curve.I[i]), "an intensity not finite");
      FUZZ_CHECK(curve.sigma.empty() || curve.sigma[i] > 0, "a sigma not above 0");
    }
  } catch (const tsc::EMeasuredCurveError& e) {
    FUZZ_CHECK(*e.what() != '\0' && !e.code().empty(), "an error without a message or code");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  tsc::TMeasuredReadOptions options;
  options.minPoints = 0;
  for (const tsc::TTemperatureUnit unit : {tsc::TTemperatureUnit::Kelvin, tsc::TTemperatureUnit::Celsius}) {
    options.unit = unit;
    Check(text, options);
  }
  options.columns = tsc::ParseColumnChoice("t=1,T=T,I=3,sigma=4");
  Check(text, options);
  return 0;
}
