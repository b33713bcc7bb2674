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

// The report for people: per peak Tm, Im, E, b, s, area, n0 each ± one standard error ("±
// undetermined" where the data do not determine it), then the FOM, the reduced chi-square, the
// iterations and the warnings. Needs status Fitted.
std::string FitReportText(const TFitResult& result);

// How the errors were estimated, in words, for the report's "errors:" line: sandwich (and why, where
// chosen automatically), classic scaled by the residual variance, or classic from the given σ.
std::string ErrorsDescription(const TFitResult& result);

// The same as one JSON object, keys in snake_case: "peaks" with {"value", "error"} pairs (error
// null where undetermined), "background_parameters", "fom", "sum_of_squares",
// "reduced_chi_square", "aic", "bic", "start_values", "iterations", "evaluations",
// "jacobian_evaluations", "converged", "errors_determined", "correlation" (in the order Im, E,
// Tm[, b] per peak, then the background; null where the errors are undetermined), "weights"
// ("unit", "poisson", "sigma"), "errors" ("classic", "sandwich"), "errors_scaled" (by the residual
// variance), "warnings".
std::string FitReportJson(const TFitResult& result);

// The curve and the fit (the result's fitted curve and residual, each peak and the background
// evaluated at the point), one row per measured point in the order of the file:
// "T (K),measured,fit,peak 1,...,background,residual", after "# " lines that name the fit.
void WriteFitCsv(const TFitResult& result, std::span<const double> T, std::span<const double> I,
                 const std::function<void(std::string_view)>& sink);

}  // namespace tsc
