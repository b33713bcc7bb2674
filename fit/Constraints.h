// What a user may ask of one fitted parameter: a start value, a fixed value, lower and upper
// bounds; and the default bounds that keep a fit without them physical.
//
// A fixed parameter leaves the search (ParameterMap.h encodes only the free ones) and keeps its
// value exactly. A bound is kept by the map's transformation (a logistic between two bounds, an
// exponential beyond one), so the search never crosses it. The defaults bound E to 0.05–5 eV; the
// frequency factor s, which follows from E and Tm, is not a parameter of the search: a peak whose
// derived s leaves kDefaultFrequencyRange is marked ("frequency_out_of_range"), not rejected.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tsc {

struct TParameterConstraint {
  std::optional<double> start, fixed, min, max;
  bool any() const { return start || fixed || min || max; }
};

// One peak's constraints, each empty by default: b is general order's, R OTOR's and w the energy
// distributions' (KineticsTable in GlowModel.h names each kinetics' parameters).
struct TPeakConstraints {
  TParameterConstraint Im, E, Tm, b, R, w;
  bool any() const { return Im.any() || E.any() || Tm.any() || b.any() || R.any() || w.any(); }
};

// The names of a peak's parameters that take constraints, and the constraint of one by its name,
// or nullptr for another name.
inline constexpr std::string_view kPeakParameterNames[] = {"Im", "E", "Tm", "b", "R", "w"};
const TParameterConstraint* PeakConstraint(const TPeakConstraints& c, std::string_view name);
TParameterConstraint* PeakConstraint(TPeakConstraints& c, std::string_view name);

// The background's constraints: A and B of A + B T, A and C of A + B exp(T/C). The exponential
// background's B, which the search moves as B exp(hi/C), takes none.
struct TBackgroundConstraints {
  TParameterConstraint A, B, C;
  bool any() const { return A.any() || B.any() || C.any(); }
};

inline constexpr double kDefaultMinE = 0.05, kDefaultMaxE = 5;          // eV
inline constexpr double kDefaultMinFrequency = 1e3, kDefaultMaxFrequency = 1e20;  // per second

// Within this fraction of the distance between a parameter's bounds (or of its value, for a
// one-sided bound) a fitted value counts as at its bound.
inline constexpr double kAtBoundMargin = 1e-4;

// Where a fitted value lies against its bounds.
enum class TBoundState { Inside, AtLower, AtUpper };

// What is wrong with constraint c of a parameter whose values must lie in (domainLo, domainHi]
// ("E: min 2 is above max 1"), or nothing.
std::optional<std::string> ConstraintProblem(const std::string& name, const TParameterConstraint& c, double domainLo,
                                             double domainHi);

}  // namespace tsc
