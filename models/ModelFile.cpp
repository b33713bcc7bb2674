#include "models/ModelFile.h"

#include <cmath>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace tsc::models {
namespace {

using nlohmann::json;

constexpr std::size_t kMaxBytes = 1 << 20;
constexpr int kMaxDepth = 32;
constexpr std::size_t kMaxTraps = 64, kMaxSteps = 10000, kMaxPoints = 10'000'000;

struct TModelError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// How deeply arrays and objects nest, outside strings.
int NestingDepth(std::string_view text) {
  int depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

void OnlyKeys(const json& object, std::string_view where, std::initializer_list<std::string_view> keys) {
  if (!object.is_object()) throw TModelError(std::string(where) + ": an object {...} is expected");
  for (auto it = object.begin(); it != object.end(); ++it) {
    bool known = false;
    for (std::string_view k : keys) known = known || it.key() == k;
    if (!known) throw TModelError(std::string(where) + ": unknown key \"" + it.key() + "\"");
  }
}

// A finite number under key, or `fallback` where it is optional and absent.
double Number(const json& object, const char* key, std::string_view where, const double* fallback = nullptr) {
  const auto it = object.find(key);
  if (it == object.end()) {
    if (fallback) return *fallback;
    throw TModelError(std::string(where) + ": \"" + key + "\" is missing");
  }
  if (!it->is_number() || !std::isfinite(it->get<double>()))
    throw TModelError(std::string(where) + ": \"" + key + "\" must be a finite number");
  return it->get<double>();
}

double Optional(const json& object, const char* key, std::string_view where, double fallback) {
  return Number(object, key, where, &fallback);
}

TTrapLevel TrapOf(const json& j, const std::string& where) {
  OnlyKeys(j, where, {"states", "electrons", "energy", "frequency", "retrapping"});
  return {Number(j, "states", where), Number(j, "electrons", where), Number(j, "energy", where),
          Number(j, "frequency", where), Number(j, "retrapping", where)};
}

THeatingProgram HeatingOf(const json& j, double T0) {
  if (!j.is_array() || j.empty()) throw TModelError("heating: a list of steps [...] is expected");
  if (j.size() > kMaxSteps) throw TModelError("heating: more than 10000 steps");
  THeatingProgram program;
  program.T0 = T0;
  for (std::size_t i = 0; i < j.size(); ++i) {
    const std::string where = "heating step " + std::to_string(i + 1);
    std::string problem;
    if (j[i].is_object() && j[i].contains("hold")) {
      OnlyKeys(j[i], where, {"hold"});
      problem = program.AddHold(Number(j[i], "hold", where));
    } else {
      OnlyKeys(j[i], where, {"ramp_to", "rate"});
      problem = program.AddRamp(Number(j[i], "ramp_to", where), Number(j[i], "rate", where));
    }
    if (!problem.empty()) throw TModelError(where + ": " + problem);
  }
  return program;
}

void ReadOptionalParts(const json& j, TRateModel& m) {
  if (const auto d = j.find("deep_trap"); d != j.end()) {
    OnlyKeys(*d, "deep_trap", {"states", "electrons", "capture"});
    m.deep = {Number(*d, "states", "deep_trap"), Number(*d, "electrons", "deep_trap"), Number(*d, "capture", "deep_trap")};
  }
  if (const auto c = j.find("current"); c != j.end()) {
    OnlyKeys(*c, "current", {"mobility", "mobility_exponent", "reference_temperature", "field", "area"});
    const TCurrentCell def;
    m.cell = {Optional(*c, "mobility", "current", def.mobility),
              Optional(*c, "mobility_exponent", "current", def.mobilityExponent),
              Optional(*c, "reference_temperature", "current", def.referenceTemperature),
              Optional(*c, "field", "current", def.field), Optional(*c, "area", "current", def.area)};
  }
  m.freeElectrons = Optional(j, "free_electrons", "model", 0);
  m.tolerance = Optional(j, "tolerance", "model", m.tolerance);
  if (const auto q = j.find("quasi_equilibrium"); q != j.end()) {
    if (!q->is_boolean()) throw TModelError("model: \"quasi_equilibrium\" must be true or false");
    m.quasiEquilibrium = q->get<bool>();
  }
}

TModelFile ModelOf(const json& j) {
  OnlyKeys(j, "model", {"start_temperature", "heating", "traps", "recombination", "deep_trap", "free_electrons",
                        "current", "quasi_equilibrium", "tolerance", "points"});
  TModelFile file;
  TRateModel& m = file.model;
  const auto traps = j.find("traps");
  if (traps == j.end() || !traps->is_array() || traps->empty()) throw TModelError("traps: a list of traps [...] is expected");
  if (traps->size() > kMaxTraps) throw TModelError("traps: more than 64 traps");
  for (std::size_t i = 0; i < traps->size(); ++i) m.traps.push_back(TrapOf((*traps)[i], "trap " + std::to_string(i + 1)));
  m.recombination = Number(j, "recombination", "model");
  const auto heating = j.find("heating");
  if (heating == j.end()) throw TModelError("model: \"heating\" is missing");
  m.heating = HeatingOf(*heating, Number(j, "start_temperature", "model"));
  ReadOptionalParts(j, m);
  const double points = Optional(j, "points", "model", 1000);
  if (!(points >= 2 && points <= static_cast<double>(kMaxPoints) && points == std::floor(points)))
    throw TModelError("model: \"points\" must be a whole number from 2 to 10000000");
  file.points = static_cast<std::size_t>(points);
  if (std::string problem = CheckModel(m); !problem.empty()) throw TModelError(problem);
  return file;
}

}  // namespace

TModelFile ParseModel(std::string_view text) {
  TModelFile refused;
  if (text.size() > kMaxBytes) {
    refused.error = "the model file is larger than 1 MiB";
    return refused;
  }
  if (NestingDepth(text) > kMaxDepth) {
    refused.error = "the model file nests deeper than 32 levels";
    return refused;
  }
  try {
    return ModelOf(json::parse(text));
  } catch (const json::exception& e) {
    refused.error = std::string("not a JSON model: ") + e.what();
  } catch (const TModelError& e) {
    refused.error = e.what();
  }
  return refused;
}

TModelFile ReadModelFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  TModelFile refused;
  if (!in) {
    refused.error = "cannot open " + path;
    return refused;
  }
  std::string text;
  text.resize(kMaxBytes + 1);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return ParseModel(text);
}

}  // namespace tsc::models
