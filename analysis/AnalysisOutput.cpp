// What an analysis of measured curves gives (its figures, tables, plotted lines and notices) and
// its JSON and CSV forms, for tsccurve --analyse and the analysis window alike.
#include "analysis/AnalysisOutput.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "analysis/AnalysisPlots.h"
#include "analysis/Bucci.h"
#include "analysis/CurveTools.h"
#include "analysis/HeatingRateSeries.h"
#include "analysis/InitialRise.h"
#include "analysis/PartialHeating.h"
#include "analysis/ReleasedCharge.h"
#include "analysis/ThermalSampling.h"
#include "calc/CurveWriters.h"
#include "fit/GlowFit.h"
#include "fit/MeasuredFile.h"

namespace tsc {
namespace {

TCurveBackground Background(const TAnalysisChoices& c) {
  TCurveBackground b;
  if (c.backgroundLevel) b.constant = *c.backgroundLevel;
  if (c.backgroundCurve) {
    TMeasuredReadOptions reading;
    reading.unit = c.celsius ? TTemperatureUnit::Celsius : TTemperatureUnit::Kelvin;
    reading.minPoints = 2;
    const TMeasuredCurve curve = ReadMeasuredFile(*c.backgroundCurve, reading);
    for (std::size_t i = 0; i < curve.T.size(); ++i) b.curve.push_back({curve.T[i], curve.I[i]});
  }
  return b;
}

void ArrheniusAxes(TAnalysisOutput& out, std::string yQuantity) {
  out.xQuantity = "1/(kT) (1/eV)";
  out.yQuantity = std::move(yQuantity);
}

TAnalysisOutput InitialRiseOutput(const TAnalysisChoices& c, const std::vector<TSeriesCurve>& series) {
  TInitialRiseOptions o;
  o.fraction = c.fraction;
  o.windowLow = c.windowLow, o.windowHigh = c.windowHigh, o.peakNear = c.peakNear;
  o.background = Background(c);
  const TInitialRiseResult r = InitialRise(series[0].points, o);
  TAnalysisOutput out;
  out.figures = {{"energy", "E", r.E, r.EStandardError, "eV"},
                 {"ln_prefactor", "ln I0 (ln I at 1/(kT) = 0)", r.lnPrefactor, {}, ""},
                 {"peak_temperature", "Tm (refined)", r.peak.T, {}, "K"},
                 {"peak_current", "Im", r.peak.I, {}, "(unit of I)"},
                 {"top_fraction", "top of the range, of Im", r.topFraction, {}, ""},
                 {"bottom_fraction", "bottom of the range, of Im", r.bottomFraction, {}, ""},
                 {"model_bias", "bias of E on the exact first-order peak", r.modelBias, {}, ""},
                 {"points_used", "points used", static_cast<double>(r.used.size()), {}, ""}};
  ArrheniusAxes(out, "ln I (I in the file's unit)");
  out.plot = InitialRisePlot(r, c.backgroundLevel || c.backgroundCurve);
  out.notices = r.notices;
  return out;
}

TBucciOptions BucciOptionsOf(const TAnalysisChoices& c, double beta) {
  TBucciOptions o;
  o.beta = beta;
  o.endT = c.endT, o.windowLow = c.windowLow, o.windowHigh = c.windowHigh, o.peakNear = c.peakNear;
  o.background = Background(c);
  return o;
}

TAnalysisOutput BucciOutput(const TAnalysisChoices& c, const std::vector<TSeriesCurve>& series) {
  const TBucciResult r = BucciPlot(series[0].points, BucciOptionsOf(c, series[0].beta));
  TAnalysisOutput out;
  out.figures = {{"energy", "E", r.E, r.EStandardError, "eV"},
                 {"ln_tau0", "ln tau0", r.lnTau0, r.lnTau0StandardError, "ln s"},
                 {"tau0", "tau0", r.tau0, {}, "s"},
                 {"frequency_factor", "s = 1/tau0", r.s, {}, "1/s"},
                 {"covariance", "covariance of E and ln tau0", r.covariance, {}, "eV"},
                 {"rms_residual", "rms residual of ln tau", r.rmsResidual, {}, ""},
                 {"low_temperature", "range from", r.lowT, {}, "K"},
                 {"high_temperature", "range to", r.highT, {}, "K"},
                 {"end_temperature", "T* (end of the integrals)", r.endT, {}, "K"}};
  ArrheniusAxes(out, "ln(tau/s)");
  out.plot = BucciLinePlot(r);
  out.notices = r.notices;
  return out;
}

TAnalysisOutput HeatingRateOutput(const TAnalysisChoices& c, const std::vector<TSeriesCurve>& series) {
  const THeatingRateResult r = HeatingRateMethod(series, c.peakNear);
  TAnalysisOutput out;
  TTable rows{"rows", "curves", {"label", "heating_rate", "grid_peak_temperature", "peak_temperature", "left_out"}};
  for (const THeatingRateRow& row : r.rows) {
    rows.rows.push_back({{"label", row.label}, {"heating_rate", row.beta}, {"grid_peak_temperature", row.gridTm},
                         {"peak_temperature", Optional(row.Tm)}, {"left_out", row.leftOut}});
  }
  out.tables.push_back(rows);
  ArrheniusAxes(out, "ln(Tm^2/beta) (Tm in K, beta in K/s)");
  out.xQuantity = "1/(kTm) (1/eV)";
  out.plot = HeatingRatePlot(r);
  if (r.fit) {
    const THeatingRateFit& f = *r.fit;
    out.figures = {{"energy", "E", f.E, f.EStandardError, "eV"},
                   {"ln_frequency_factor", "ln s", f.lnFrequency, f.lnFrequencyStandardError, "ln(1/s)"},
                   {"frequency_factor", "s", f.frequency, {}, "1/s"},
                   {"rms_residual", "rms residual of ln(Tm^2/beta)", f.rmsResidual, {}, ""},
                   {"rows_used", "curves in the line", static_cast<double>(f.count), {}, ""}};
  }
  out.notices = r.notices;
  return out;
}

void AddChargeFigures(TAnalysisOutput& out, const TChargeResult& r) {
  const TChargeFigures& w = r.whole;
  out.figures = {{"charge", "Q", w.charge, w.chargeStandardError, r.chargeUnit}};
  if (w.polarization) out.figures.push_back({"polarization", "P = Q/A", *w.polarization, w.polarizationStandardError, r.polarizationUnit});
  if (w.carriersPerArea)
    out.figures.push_back({"carriers_per_area", "N = Q/(qA)", *w.carriersPerArea, w.carriersPerAreaStandardError,
                           r.carriersPerAreaUnit});
}

// With --peaks N: the curve fitted with N first-order peaks (and the background --background
// names), each fitted peak's curve at the measured temperatures; raises EAnalysisError where the
// fit fails.
std::vector<std::vector<TCurvePoint>> FittedPeakCurves(const TAnalysisChoices& c, const TSeriesCurve& curve) {
  if (!c.joint.peakCount) return {};
  std::vector<double> T, I;
  for (const TCurvePoint& p : curve.points) {
    T.push_back(p.T);
    I.push_back(p.I);
  }
  TFitOptions o;
  o.peakCount = c.joint.peakCount;
  o.background = c.joint.background == TJointBackground::Linear ? TBackground::Linear : TBackground::None;
  o.beta = curve.beta;
  o.betaUnit = TRateUnit::KelvinPerSecond;
  const TFitResult fit = FitGlowCurve(T, I, o);
  if (fit.status != TFitStatus::Fitted) throw EAnalysisError("the fit of the peaks failed: " + fit.failure);
  std::vector<std::vector<TCurvePoint>> peaks;
  for (const TGlowPeak& p : fit.model.peaks) {
    std::vector<TCurvePoint>& points = peaks.emplace_back();
    for (double t : T) points.push_back({t, PeakIntensity(fit.model.kinetics, p, t)});
  }
  return peaks;
}

TAnalysisOutput ChargeOutput(const TAnalysisChoices& c, const std::vector<TSeriesCurve>& series) {
  TChargeOptions o;
  o.beta = series[0].beta;
  o.area = c.area;
  o.background = Background(c);
  const std::vector<std::vector<TCurvePoint>> peaks = FittedPeakCurves(c, series[0]);
  const TChargeResult r = ReleasedCharge(series[0].points, o, peaks);
  TAnalysisOutput out;
  AddChargeFigures(out, r);
  for (std::size_t k = 0; k < r.peaks.size(); ++k)
    out.figures.push_back({"charge_peak_" + std::to_string(k + 1), "Q of fitted peak " + std::to_string(k + 1),
                           r.peaks[k].charge, r.peaks[k].chargeStandardError, r.chargeUnit});
  out.figures.push_back({"heating_rate", "beta", series[0].beta, {}, "K/s"});
  out.notices = r.notices;
  return out;
}

TAnalysisOutput PartialHeatingOutput(const TAnalysisChoices& c, const std::vector<TSeriesCurve>& series) {
  TInitialRiseOptions o;
  o.fraction = c.fraction;
  o.windowLow = c.windowLow, o.windowHigh = c.windowHigh, o.peakNear = c.peakNear;
  o.background = Background(c);
  const TPartialHeatingResult r = PartialHeating(series, o);
  TAnalysisOutput out;
  TTable rows{"rows", "curves", {"label", "stop_temperature", "peak_temperature", "energy", "energy_standard_error"}};
  for (const TPartialHeatingRow& row : r.rows) {
    rows.rows.push_back({{"label", row.label}, {"stop_temperature", row.stopT}, {"peak_temperature", Optional(row.Tm)},
                         {"energy", Optional(row.E)}, {"energy_standard_error", Optional(row.EStandardError)}});
    // A row left out has its notice among the result's already.
    if (row.Tm)
      for (const TNotice& n : row.notices) out.notices.push_back({n.code, row.label + ": " + n.text});
  }
  TTable segments{"segments", "parts",
                  {"kind", "stop_low", "stop_high", "tm_low", "tm_high", "tm_mean", "energy_low", "energy_high", "energy_mean"}};
  for (const TPartialHeatingSegment& s : r.segments) {
    segments.rows.push_back({{"kind", s.plateau ? "peak" : "distribution"}, {"stop_low", s.stopLow}, {"stop_high", s.stopHigh},
                             {"tm_low", s.TmLow}, {"tm_high", s.TmHigh}, {"tm_mean", s.TmMean}, {"energy_low", Optional(s.ELow)},
                             {"energy_high", Optional(s.EHigh)}, {"energy_mean", Optional(s.EMean)}});
  }
  out.tables = {rows, segments};
  out.xQuantity = "Tstop (K)";
  out.yQuantity = "Tm (K) for line tm, E (eV) for line energy";
  out.plot = PartialHeatingPlot(r, c.plotEnergy);
  out.notices.insert(out.notices.begin(), r.notices.begin(), r.notices.end());
  return out;
}

void AddCompensation(TAnalysisOutput& out, const TCompensationPoint& p) {
  out.figures = {{"compensation_temperature", "Tc", p.Tc, p.TcStandardError, "K"},
                 {"ln_compensation_tau", "ln tauc", p.lnTauC, p.lnTauCStandardError, "ln s"},
                 {"compensation_tau", "tauc", p.tauC, {}, "s"},
                 {"chi_square", "chi-square of the meeting", p.chiSquare, {}, ""},
                 {"degrees_of_freedom", "degrees of freedom", static_cast<double>(p.degreesOfFreedom), {}, ""}};
}

TAnalysisOutput ThermalSamplingOutput(const TAnalysisChoices& c, const std::vector<TSeriesCurve>& series) {
  const TThermalSamplingResult r = ThermalSampling(series, BucciOptionsOf(c, 1));
  TAnalysisOutput out;
  if (r.compensation) AddCompensation(out, *r.compensation);
  ArrheniusAxes(out, "ln(tau/s)");
  out.plot = ThermalSamplingPlot(r);
  TTable lines{"lines", "Bucci lines",
               {"label", "energy", "energy_standard_error", "ln_tau0", "ln_tau0_standard_error", "low_temperature",
                "high_temperature", "left_out"}};
  for (std::size_t i = 0; i < r.lines.size(); ++i) {
    const TSampledLine& l = r.lines[i];
    lines.rows.push_back({{"label", l.label}, {"energy", Optional(l.bucci ? std::optional(l.bucci->E) : std::nullopt)},
                          {"energy_standard_error", Optional(l.bucci ? std::optional(l.bucci->EStandardError) : std::nullopt)},
                          {"ln_tau0", Optional(l.bucci ? std::optional(l.bucci->lnTau0) : std::nullopt)},
                          {"ln_tau0_standard_error", Optional(l.bucci ? std::optional(l.bucci->lnTau0StandardError) : std::nullopt)},
                          {"low_temperature", Optional(l.bucci ? std::optional(l.bucci->lowT) : std::nullopt)},
                          {"high_temperature", Optional(l.bucci ? std::optional(l.bucci->highT) : std::nullopt)},
                          {"left_out", l.leftOut}});
  }
  out.tables.push_back(lines);
  out.notices = r.notices;
  return out;
}

// ---- joint-fit: the curves of a heating-rate series fitted together, one trap per peak ----------

void AddJointFigures(TAnalysisOutput& out, const TJointFitResult& r) {
  for (std::size_t p = 0; p < r.peaks.size(); ++p) {
    const TJointPeak& k = r.peaks[p];
    const std::string n = std::to_string(p + 1), of = " (peak " + n + ")";
    out.figures.push_back({"energy_" + n, "E" + of, k.E.value, k.E.error, "eV"});
    out.figures.push_back({"ln_frequency_factor_" + n, "ln s" + of, k.lnS.value, k.lnS.error, "ln(1/s)"});
    out.figures.push_back({"frequency_factor_" + n, "s" + of, k.s.value, k.s.error, "1/s"});
  }
  out.figures.push_back({"sum_of_squares", "sum of squared residuals", r.sumOfSquares, {}, "(unit of I)^2"});
  out.figures.push_back({"residual_variance", "residual variance (weighted; about 1 with each curve's noise)",
                         r.residualVariance, {}, ""});
  out.figures.push_back({"points", "points", static_cast<double>(r.points), {}, ""});
  out.figures.push_back({"parameters", "parameters", static_cast<double>(r.parameters), {}, ""});
}

// Per curve and peak Tm (from the shared trap at the curve's β, so without an error of its own) and
// Im; per curve its noise and background.
void AddJointTables(TAnalysisOutput& out, const TJointFitResult& r) {
  TTable peaks{"peaks", "peaks of each curve",
               {"label", "heating_rate", "peak", "peak_temperature", "peak_current", "peak_current_standard_error"}};
  TTable curves{"curves", "curves",
                {"label", "noise", "background_a", "background_a_standard_error", "background_b",
                 "background_b_standard_error"}};
  for (const TJointCurve& k : r.curves) {
    for (std::size_t p = 0; p < k.Tm.size() && p < k.Im.size(); ++p)
      peaks.rows.push_back({{"label", k.label}, {"heating_rate", k.beta}, {"peak", p + 1},
                            {"peak_temperature", Optional(k.Tm[p])}, {"peak_current", Optional(k.Im[p].value)},
                            {"peak_current_standard_error", Optional(k.Im[p].error)}});
    TJson row = {{"label", k.label}, {"noise", Optional(k.noise)}};
    for (std::size_t i = 0; i < 2; ++i) {
      const std::string key = i == 0 ? "background_a" : "background_b";
      row[key] = i < k.background.size() ? Optional(k.background[i].value) : TJson(nullptr);
      row[key + "_standard_error"] = i < k.background.size() ? Optional(k.background[i].error) : TJson(nullptr);
    }
    curves.rows.push_back(row);
  }
  out.tables = {peaks, curves};
}

std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char ch : text) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
  return quoted + "\"";
}

