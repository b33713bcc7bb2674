#include "calc/CurveWriters.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

#include "calc/ResultText.h"

namespace tsc {

namespace {

using Json = nlohmann::ordered_json;

// Plain words need numbers a person reads; 9 significant digits, with the format's separator.
std::string Readable(double x, const TNumberFormat& format) {
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::general, 9).ptr;
  std::string text(buffer, end);
  std::replace(text.begin(), text.end(), '.', format.decimalSeparator);
  return text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A warning's sentence with its numbers' decimal points written as the format's separator: a "."
// between two digits is a number's; a sentence's full stop never stands there.
std::string ReadableSentence(std::string text, const TNumberFormat& format) {
  for (std::size_t i = 1; i + 1 < text.size(); ++i) {
    if (text[i] == '.' && IsDigit(text[i - 1]) && IsDigit(text[i + 1])) text[i] = format.decimalSeparator;
  }
  return text;
}

std::string Dump(const Json& json, int indent = -1) {
  // Entry texts may hold any bytes; a byte that is not UTF-8 becomes U+FFFD rather than an error.
  return json.dump(indent, ' ', false, Json::error_handler_t::replace);
}

// One figure of the report: its key in TSV and JSON, its label in the text, its unit.
struct TFigure {
  const char* key;
  const char* label;
  const char* unit;
  std::optional<double> (*get)(const TPeakReport&);
};

const TFigure kFigures[] = {
    {"Tm", "Tm (parabola through ln I)", "K",
     [](const TPeakReport& r) { return r.refined ? std::optional(r.refined->T) : std::nullopt; }},
    {"Im", "Im (parabola through ln I)", "",
     [](const TPeakReport& r) { return r.refined ? std::optional(r.refined->I) : std::nullopt; }},
    {"Tm_analytic", "Tm (first-order peak condition)", "K", [](const TPeakReport& r) { return r.analyticTm; }},
    {"T1", "T1 (half maximum below Tm)", "K", [](const TPeakReport& r) { return r.T1; }},
    {"T2", "T2 (half maximum above Tm)", "K", [](const TPeakReport& r) { return r.T2; }},
    {"omega", "omega = T2 - T1", "K",
     [](const TPeakReport& r) { return r.shape ? std::optional(r.shape->omega) : std::nullopt; }},
    {"tau", "tau = Tm - T1", "K",
     [](const TPeakReport& r) { return r.shape ? std::optional(r.shape->tau) : std::nullopt; }},
    {"delta", "delta = T2 - Tm", "K",
     [](const TPeakReport& r) { return r.shape ? std::optional(r.shape->delta) : std::nullopt; }},
    {"mu_g", "mu_g = delta/omega", "",
     [](const TPeakReport& r) { return r.shape ? std::optional(r.shape->mu) : std::nullopt; }},
    {"E_tau", "E_tau (Chen, mu_g-dependent general-order coefficients)", "eV",
     [](const TPeakReport& r) { return r.shape ? std::optional(r.shape->Etau) : std::nullopt; }},
    {"E_delta", "E_delta (Chen, mu_g-dependent general-order coefficients)", "eV",
     [](const TPeakReport& r) { return r.shape ? std::optional(r.shape->Edelta) : std::nullopt; }},
    {"E_omega", "E_omega (Chen, mu_g-dependent general-order coefficients)", "eV",
     [](const TPeakReport& r) { return r.shape ? std::optional(r.shape->Eomega) : std::nullopt; }},
    {"points_across_omega", "grid points across omega", "", [](const TPeakReport& r) { return r.pointsAcrossWidth; }},
    {"filled_fraction", "traps still filled at Tend", "",
     [](const TPeakReport& r) { return r.hasPoints ? std::optional(r.filledFraction) : std::nullopt; }},
    {"released_by_area", "(nu_t/beta) * integral of I dT", "",
     [](const TPeakReport& r) { return r.hasPoints ? std::optional(r.releasedByArea) : std::nullopt; }},
    {"released_by_fraction", "1 - traps still filled", "",
     [](const TPeakReport& r) { return r.hasPoints ? std::optional(r.releasedFraction) : std::nullopt; }},
};

// Figures added later than kFigures: in the text they follow Chen's general-order energies, in TSV
// and JSON they come after every earlier figure, so that earlier columns keep their places.
const TFigure kFirstOrderFigures[] = {
    {"E_tau_first_order", "E_tau (Chen, first-order constants)", "eV",
     [](const TPeakReport& r) { return r.shape ? std::optional(r.shape->EtauFirstOrder) : std::nullopt; }},
    {"E_delta_first_order", "E_delta (Chen, first-order constants)", "eV",
     [](const TPeakReport& r) { return r.shape ? std::optional(r.shape->EdeltaFirstOrder) : std::nullopt; }},
    {"E_omega_first_order", "E_omega (Chen, first-order constants)", "eV",
     [](const TPeakReport& r) { return r.shape ? std::optional(r.shape->EomegaFirstOrder) : std::nullopt; }},
    {"u", "u = E/(k Tm)", "", [](const TPeakReport& r) { return r.shape ? r.u : std::nullopt; }},
};

// Every figure in the order of TSV and JSON.
template <typename F>
void ForEachFigure(F&& f) {
  for (const TFigure& figure : kFigures) f(figure);
  for (const TFigure& figure : kFirstOrderFigures) f(figure);
}

Json ReportObject(const TPeakReport& r, const TNumberFormat& format) {
  Json json;
  if (r.hasPoints) {
    json["grid_maximum"] = {{"T", r.gridMaximum.T},
                            {"I", r.gridMaximum.I},
                            {"text", PeakText(r.gridMaximum.T, r.gridMaximum.I, format)}};
  } else {
    json["grid_maximum"] = nullptr;
  }
  ForEachFigure([&](const TFigure& figure) {
    const auto value = figure.get(r);
    json[figure.key] = value ? Json(*value) : Json(nullptr);
  });
  json["warnings"] = r.warnings;
  return json;
}

// A number inside a JSON text: exact, and null where JSON has no number.
std::string JsonNumber(double x) { return std::isfinite(x) ? ExactNumberText(x) : "null"; }

// Collects small pieces and hands them to the sink in large ones.
class TBufferedSink {
 public:
  explicit TBufferedSink(const TTextSink& sink) : sink_(sink) { buffer_.reserve(kSize + 128); }
  ~TBufferedSink() = default;
  void Add(std::string_view text) {
    buffer_ += text;
    if (buffer_.size() >= kSize) Flush();
  }
  void Flush() {
    if (!buffer_.empty()) sink_(buffer_);
    buffer_.clear();
  }

