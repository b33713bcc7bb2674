// A rate-equation simulator of thermally stimulated luminescence and current.
//
// Electron traps i (N_i states, n_i electrons, depth E_i, frequency factor s_i, retrapping
// coefficient A_i), a thermally disconnected deep trap (N_d, n_d, capture coefficient A_d), free
// electrons n_c in the conduction band and one recombination centre holding m holes
// (recombination coefficient A_m), charge neutral: m = n_c + Σ n_i + n_d. Heated by a program of
// ramps, holds and cooling (HeatingProgram.h):
//
//   dn_i/dt = -s_i exp(-E_i/kT) n_i + A_i (N_i - n_i) n_c
//   dn_d/dt = A_d (N_d - n_d) n_c
//   dm/dt   = -A_m m n_c
//   dn_c/dt = -Σ dn_i/dt - dn_d/dt + dm/dt
//
// Luminescence L = A_m m n_c (cm⁻³ s⁻¹, = -dm/dt), current I = q μ(T) n_c F A (amperes) with
// μ(T) = μ0 (T/Tref)^p. Units: concentrations cm⁻³, coefficients A cm³ s⁻¹, s s⁻¹, E eV, T K, t s,
// μ cm²/(V s), F V/cm, electrode area cm²; q and k are the CODATA constants.
//
// The full system is stiff (the free electrons live 1/(A_m m), often nanoseconds, while the traps
// empty over seconds): it is solved by odeint's Rosenbrock4 with step control and dense output,
// the Jacobian analytic. As an option n_c is taken in quasi-equilibrium (dn_c/dt = 0),
//   n_c = Σ s_i exp(-E_i/kT) n_i / (Σ A_i (N_i - n_i) + A_d (N_d - n_d) + A_m m),
// which leaves a non-stiff system, solved by Dormand–Prince 5(4) with dense output.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "models/HeatingProgram.h"

namespace tsc::models {

struct TTrapLevel {
  double N;           // states, cm⁻³
  double n0;          // electrons at t = 0, cm⁻³ (0 <= n0 <= N)
  double E;           // eV
  double s;           // s⁻¹
  double retrapping;  // A_i, cm³ s⁻¹ (>= 0)
};

struct TDeepTrap {
  double N = 0;        // cm⁻³
  double n0 = 0;       // cm⁻³
  double capture = 0;  // A_d, cm³ s⁻¹
};

struct TCurrentCell {
  double mobility = 1;              // μ0, cm²/(V s)
  double mobilityExponent = 0;      // p in μ0 (T/Tref)^p
  double referenceTemperature = 300;  // Tref, K
  double field = 1;                 // F, V/cm
  double area = 1;                  // electrode area, cm²
};

// The solver of the full system. Dormand–Prince (explicit) is there to be measured against:
// its steps are bounded by the free electrons' lifetime, so a stiff model takes it millions.
enum class TFullSolver { Rosenbrock4, DormandPrince };

struct TRateModel {
  std::vector<TTrapLevel> traps;
  double recombination = 1e-10;  // A_m, cm³ s⁻¹ (> 0)
  TDeepTrap deep;
  double freeElectrons = 0;      // n_c at t = 0, cm⁻³
  TCurrentCell cell;
  THeatingProgram heating;
  bool quasiEquilibrium = false;
  TFullSolver solver = TFullSolver::Rosenbrock4;
  double tolerance = 1e-8;       // the solver's relative tolerance
};

// The state at every requested time, column by column.
struct TSimulation {
  std::vector<double> t, T;         // s, K
  std::vector<double> luminescence;  // L, cm⁻³ s⁻¹
  std::vector<double> current;       // A
  std::vector<double> nc, m, deep;   // cm⁻³
  std::vector<std::vector<double>> n;  // n[i][point], cm⁻³, one column per trap
  double chargeError = 0;            // max |m - n_c - Σ n_i - n_d| / m(0) over the points
  std::size_t steps = 0;             // accepted steps of the solver
  std::string error;                 // empty when the simulation ran
};

// Why the model cannot be simulated, or an empty string.
std::string CheckModel(const TRateModel& model);

// The model at the given times (s, ascending, within [0, heating.Duration()]). A refused model or
// times out of order or range give a TSimulation with only `error` set.
TSimulation Simulate(const TRateModel& model, std::span<const double> times);

}  // namespace tsc::models
