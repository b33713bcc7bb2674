#include "fit/FitReport.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "calc/CurveWriters.h"

namespace tsc {
namespace {

std::string Estimate(const TEstimate& e) {
  return ExactNumberText(e.value) + " ± " + (e.errorDetermined ? ExactNumberText(e.error) : "undetermined");
}

std::string Heading(const TFitResult& r) {
  const std::size_t n = r.peaks.size();
  return std::to_string(n) + (n == 1 ? " peak" : " peaks") + ", kinetics " + std::string(KineticsName(r.options.kinetics)) +
         ", background " + std::string(BackgroundName(r.options.background)) + ", " + std::to_string(r.points) +
         " points, " + std::to_string(r.parameters) + " parameters, beta " + ExactNumberText(r.options.beta);
}

const char* kBackgroundNames[] = {"A", "B", "C"};

nlohmann::json EstimateJson(const TEstimate& e) {
  return {{"value", e.value}, {"error", e.errorDetermined ? nlohmann::json(e.error) : nlohmann::json(nullptr)}};
}

}  // namespace

std::string FitReportText(const TFitResult& r) {
  std::string t = "fit: " + Heading(r) + "\n";
  for (std::size_t k = 0; k < r.peaks.size(); ++k) {
    const TFittedPeak& p = r.peaks[k];
    t += "peak " + std::to_string(k + 1) + "\n";
    t += "  Tm (K): " + Estimate(p.Tm) + "\n";
    t += "  Im: " + Estimate(p.Im) + "\n";
    t += "  E (eV): " + Estimate(p.E) + "\n";
    if (p.b) t += "  b: " + Estimate(*p.b) + "\n";
    t += std::string(p.b ? "  s n0^(b-1): " : "  s: ") + Estimate(p.s) + "\n";
    t += "  area: " + Estimate(p.area) + "\n";
    t += "  n0: " + Estimate(p.n0) + "\n";
  }
  if (!r.background.empty()) {
    t += std::string("background ") +
         (r.options.background == TBackground::Linear ? "A + B T" : "A + B exp(T/C)") + "\n";
    for (std::size_t i = 0; i < r.background.size(); ++i)
      t += std::string("  ") + kBackgroundNames[i] + ": " + Estimate(r.background[i]) + "\n";
  }
  t += "FOM (%): " + ExactNumberText(r.fom) + "\n";
  t += "reduced chi-square (unit weights): " + ExactNumberText(r.reducedChiSquare) + "\n";
  t += "iterations: " + std::to_string(r.iterations) + " (start " + std::to_string(r.bestStart + 1) + " of " +
       std::to_string(r.options.starts) + ")\n";
  for (const std::string& w : r.warnings) t += "warning: " + w + "\n";
  return t;
}

std::string FitReportJson(const TFitResult& r) {
  nlohmann::json j;
  j["kinetics"] = KineticsName(r.options.kinetics);
  j["background"] = BackgroundName(r.options.background);
  j["beta"] = r.options.beta;
  j["points"] = r.points;
  j["parameters"] = r.parameters;
  nlohmann::json peaks = nlohmann::json::array();
  for (const TFittedPeak& p : r.peaks) {
    nlohmann::json q = {{"Tm", EstimateJson(p.Tm)}, {"Im", EstimateJson(p.Im)}, {"E", EstimateJson(p.E)},
                        {"s", EstimateJson(p.s)},   {"area", EstimateJson(p.area)}, {"n0", EstimateJson(p.n0)}};
    if (p.b) q["b"] = EstimateJson(*p.b);
    peaks.push_back(q);
  }
  j["peaks"] = peaks;
  nlohmann::json background = nlohmann::json::object();
  for (std::size_t i = 0; i < r.background.size(); ++i) background[kBackgroundNames[i]] = EstimateJson(r.background[i]);
  j["background_parameters"] = background;
  j["fom"] = r.fom;
  j["sum_of_squares"] = r.sumOfSquares;
  j["reduced_chi_square"] = r.reducedChiSquare;
  j["aic"] = r.aic;
  j["bic"] = r.bic;
  j["start_values"] = r.startValues;
  j["iterations"] = r.iterations;
  j["evaluations"] = r.evaluations;
  j["jacobian_evaluations"] = r.jacobianEvaluations;
  j["converged"] = r.converged;
  j["errors_determined"] = r.errorsDetermined;
  j["correlation"] = r.errorsDetermined ? nlohmann::json(r.correlation) : nlohmann::json(nullptr);
  j["warnings"] = r.warnings;
  return j.dump(2) + "\n";
}

void WriteFitCsv(const TFitResult& r, std::span<const double> T, std::span<const double> I,
                 const std::function<void(std::string_view)>& sink) {
  sink("# fit: " + Heading(r) + "\n");
  sink("# FOM (%): " + ExactNumberText(r.fom) + "\n");
  std::string header = "T (K),measured,fit";
  for (std::size_t k = 0; k < r.peaks.size(); ++k) header += ",peak " + std::to_string(k + 1);
  header += ",background,residual\n";
  sink(header);
  std::string line;
  const std::size_t n = std::min({T.size(), I.size(), r.fitted.size(), r.residual.size()});
  for (std::size_t i = 0; i < n; ++i) {
    line.clear();
    for (const TGlowPeak& p : r.model.peaks) line += "," + ExactNumberText(PeakIntensity(r.model.kinetics, p, T[i]));
    const double background = BackgroundValue(r.model.background, r.model.backgroundParameters, T[i]);
    sink(ExactNumberText(T[i]) + "," + ExactNumberText(I[i]) + "," + ExactNumberText(r.fitted[i]) + line + "," +
         ExactNumberText(background) + "," + ExactNumberText(r.residual[i]) + "\n");
  }
}

}  // namespace tsc
