#include "fit/FitReport.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "calc/CurveWriters.h"
#include "calc/PhysicalConstants.h"

namespace tsc {
namespace {

const char* BoundName(TBoundState b) { return b == TBoundState::AtLower ? "lower" : "upper"; }

std::string Estimate(const TEstimate& e) {
  if (e.fixed) return ExactNumberText(e.value) + " (fixed)";
  if (e.bound != TBoundState::Inside) return ExactNumberText(e.value) + " (at its " + BoundName(e.bound) + " bound)";
  return ExactNumberText(e.value) + " ± " + (e.errorDetermined ? ExactNumberText(e.error) : "undetermined");
}

// How far a Kitis peak is from the exact curve, in words.
std::string ApproximationText(const TFittedPeak::TApproximation& a) {
  return "the Kitis approximation deviates from the exact curve by at most " + ExactNumberText(a.maximum) +
         " of Im (at " + ExactNumberText(a.T) + " K)";
}

// The peaks' fixed parameters and marks in one line each ("peak 2: E fixed; at_upper_bound: b
// ended at ..."), for the csv's header.
std::vector<std::string> PeakNotes(const TFitResult& r) {
  std::vector<std::string> lines;
  for (std::size_t k = 0; k < r.peaks.size(); ++k) {
    const TFittedPeak& p = r.peaks[k];
    std::string line;
    const std::string shape(KineticsInfo(r.options.kinetics).parameterNames[3]);
    const std::pair<const char*, const TEstimate*> named[] = {
        {"Im", &p.Im}, {"E", &p.E}, {"Tm", &p.Tm}, {shape.c_str(), p.b ? &*p.b : nullptr}};
    for (const auto& [name, e] : named)
      if (e && e->fixed) line += std::string(line.empty() ? "" : "; ") + name + " fixed";
    for (const TNotice& m : p.marks) line += (line.empty() ? "" : "; ") + m.code + ": " + m.text;
    if (p.approximation) line += (line.empty() ? "" : "; ") + ApproximationText(*p.approximation);
    if (!line.empty()) lines.push_back("peak " + std::to_string(k + 1) + ": " + line);
  }
  return lines;
}

// The kinetics in words with what its fourth parameter and, for the distributions, Im and Tm mean.
std::string KineticsLine(TKinetics kinetics) {
  const TKineticsInfo& info = KineticsInfo(kinetics);
  std::string line = "kinetics: " + std::string(info.title);
  if (!info.shapeMeaning.empty()) line += "; " + std::string(info.parameterNames[3]) + ": " + std::string(info.shapeMeaning);
  if (!info.note.empty()) line += "; " + std::string(info.note);
  return line;
}


std::string Heading(const TFitResult& r) {
  const std::size_t n = r.peaks.size();
  return std::to_string(n) + (n == 1 ? " peak" : " peaks") + ", kinetics " + std::string(KineticsName(r.options.kinetics)) +
         ", background " + std::string(BackgroundName(r.options.background)) + ", " + std::to_string(r.points) +
         " points, " + std::to_string(r.parameters) + " parameters, beta " + ExactNumberText(r.options.beta) + " " +
         std::string(RateUnitName(r.options.betaUnit));
}

// The constant the energies are for, and the units of s and n0.
std::string ConstantsLine() {
  return "E for CODATA 2018's Boltzmann constant k = " + ExactNumberText(kCodataBoltzmannEv) +
         " eV/K; s per second; n0 = area / beta with beta in K/s";
}

const char* kBackgroundNames[] = {"A", "B", "C"};

nlohmann::json EstimateJson(const TEstimate& e) {
  nlohmann::json j = {{"value", e.value}, {"error", e.errorDetermined ? nlohmann::json(e.error) : nlohmann::json(nullptr)}};
  if (e.fixed) j["fixed"] = true;
  if (e.bound != TBoundState::Inside) j["at_bound"] = BoundName(e.bound);
  return j;
}

}  // namespace

std::string FitReportText(const TFitResult& r) {
  std::string t = "fit: " + Heading(r) + "\n";
  t += ConstantsLine() + "\n";
  t += KineticsLine(r.options.kinetics) + "\n";
  for (std::size_t k = 0; k < r.peaks.size(); ++k) {
    const TFittedPeak& p = r.peaks[k];
    t += "peak " + std::to_string(k + 1) + "\n";
    t += "  Tm (K): " + Estimate(p.Tm) + "\n";
    t += "  Im: " + Estimate(p.Im) + "\n";
    t += "  E (eV): " + Estimate(p.E) + "\n";
    if (p.b) t += "  " + ShapeLabel(r.options.kinetics) + ": " + Estimate(*p.b) + "\n";
    t += std::string(EffectiveFrequency(r.options.kinetics) ? "  s n0^(b-1) (1/s): " : "  s (1/s): ") + Estimate(p.s) + "\n";
    t += "  area: " + Estimate(p.area) + "\n";
    t += "  n0: " + Estimate(p.n0) + "\n";
    if (p.approximation) t += "  approximation: " + ApproximationText(*p.approximation) + "\n";
    for (const TNotice& m : p.marks) t += "  mark " + m.code + ": " + m.text + "\n";
  }
  if (!r.background.empty()) {
    t += std::string("background ") +
         (r.options.background == TBackground::Linear ? "A + B T" : "A + B exp(T/C)") + "\n";
    for (std::size_t i = 0; i < r.background.size(); ++i)
      t += std::string("  ") + kBackgroundNames[i] + ": " + Estimate(r.background[i]) + "\n";
  }
  t += "FOM (%): " + ExactNumberText(r.fom) + "\n";
  t += "reduced chi-square (" + std::string(WeightsName(r.options.weights)) + " weights): " +
       ExactNumberText(r.reducedChiSquare) + "\n";
  t += "errors: " + ErrorsDescription(r) + "\n";
  t += "iterations: " + std::to_string(r.iterations) + " (start " + std::to_string(r.bestStart + 1) + " of " +
       std::to_string(r.options.starts) + ")\n";
  if (!r.peakCount.code.empty()) t += "peak count: " + r.peakCount.text + "\n";
  for (const TNotice& w : r.warnings) t += "warning: " + w.text + "\n";
  return t;
}

std::string ErrorsDescription(const TFitResult& r) {
  std::string t;
  if (r.errorsFrom == TErrorEstimate::Sandwich) {
    t = "sandwich (HC1), consistent whatever the size of each point's noise";
    if (r.options.errors == TErrorEstimate::Automatic)
      t += ", chosen as the residuals' size follows the curve (Breusch-Pagan p = " + ExactNumberText(r.spreadTestP) + ")";
    return t;
  }
  if (r.errorsScaled) return "classic, scaled by the residual variance (no standard deviations given)";
  return "classic, from the points' standard deviations (not scaled by the residual variance)";
}

std::string FitReportJson(const TFitResult& r) {
  nlohmann::json j;
  j["kinetics"] = KineticsName(r.options.kinetics);
  j["background"] = BackgroundName(r.options.background);
  j["beta"] = r.options.beta;
  j["beta_unit"] = RateUnitName(r.options.betaUnit);
  j["boltzmann_constant_ev_per_k"] = kCodataBoltzmannEv;
  j["points"] = r.points;
  j["parameters"] = r.parameters;
  nlohmann::json peaks = nlohmann::json::array();
  for (const TFittedPeak& p : r.peaks) {
    nlohmann::json q = {{"Tm", EstimateJson(p.Tm)}, {"Im", EstimateJson(p.Im)}, {"E", EstimateJson(p.E)},
                        {"s_per_s", EstimateJson(p.s)},   {"area", EstimateJson(p.area)}, {"n0", EstimateJson(p.n0)}};
    if (p.b) q[std::string(KineticsInfo(r.options.kinetics).parameterNames[3])] = EstimateJson(*p.b);
    if (p.approximation)
      q["approximation_deviation"] = {{"relative_to_im", p.approximation->maximum}, {"T", p.approximation->T}};
    nlohmann::json marks = nlohmann::json::array();
    for (const TNotice& m : p.marks) marks.push_back({{"code", m.code}, {"text", m.text}});
    q["marks"] = marks;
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
  j["weights"] = WeightsName(r.options.weights);
  j["errors"] = ErrorEstimateName(r.errorsFrom);
  j["errors_scaled"] = r.errorsScaled;
  j["correlation"] = r.errorsDetermined ? nlohmann::json(r.correlation) : nlohmann::json(nullptr);
  nlohmann::json warnings = nlohmann::json::array();
  for (const TNotice& w : r.warnings) warnings.push_back({{"code", w.code}, {"text", w.text}});
  j["warnings"] = warnings;
  j["peak_count"] = r.peakCount.code.empty()
                        ? nlohmann::json(nullptr)
                        : nlohmann::json{{"code", r.peakCount.code}, {"text", r.peakCount.text}};
  return j.dump(2) + "\n";
}

void WriteFitCsv(const TFitResult& r, std::span<const double> T, std::span<const double> I,
                 const std::function<void(std::string_view)>& sink) {
  sink("# fit: " + Heading(r) + "\n");
  sink("# " + ConstantsLine() + "\n");
  sink("# " + KineticsLine(r.options.kinetics) + "\n");
  sink("# FOM (%): " + ExactNumberText(r.fom) + "\n");
  for (const std::string& note : PeakNotes(r)) sink("# " + note + "\n");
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
