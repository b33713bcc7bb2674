// The fit on any curve. The input's first byte chooses the kinetics, background and number of peaks;
// the rest are pairs of doubles (T, I), at most 48 of them, of any value. Whatever they are, the fit
// ends (no fault), and a fitted result carries only finite figures, errors not below 0 or undetermined, as many peaks
// as it reports, and a report whose JSON is valid JSON; a failed one carries a reason and no peaks.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <nlohmann/json.hpp>

#include "FuzzCheck.h"
#include "fit/FitReport.h"
#include "fit/GlowFit.h"

namespace {

// A finite value with a finite error not below 0, or with an error marked undetermined (NaN).
bool Good(const tsc::TEstimate& e) {
  if (!std::isfinite(e.value)) return false;
  return e.errorDetermined ? std::isfinite(e.error) && e.error >= 0 : std::isnan(e.error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  tsc::TFitOptions options;
  const std::uint8_t choice = data[0];
  options.kinetics = static_cast<tsc::TKinetics>(choice % 3);
  options.background = static_cast<tsc::TBackground>((choice / 3) % 3);
  if (const unsigned peaks = (choice / 9) % 4) options.peakCount = peaks;
  options.starts = 2;
  options.threads = 1;
  std::vector<double> T, I;
  for (std::size_t at = 1; at + 16 <= size && T.size() < 48; at += 16) {
    double t, i;
    std::memcpy(&t, data + at, 8);
    std::memcpy(&i, data + at + 8, 8);
    T.push_back(t);
    I.push_back(i);
  }
  const tsc::TFitResult r = tsc::FitGlowCurve(T, I, options);
  if (r.status != tsc::TFitStatus::Fitted) {
    FUZZ_CHECK(!r.failure.empty(), "a failure without a reason");
    FUZZ_CHECK(r.peaks.empty(), "a failure with peaks");
    return 0;
  }
  FUZZ_CHECK(!r.peaks.empty() && r.peaks.size() == r.model.peaks.size(), "peaks");
  for (const tsc::TFittedPeak& p : r.peaks) {
    FUZZ_CHECK(Good(p.Im) && Good(p.E) && Good(p.Tm) && Good(p.s) && Good(p.area), "a figure not finite");
    FUZZ_CHECK(!p.b || Good(*p.b), "b not finite");
  }
  FUZZ_CHECK(std::isfinite(r.reducedChiSquare), "reduced chi-square not finite");
  FUZZ_CHECK(r.fitted.size() == T.size() && r.residual.size() == T.size(), "fitted curve or residual missing");
  FUZZ_CHECK(nlohmann::json::accept(tsc::FitReportJson(r)), "the report's JSON is not JSON");
  return 0;
}