 private:
  static constexpr std::size_t kSize = 1 << 16;
  const TTextSink& sink_;
  std::string buffer_;
};

void AddNumber(std::string& out, double x) {
  char buffer[32];
  out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, x).ptr);
}

}  // namespace

std::string ExactNumberText(double x) {
  std::string text;
  AddNumber(text, x);
  return text;
}

std::string PeakReportText(const TPeakReport& r, const TNumberFormat& format) {
  std::string text;
  if (r.hasPoints) text += "grid maximum: " + PeakText(r.gridMaximum.T, r.gridMaximum.I, format) + "\n";
  const auto line = [&](const TFigure& figure) {
    const auto value = figure.get(r);
    if (!value) return;
    text += std::string(figure.label) + ": " + Readable(*value, format);
    if (*figure.unit) text += std::string(" ") + figure.unit;
    text += "\n";
  };
  for (const TFigure& figure : kFigures) {
    line(figure);
    if (std::string_view(figure.key) == "E_omega") {
      for (const TFigure& firstOrder : kFirstOrderFigures) line(firstOrder);
    }
  }
  for (const std::string& warning : r.warnings) text += "warning: " + ReadableSentence(warning, format) + "\n";
  text += std::string("note: ") + kBetaAsEnteredNote + "\n";
  return text;
}

