#include "fit/ParameterFile.h"

#include <cmath>

#include <nlohmann/json.hpp>

namespace tsc {
namespace {

using nlohmann::json;

// One parameter's entry into c; false with problem set when it is not of the form.
bool ReadParameter(const json& entry, const std::string& where, TParameterConstraint& c, std::string& problem) {
  if (!entry.is_object()) {
    problem = where + " is not an object of value, fixed, min and max";
    return false;
  }
  bool fixed = false;
  for (const auto& [key, v] : entry.items()) {
    if (key == "fixed") {
      if (!v.is_boolean()) return problem = where + ".fixed is not true or false", false;
      fixed = v.get<bool>();
      continue;
    }
    std::optional<double>* field = key == "value" ? &c.start : key == "min" ? &c.min : key == "max" ? &c.max : nullptr;
    if (!field) return problem = where + ": unknown key '" + key + "' (value, fixed, min or max)", false;
    if (!v.is_number() || !std::isfinite(v.get<double>())) return problem = where + "." + key + " is not a number", false;
    *field = v.get<double>();
  }
  if (fixed) {
    if (!c.start) return problem = where + " is fixed without a value", false;
    c.fixed = c.start;
    c.start.reset();
  }
  return true;
}

}  // namespace

TParameterFile ReadParameterText(std::string_view text) {
  TParameterFile out;
  const json document = json::parse(text.begin(), text.end(), nullptr, false);
  if (document.is_discarded()) return {{}, "the parameter file is not JSON"};
  const json* list = &document;
  if (document.is_object() && document.contains("peaks")) list = &document["peaks"];
  if (!list->is_array()) return {{}, "the parameter file needs a list of peaks (or one under \"peaks\")"};
  for (std::size_t k = 0; k < list->size(); ++k) {
    const json& peak = (*list)[k];
    const std::string where = "peak " + std::to_string(k + 1);
    if (!peak.is_object()) return {{}, where + " is not an object of Im, E, Tm and b, R or w"};
    TPeakConstraints c;
    for (const auto& [name, entry] : peak.items()) {
      TParameterConstraint* field = PeakConstraint(c, name);
      if (!field) return {{}, where + ": unknown parameter '" + name + "' (Im, E, Tm, b, R or w)"};
      std::string problem;
      if (!ReadParameter(entry, where + " " + name, *field, problem)) return {{}, problem};
    }
    out.peaks.push_back(c);
  }
  return out;
}

}  // namespace tsc
