// The charge a curve releases: Q = (1/β) ∫ I dT, with I in A and β in K/s giving coulombs; with the
// electrode area A (m²) the polarization P = Q/A (C/m²) and the trapped carriers per area
// N = Q/(q A) (1/m², q CODATA's elementary charge).
//   A current of 1e-12 A over 100 K heated at 0.1 K/s gives Q = 1e-9 C; over 1 cm² P = 1e-5 C/m².
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/CurveTools.h"

namespace tsc {

inline constexpr const char* kChargeUnit = "C";
inline constexpr const char* kPolarizationUnit = "C/m^2";
inline constexpr const char* kCarriersPerAreaUnit = "1/m^2";
// The current at an end of the curve above this fraction of its maximum: the area is cut there.
inline constexpr double kChargeEndFraction = 0.02;

struct TChargeFigures {
  double charge = 0;  // C
  // The integration's uncertainty: the difference between the corrected and the plain trapezoid rule (C).
  double chargeStandardError = 0;
  std::optional<double> polarization, polarizationStandardError;  // C/m², with an area
  std::optional<double> carriersPerArea, carriersPerAreaStandardError;  // 1/m², with an area
};

struct TChargeResult {
  // The units of the figures, written out for reports: "C", "C/m^2", "1/m^2".
  std::string chargeUnit = kChargeUnit;
  std::string polarizationUnit = kPolarizationUnit;
  std::string carriersPerAreaUnit = kCarriersPerAreaUnit;
  TChargeFigures whole;
  std::vector<TChargeFigures> peaks;  // one per peak curve given
  TNotices notices;  // "charge_curve_cut" (an end of the curve above kChargeEndFraction of the maximum)
};

struct TChargeOptions {
  double beta = 1;                  // K/s
  std::optional<double> area;       // m²
  TCurveBackground background;      // taken off the whole curve (not off the peak curves)
};

// Raises EAnalysisError for a curve (or peak curve) CheckCurve refuses (two points), a β or an
// area that is not a positive number.
TChargeResult ReleasedCharge(std::span<const TCurvePoint> points, const TChargeOptions& options,
                             std::span<const std::vector<TCurvePoint>> peakCurves = {});

}  // namespace tsc
