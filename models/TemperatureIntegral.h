// The temperature integral of an Arrhenius rate, which every model of a heated trap needs:
//
//   F(E, T) = ∫_0^T exp(-E/(k T')) dT' = T E2(x),   x = E/(k T),
//
// with E in eV, T in K, k the CODATA Boltzmann constant in eV/K (kCodataBoltzmannEv), F in K.
// E2 comes scaled, S2(x) = e^x E2(x), so that the ratios the peak shapes need stay finite where
// E2 itself underflows (x above about 700).
#pragma once

namespace tsc::models {

// k in eV/K for every model of this library (CODATA 2018).
double BoltzmannEv();

// S2(x) = e^x E2(x) for x >= 0 (1 at 0, tending to 1/x); NaN below 0 or for NaN.
double ScaledE2(double x);

// exp(-E/(k T)) for T >= 0 (0 at T = 0); E in eV, T in K.
double Boltzmann(double E, double T);

// F(E, T) = ∫_0^T exp(-E/(k T')) dT' in K, for E > 0 and T >= 0.
double TemperatureIntegral(double E, double T);

// ∫_{T0}^T exp(-E/(k T')) dT' in K, 0 where T <= T0.
double TemperatureIntegral(double E, double T0, double T);

}  // namespace tsc::models
