// The peak analysis and its text forms on any points, and the reading of a sweep on any text. The
// input's first 64 bytes are the eight entered quantities (the window's initial entries where the
// input ends early), the rest pairs of doubles (T, I) in any order and of any value; the whole input
// is also read as a sweep text. Whatever the bytes:
//   - the analysis gives a report (no fault), and a shape only with both half-maximum points;
//   - the report's JSON and a sweep's JSON are valid JSON;
//   - a sweep either raises ESweepError or gives 1 to kMaxSweepValues values of a known quantity.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "FuzzCheck.h"
#include "calc/CurveWriters.h"
#include "calc/EntryFields.h"
#include "calc/PeakAnalysis.h"
#include "calc/Sweep.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tsc::TTscParameters p;
  double* const fields[] = {&p.Et, &p.Nut, &p.Nt, &p.To, &p.Tend, &p.Beta, &p.S, &p.Interval};
  std::size_t at = 0;
  for (double* field : fields) {
    if (at + 8 > size) break;
    std::memcpy(field, data + at, 8);
    at += 8;
  }
  std::vector<tsc::TCurvePoint> points;
  for (; at + 16 <= size; at += 16) {
    tsc::TCurvePoint point;
    std::memcpy(&point.T, data + at, 8);
    std::memcpy(&point.I, data + at + 8, 8);
    points.push_back(point);
  }

  const tsc::TPeakReport report = tsc::AnalyzePeak(points, p);
  FUZZ_CHECK(!report.shape || (report.T1 && report.T2), "a shape without both half-maximum points");
  FUZZ_CHECK(report.hasPoints == !points.empty(), "hasPoints");
  (void)tsc::PeakReportText(report, tsc::TNumberFormat());
  FUZZ_CHECK(nlohmann::json::accept(tsc::PeakReportJson(report, tsc::TNumberFormat())), "the report's JSON does not parse");
  std::string sweepJson;
  const tsc::TSweepRow rows[] = {{p.Beta, report, {}}, {p.Beta * 2, report, {}}, {p.Beta * 4, report, "an error"}};
  tsc::WriteSweepJson("Beta", rows, tsc::TNumberFormat(), [&](std::string_view piece) { sweepJson += piece; });
  FUZZ_CHECK(nlohmann::json::accept(sweepJson), "the sweep's JSON does not parse");

  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    const tsc::TSweep sweep = tsc::ParseSweep(text, tsc::TNumberFormat());
    FUZZ_CHECK(sweep.field < tsc::kEntryFields.size(), "field " + std::to_string(sweep.field));
    FUZZ_CHECK(!sweep.values.empty() && sweep.values.size() <= tsc::kMaxSweepValues,
               std::to_string(sweep.values.size()) + " values from " + tsc::fuzz::Printable(text));
  } catch (const tsc::ESweepError&) {
  }
  return 0;
}
