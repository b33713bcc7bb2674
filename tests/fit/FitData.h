// The reference curves of reference_fit.py (beside the golden-curve script) and a seeded noise
// generator for the tests of the fit.
#pragma once

#include <cmath>
#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fit/MeasuredCurve.h"

namespace tsc::test {

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline TMeasuredCurve ReferenceCurve(const std::string& name) {
  return ReadMeasuredCurve(ReadText(std::string(TSC_FIT_DATA) + "/" + name + ".txt"));
}

inline const nlohmann::json& Expected() {
  static const nlohmann::json j = nlohmann::json::parse(ReadText(std::string(TSC_FIT_DATA) + "/expected.json"));
  return j;
}

// Gaussian noise of standard deviation sigma, from the seed alone (Box–Muller over mt19937_64, so
// the same on every standard library).
inline std::vector<double> WithNoise(const std::vector<double>& I, double sigma, std::uint64_t seed) {
  std::mt19937_64 g(seed);
  const auto uniform = [&] { return (static_cast<double>(g() >> 11) + 0.5) * 0x1.0p-53; };
  std::vector<double> out(I);
  for (double& v : out) v += sigma * std::sqrt(-2 * std::log(uniform())) * std::cos(2 * M_PI * uniform());
  return out;
}

}  // namespace tsc::test
