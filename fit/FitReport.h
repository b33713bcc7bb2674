// A fit's report as text, JSON and CSV, every number at full precision (the shortest text that reads
// back as the same double). Only a fitted result has a report; a failed or cancelled one has its
// failure text alone.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "fit/GlowFit.h"

namespace tsc {

// The report for people: a heading with beta and its unit, the constant E is for (CODATA's k) and
// the units of s (per second) and n0, the kinetics in words (with what its fourth parameter and,
// for the energy distributions, Im and Tm mean); per peak Tm, Im, E, b (or R, w), s, area, n0 each
// ± one standard error ("± undetermined" where the data do not determine it), for Kitis' forms how
// far they lie from the exact curve ("approximation: ...") and its marks ("mark CODE: text"), then the
// FOM, the reduced chi-square, the iterations and the warnings. Needs status Fitted.
std::string FitReportText(const TFitResult& result);

// How the errors were estimated, in words, for the report's "errors:" line: sandwich (and why, where
// chosen automatically), classic scaled by the residual variance, or classic from the given σ.
std::string ErrorsDescription(const TFitResult& result);

// The same as one JSON object, keys in snake_case: "beta" with "beta_unit" ("K/min" or "K/s"),
// "boltzmann_constant_ev_per_k", "peaks" with {"value", "error"} pairs (error null where
// undetermined; the frequency factor as "s_per_s"; the fourth parameter under its name "b", "R" or
// "w"), for Kitis' forms "approximation_deviation" {"relative_to_im", "T"}, and "marks" [{"code", "text"}],
// "background_parameters", "fom", "sum_of_squares", "reduced_chi_square", "aic", "bic",
// "start_values", "iterations", "evaluations", "jacobian_evaluations", "converged",
// "errors_determined", "correlation" (in the order Im, E, Tm[, b] per peak, then the background;
// null where the errors are undetermined), "weights" ("unit", "poisson", "sigma"), "errors"
// ("classic", "sandwich"), "errors_scaled" (by the residual variance), "warnings" [{"code",
// "text"}], "peak_count" ({"code", "text"} of the automatic count's end, null where the number of
// peaks was given).
std::string FitReportJson(const TFitResult& result);

// The curve and the fit (the result's fitted curve and residual, each peak and the background
// evaluated at the point), one row per measured point in the order of the file:
// "T (K),measured,fit,peak 1,...,background,residual", after "# " lines that name the fit, its
// constant and units, and each peak's fixed parameters and marks.
void WriteFitCsv(const TFitResult& result, std::span<const double> T, std::span<const double> I,
                 const std::function<void(std::string_view)>& sink);

}  // namespace tsc