// Each curve's points and its fit: the plotted lines, and the CSV's rows.
void AddJointCurves(TAnalysisOutput& out, const TJointFitResult& r, const std::vector<TSeriesCurve>& series) {
  out.xQuantity = "T (K)";
  out.yQuantity = "I (the files' unit)";
  out.plot = {"同時フィット: 各曲線と当てはめ", "T (K)", "I", {}};
  std::string csv = "curve,T,measured,fit,residual\n";
  for (std::size_t i = 0; i < r.curves.size() && i < series.size(); ++i) {
    const TJointCurve& k = r.curves[i];
    const std::vector<TCurvePoint>& points = series[i].points;
    const std::string n = "_" + std::to_string(i + 1);
    TPlotSeries measured{k.label + " (β = " + Readable(k.beta) + " K/s)", {}, {}, TPlotSeries::TKind::Points, i,
                         "measured" + n};
    TPlotSeries fit{k.label + " 当てはめ", {}, k.fitted, TPlotSeries::TKind::Line, i, "fit" + n};
    TPlotSeries residual{"", {}, k.residual, TPlotSeries::TKind::Points, i, "residual" + n};  // not drawn
    for (std::size_t j = 0; j < points.size() && j < k.fitted.size() && j < k.residual.size(); ++j) {
      measured.x.push_back(points[j].T), measured.y.push_back(points[j].I);
      csv += CsvField(k.label) + "," + ExactNumberText(points[j].T) + "," + ExactNumberText(points[j].I) + "," +
             ExactNumberText(k.fitted[j]) + "," + ExactNumberText(k.residual[j]) + "\n";
    }
    fit.x = residual.x = measured.x;
    out.plot.series.insert(out.plot.series.end(), {measured, fit, residual});
  }
  out.csvRows = csv;
}

