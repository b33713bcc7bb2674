// The physical constants of the system, in two sets.
//
// The window's computation (TTscCalculator, the peak report of its curve, the sweep) keeps the
// constants it has always used, so that its result lines stay the same byte for byte. The fit,
// the analyses of measured curves and the models use the CODATA 2018 values (exact in the SI since
// 2019), as papers and other tools do. The two Boltzmann constants differ by 0.0253 %; an energy
// that crosses from one set to the other is converted so that E/k stays the same (see
// WindowEnergyOf and CodataEnergyOf).
#pragma once

namespace tsc {

// Boltzmann's constant and the elementary charge as the window's computation has always used
// them (the doubles nearest these decimals, not the exact SI values).
inline constexpr double kBoltzmann = 1.381e-23;         // J/K
inline constexpr double kElementaryCharge = 1.602e-19;  // J per eV

// CODATA 2018, exact by the definition of the SI units.
inline constexpr double kCodataBoltzmann = 1.380649e-23;          // J/K
inline constexpr double kCodataElementaryCharge = 1.602176634e-19;  // C, and J per eV
// k in eV/K: 1.380649e-23 / 1.602176634e-19 = 8.617333262...e-5.
inline constexpr double kCodataBoltzmannEv = kCodataBoltzmann / kCodataElementaryCharge;
// k in eV/K as the window's computation has it: 1.381e-23 / 1.602e-19 = 8.62047...e-5.
inline constexpr double kWindowBoltzmannEv = kBoltzmann / kElementaryCharge;

// The energy (eV) that gives the window's computation the same E/k as `codataEnergy` gives a
// computation with the CODATA constants, and back.
constexpr double WindowEnergyOf(double codataEnergy) { return codataEnergy / kCodataBoltzmannEv * kWindowBoltzmannEv; }
constexpr double CodataEnergyOf(double windowEnergy) { return windowEnergy / kWindowBoltzmannEv * kCodataBoltzmannEv; }

}  // namespace tsc
