// Rate-equation models in JSON files, for the simulator (RateEquations.h). One object:
//
//   {
//     "start_temperature": 80,                       K
//     "heating": [{"ramp_to": 450, "rate": 1},       K, K/s (heating or cooling by the target)
//                 {"hold": 60},                      s
//                 {"ramp_to": 300, "rate": 0.5}],
//     "traps": [{"states": 1e10, "electrons": 1e10,  cm⁻³
//                "energy": 1.0, "frequency": 1e12,   eV, s⁻¹
//                "retrapping": 1e-12}],              cm³ s⁻¹
//     "recombination": 1e-10,                        cm³ s⁻¹
//     "deep_trap": {"states": 1e10, "electrons": 0, "capture": 1e-12},   optional
//     "free_electrons": 0,                           cm⁻³, optional
//     "current": {"mobility": 100, "mobility_exponent": -1.5, "reference_temperature": 300,
//                 "field": 1000, "area": 1},         cm²/(V s), -, K, V/cm, cm²; optional
//     "quasi_equilibrium": false,                    optional
//     "tolerance": 1e-8,                             the solver's relative tolerance, optional
//     "points": 1000                                 output points over the program, optional
//   }
//
// Every key is checked: an unknown key, a missing one, a value of the wrong type or out of its
// range, a file over 1 MiB, nesting deeper than 32, more than 64 traps, 10000 heating steps or
// 10^7 points refuse the file with a message that names the place.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "models/RateEquations.h"

namespace tsc::models {

struct TModelFile {
  TRateModel model;
  std::size_t points = 1000;
  std::string error;  // empty when the model was read
};

TModelFile ParseModel(std::string_view text);
TModelFile ReadModelFile(const std::string& path);

}  // namespace tsc::models