TAnalysisOutput JointFitOutput(const TAnalysisChoices& c, const std::vector<TSeriesCurve>& series) {
  const TJointFitResult r = JointFit(series, c.joint);
  if (!r.fitted) {
    std::string why;
    for (const TNotice& n : r.notices) why += (why.empty() ? "" : " ") + n.text;
    throw EAnalysisError(why.empty() ? "no joint fit" : why);
  }
  TAnalysisOutput out;
  AddJointFigures(out, r);
  AddJointTables(out, r);
  AddJointCurves(out, r, series);
  out.notices = r.notices;
  return out;
}

// A text for a "# " line: line breaks would end the comment.
std::string OneLine(std::string text) {
  for (char& ch : text)
    if (ch == '\n' || ch == '\r') ch = '?';
  return text;
}

}  // namespace

TJson Optional(const std::optional<double>& x) { return x && std::isfinite(*x) ? TJson(*x) : TJson(nullptr); }

TAnalysisOutput AnalysisOutput(std::string_view m, const TAnalysisChoices& c, const std::vector<TSeriesCurve>& series) {
  if (m == "initial-rise") return InitialRiseOutput(c, series);
  if (m == "bucci") return BucciOutput(c, series);
  if (m == "heating-rate") return HeatingRateOutput(c, series);
  if (m == "charge") return ChargeOutput(c, series);
  if (m == "partial-heating") return PartialHeatingOutput(c, series);
  if (m == "joint-fit") return JointFitOutput(c, series);
  return ThermalSamplingOutput(c, series);
}