std::string PeakReportJson(const TPeakReport& report, const TNumberFormat& format) {
  return Dump(ReportObject(report, format), 2) + "\n";
}

void WriteCurveCsv(std::span<const TCurvePoint> points, const TCurveInputs* inputs, const TTextSink& sink) {
  TBufferedSink out(sink);
  if (inputs) {
    for (std::size_t i = 0; i < kEntryFields.size(); ++i) {
      const TEntryField& field = kEntryFields[i];
      std::string line = "# ";
      line += field.name;
      line += " = ";
      AddNumber(line, inputs->values.*field.value);
      line += " ";
      line += field.unit;
      line += "\n";
      out.Add(line);
    }
    out.Add("# k = " + ExactNumberText(kBoltzmann) + " J/K, q = " + ExactNumberText(kElementaryCharge) +
            " J/eV\n");
  }
  out.Add("T (K),I\n");
  std::string row;
  for (const TCurvePoint& point : points) {
    row.clear();
    AddNumber(row, point.T);
    row += ',';
    AddNumber(row, point.I);
    row += '\n';
    out.Add(row);
  }
  out.Flush();
}

void WriteCurveJson(std::span<const TCurvePoint> points, const TCurveInputs& inputs, const TPeakReport& report,
                    const TNumberFormat& format, const TTextSink& sink) {
  Json fields;
  for (std::size_t i = 0; i < kEntryFields.size(); ++i) {
    const TEntryField& field = kEntryFields[i];
    fields[std::string(field.name)] = {{"text", inputs.texts[i]},
                                       {"value", inputs.values.*field.value},
                                       {"unit", std::string(field.unit)}};
  }
  const Json constants = {{"k", kBoltzmann}, {"q", kElementaryCharge}};
  TBufferedSink out(sink);
  out.Add("{\n\"inputs\": " + Dump(fields) + ",\n\"constants\": " + Dump(constants) +
          ",\n\"report\": " + Dump(ReportObject(report, format)) + ",\n\"points\": [");
  std::string row;
  for (std::size_t i = 0; i < points.size(); ++i) {
    row = i == 0 ? "\n[" : ",\n[";
    row += JsonNumber(points[i].T);
    row += ", ";
    row += JsonNumber(points[i].I);
    row += ']';
    out.Add(row);
  }
  out.Add("\n]\n}\n");
  out.Flush();
}

std::optional<THeatingRateEstimate> SweepHeatingRateFit(std::string_view quantity, std::span<const TSweepRow> rows) {
  if (quantity != "Beta" || rows.size() < kMinHeatingRates) return std::nullopt;
  THeatingRateEstimate estimate;
  std::vector<double> betas, tms;
  for (const TSweepRow& row : rows) {
    const TPeakReport& r = row.report;
    std::string reason;
    if (!row.error.empty()) reason = "its curve failed";
    else if (!r.refined) reason = "no refined Tm";
    else if (r.pointsAcrossWidth && *r.pointsAcrossWidth < kMinPointsAcrossWidth) {
      reason = "fewer than " + Readable(kMinPointsAcrossWidth, TNumberFormat()) + " grid points across omega";
    }
    if (!reason.empty()) {
      estimate.leftOut.push_back({row.value, reason});
      continue;
    }
    estimate.used.push_back(row.value);
    betas.push_back(row.value);
    tms.push_back(r.refined->T);
  }
  estimate.fit = FitHeatingRates(betas, tms);
  return estimate;
}

namespace {

std::string ValueList(std::span<const double> values) {
  std::string text;
  for (const double v : values) text += (text.empty() ? "" : ", ") + ExactNumberText(v);
  return text;
}

}  // namespace

