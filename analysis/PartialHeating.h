// The partial-heating (Tm–Tstop) analysis: a series of curves, each recorded after heating to its own
// Tstop and cooling again. A single trap level keeps its Tm whatever Tstop (a plateau: a peak); a
// distribution of levels empties from the shallow end, so Tm climbs with Tstop (a sloped part). The
// initial-rise E of each curve (of its first prominent peak) follows the same steps.
//
// The rule for plateaus: in rising Tstop, a step between neighbours is flat when Tm changes by less
// than kPlateauSlope times the change of Tstop; a run of at least two flat steps (three curves) is a
// plateau, named as a peak at the mean Tm; every other run of curves is a sloped part (a distribution
// of energies from the lowest to the highest E in it).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/InitialRise.h"
#include "analysis/MeasuredSeries.h"

namespace tsc {

inline constexpr double kPlateauSlope = 0.25;

struct TPartialHeatingRow {
  std::string label;
  double stopT = 0;                      // K
  std::optional<double> Tm;              // K, of the first prominent peak
  std::optional<double> E, EStandardError;  // eV, initial rise on that peak
  TNotices notices;                      // of the initial rise, or why the row has no figures
};

struct TPartialHeatingSegment {
  bool plateau = false;          // a peak; otherwise a sloped part (a distribution of energies)
  std::size_t first = 0, last = 0;  // rows (in rising Tstop)
  double stopLow = 0, stopHigh = 0;  // K
  double TmLow = 0, TmHigh = 0, TmMean = 0;  // K
  std::optional<double> ELow, EHigh, EMean;  // eV, over the rows with an E
};

struct TPartialHeatingResult {
  std::vector<TPartialHeatingRow> rows;  // in rising Tstop
  std::vector<TPartialHeatingSegment> segments;
  TNotices notices;  // "partial_heating_no_stop", "partial_heating_row_left_out"
};

// Each curve needs its stopT; a curve without one is left out with a notice.
TPartialHeatingResult PartialHeating(std::span<const TSeriesCurve> series, const TInitialRiseOptions& options = {});

}  // namespace tsc
