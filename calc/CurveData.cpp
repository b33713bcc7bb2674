#include "calc/CurveData.h"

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
    {"E_tau", "E_tau (Chen)", "eV",
     [](const TPeakReport& r) { return r.shape ? std::optional(r.shape->Etau) : std::nullopt; }},
    {"E_delta", "E_delta (Chen)", "eV",
     [](const TPeakReport& r) { return r.shape ? std::optional(r.shape->Edelta) : std::nullopt; }},
    {"E_omega", "E_omega (Chen)", "eV",
     [](const TPeakReport& r) { return r.shape ? std::optional(r.shape->Eomega) : std::nullopt; }},
    {"points_across_omega", "grid points across omega", "", [](const TPeakReport& r) { return r.pointsAcrossWidth; }},
    {"filled_fraction", "traps still filled at Tend", "",
     [](const TPeakReport& r) { return r.hasPoints ? std::optional(r.filledFraction) : std::nullopt; }},
    {"released_by_area", "(nu_t/beta) * integral of I dT", "",
     [](const TPeakReport& r) { return r.hasPoints ? std::optional(r.releasedByArea) : std::nullopt; }},
    {"released_by_fraction", "1 - traps still filled", "",
     [](const TPeakReport& r) { return r.hasPoints ? std::optional(1 - r.filledFraction) : std::nullopt; }},
};

Json ReportObject(const TPeakReport& r, const TNumberFormat& format) {
  Json json;
  if (r.hasPoints) {
    json["grid_maximum"] = {{"T", r.gridMaximum.T},
                            {"I", r.gridMaximum.I},
                            {"text", PeakText(r.gridMaximum.T, r.gridMaximum.I, format)}};
  } else {
    json["grid_maximum"] = nullptr;
  }
  for (const TFigure& figure : kFigures) {
    const auto value = figure.get(r);
    json[figure.key] = value ? Json(*value) : Json(nullptr);
  }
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
  for (const TFigure& figure : kFigures) {
    const auto value = figure.get(r);
    if (!value) continue;
    text += std::string(figure.label) + ": " + Readable(*value, format);
    if (*figure.unit) text += std::string(" ") + figure.unit;
    text += "\n";
  }
  for (const std::string& warning : r.warnings) text += "warning: " + ReadableSentence(warning, format) + "\n";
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

std::optional<THeatingRateFit> SweepHeatingRateFit(std::string_view quantity, std::span<const TSweepRow> rows) {
  if (quantity != "Beta" || rows.size() < kMinHeatingRates) return std::nullopt;
  std::vector<double> betas, tms;
  for (const TSweepRow& row : rows) {
    if (!row.report.refined) return std::nullopt;
    betas.push_back(row.value);
    tms.push_back(row.report.refined->T);
  }
  return FitHeatingRates(betas, tms);
}

void WriteSweepTsv(std::string_view quantity, std::span<const TSweepRow> rows, const TTextSink& sink) {
  TBufferedSink out(sink);
  std::string line(quantity);
  line += "\tgrid_T\tgrid_I";
  for (const TFigure& figure : kFigures) line += std::string("\t") + figure.key;
  line += "\twarnings\n";
  out.Add(line);
  for (const TSweepRow& row : rows) {
    const TPeakReport& r = row.report;
    line = ExactNumberText(row.value);
    line += '\t';
    if (r.hasPoints) line += ExactNumberText(r.gridMaximum.T);
    line += '\t';
    if (r.hasPoints) line += ExactNumberText(r.gridMaximum.I);
    for (const TFigure& figure : kFigures) {
      line += '\t';
      if (const auto value = figure.get(r)) line += ExactNumberText(*value);
    }
    line += '\t';
    for (std::size_t i = 0; i < r.warnings.size(); ++i) line += (i ? " " : "") + r.warnings[i];
    line += '\n';
    out.Add(line);
  }
  if (quantity == "Beta" && rows.size() >= kMinHeatingRates) {
    if (const auto fit = SweepHeatingRateFit(quantity, rows)) {
      out.Add("# heating-rate estimate from ln(Tm^2/beta) against 1/(k Tm): E = " + ExactNumberText(fit->E) +
              " eV, frequency factor = " + ExactNumberText(fit->frequency) +
              ", rms residual = " + ExactNumberText(fit->rmsResidual) + "\n");
    } else {
      out.Add("# heating-rate estimate: not available (every row needs a refined Tm, at two or more different "
              "temperatures)\n");
    }
  }
  out.Flush();
}

void WriteSweepJson(std::string_view quantity, std::span<const TSweepRow> rows, const TNumberFormat& format,
                    const TTextSink& sink) {
  TBufferedSink out(sink);
  out.Add("{\n\"quantity\": " + Dump(Json(std::string(quantity))) + ",\n\"rows\": [");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Json row = {{"value", rows[i].value}, {"report", ReportObject(rows[i].report, format)}};
    out.Add((i == 0 ? "\n" : ",\n") + Dump(row));
  }
  out.Add("\n]");
  if (quantity == "Beta" && rows.size() >= kMinHeatingRates) {
    Json fit = nullptr;
    if (const auto f = SweepHeatingRateFit(quantity, rows)) {
      fit = {{"E", f->E}, {"frequency", f->frequency}, {"rms_residual", f->rmsResidual}};
    }
    out.Add(",\n\"heating_rate\": " + Dump(fit));
  }
  out.Add("\n}\n");
  out.Flush();
}

}  // namespace tsc