void WriteSweepTsv(std::string_view quantity, std::span<const TSweepRow> rows, const TTextSink& sink) {
  TBufferedSink out(sink);
  std::string line(quantity);
  line += "\tgrid_T\tgrid_I";
  ForEachFigure([&](const TFigure& figure) { line += std::string("\t") + figure.key; });
  line += "\twarnings\n";
  out.Add(line);
  for (const TSweepRow& row : rows) {
    const TPeakReport& r = row.report;
    line = ExactNumberText(row.value);
    line += '\t';
    if (r.hasPoints) line += ExactNumberText(r.gridMaximum.T);
    line += '\t';
    if (r.hasPoints) line += ExactNumberText(r.gridMaximum.I);
    ForEachFigure([&](const TFigure& figure) {
      line += '\t';
      if (const auto value = figure.get(r)) line += ExactNumberText(*value);
    });
    line += '\t';
    if (!row.error.empty()) line += "error: " + row.error;
    for (std::size_t i = 0; i < r.warnings.size(); ++i) line += (i || !row.error.empty() ? " " : "") + r.warnings[i];
    line += '\n';
    out.Add(line);
  }
  if (const auto estimate = SweepHeatingRateFit(quantity, rows)) {
    if (const auto& fit = estimate->fit) {
      out.Add("# heating-rate estimate from ln(Tm^2/beta) against 1/(k Tm): E = " + ExactNumberText(fit->E) +
              " eV, frequency factor = " + ExactNumberText(fit->frequency) +
              ", rms residual = " + ExactNumberText(fit->rmsResidual) + "\n");
      out.Add("# standard errors: E " + ExactNumberText(fit->EStandardError) + " eV, ln(frequency factor) = " +
              ExactNumberText(fit->lnFrequency) + " +- " + ExactNumberText(fit->lnFrequencyStandardError) + "\n");
    } else {
      out.Add("# heating-rate estimate: not available (it needs the refined Tm of at least " +
              std::to_string(kMinHeatingRates) + " different Beta values, at two or more different temperatures)\n");
    }
    out.Add("# rows used: " + (estimate->used.empty() ? std::string("none") : "Beta = " + ValueList(estimate->used)) +
            "\n");
    if (!estimate->leftOut.empty()) {
      std::string left;
      for (const auto& [value, reason] : estimate->leftOut) {
        left += (left.empty() ? "Beta = " : "; Beta = ") + ExactNumberText(value) + " (" + reason + ")";
      }
      out.Add("# rows left out: " + left + "\n");
    }
    out.Add(std::string("# ") + kBetaAsEnteredNote + "\n");
  }
  out.Flush();
}

void WriteSweepJson(std::string_view quantity, std::span<const TSweepRow> rows, const TNumberFormat& format,
                    const TTextSink& sink) {
  TBufferedSink out(sink);
  out.Add("{\n\"quantity\": " + Dump(Json(std::string(quantity))) + ",\n\"rows\": [");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    Json row;
    if (rows[i].error.empty()) {
      row = {{"value", rows[i].value}, {"report", ReportObject(rows[i].report, format)}};
    } else {
      row = {{"value", rows[i].value}, {"report", nullptr}, {"error", rows[i].error}};
    }
    out.Add((i == 0 ? "\n" : ",\n") + Dump(row));
  }
  out.Add("\n]");
  if (const auto estimate = SweepHeatingRateFit(quantity, rows)) {
    Json fit = nullptr;
    if (const auto& f = estimate->fit) {
      fit = {{"E", f->E},
             {"frequency", f->frequency},
             {"rms_residual", f->rmsResidual},
             {"E_standard_error", f->EStandardError},
             {"ln_frequency", f->lnFrequency},
             {"ln_frequency_standard_error", f->lnFrequencyStandardError}};
    }
    Json leftOut = Json::array();
    for (const auto& [value, reason] : estimate->leftOut) leftOut.push_back({{"value", value}, {"reason", reason}});
    out.Add(",\n\"heating_rate\": " + Dump(fit) + ",\n\"heating_rate_rows\": " +
            Dump(Json{{"used", estimate->used}, {"left_out", leftOut}, {"note", kBetaAsEnteredNote}}));
  }
  out.Add("\n}\n");
  out.Flush();
}

}  // namespace tsc