std::string AnalysisJson(std::string_view method, bool rateKnown, const std::vector<TSeriesCurve>& series,
                         const TAnalysisOutput& out) {
  TJson j;
  j["method"] = method;
  j["curves"] = TJson::array();
  for (const TSeriesCurve& s : series)
    j["curves"].push_back({{"label", s.label}, {"heating_rate", rateKnown ? TJson(s.beta) : TJson(nullptr)},
                           {"stop_temperature", Optional(s.stopT)},
                           {"points", s.points.size()}});
  j["result"] = TJson::object();
  for (const TFigure& f : out.figures) {
    j["result"][f.key] = std::isfinite(f.value) ? TJson(f.value) : TJson(nullptr);
    if (f.error) j["result"][f.key + "_standard_error"] = Optional(f.error);
  }
  j["tables"] = TJson::object();
  for (const TTable& table : out.tables) j["tables"][table.key] = table.rows;
  j["x_quantity"] = out.xQuantity;
  j["y_quantity"] = out.yQuantity;
  j["lines"] = TJson::array();
  for (const TPlotSeries& l : out.plot.series) {
    TJson x = TJson::array(), y = TJson::array();
    for (double v : l.x) x.push_back(Optional(v));
    for (double v : l.y) y.push_back(Optional(v));
    j["lines"].push_back({{"name", l.key}, {"x", x}, {"y", y}});
  }
  j["notices"] = TJson::array();
  for (const TNotice& n : out.notices) j["notices"].push_back({{"code", n.code}, {"text", n.text}});
  return j.dump(2, ' ', false, TJson::error_handler_t::replace) + "\n";
}

std::string AnalysisCsv(std::string_view method, const TAnalysisOutput& out) {
  std::string t = "# analysis " + std::string(method) + "\n";
  for (const TNotice& n : out.notices) t += "# notice " + n.code + ": " + OneLine(n.text) + "\n";
  if (out.csvRows) return t + *out.csvRows;
  if (method == "charge") {
    t += "quantity,value,standard_error,unit\n";
    for (const TFigure& f : out.figures)
      t += f.key + "," + ExactNumberText(f.value) + "," + (f.error ? ExactNumberText(*f.error) : "") + "," + f.unit + "\n";
    return t;
  }
  t += "# x " + out.xQuantity + "\n# y " + out.yQuantity + "\nline,x,y\n";
  for (const TPlotSeries& l : out.plot.series)
    for (std::size_t i = 0; i < l.x.size() && i < l.y.size(); ++i)
      t += l.key + "," + ExactNumberText(l.x[i]) + "," + ExactNumberText(l.y[i]) + "\n";
  return t;
}

}  // namespace tsc
