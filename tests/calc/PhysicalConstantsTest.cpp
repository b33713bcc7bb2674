// The two sets of constants and the conversion of an energy between them. The expected figures are
// exact fractions of the decimal constants, worked out in Python:
//   from fractions import Fraction as F
//   kw = F('1.381e-23') / F('1.602e-19'); kc = F('1.380649e-23') / F('1.602176634e-19')
//   float(kw), float(kc), float(F('0.8') * kw / kc)
#include <gtest/gtest.h>

#include <cmath>

#include "calc/PhysicalConstants.h"

namespace tsc {
namespace {

// Usable where a constant expression is needed.
static_assert(WindowEnergyOf(0) == 0 && CodataEnergyOf(0) == 0);

TEST(PhysicalConstants, BoltzmannInElectronvoltsPerKelvin) {
  EXPECT_NEAR(kWindowBoltzmannEv, 8.620474406991261e-05, 1e-19);
  EXPECT_NEAR(kCodataBoltzmannEv, 8.617333262145177e-05, 1e-19);  // CODATA 2018: 8.617333262e-5 eV/K
}

// The window's k is 0.0364 % larger in eV/K, so the same E/k needs a larger window energy.
TEST(PhysicalConstants, EnergyConversionKeepsEOverK) {
  struct Case {
    double codata;
    double window;  // the exact E * kw / kc, rounded once
  };
  for (const Case& c : {Case{0.1, 0.10003645147228879}, Case{0.8, 0.8002916117783103},
                        Case{1.5, 1.5005467720843317}}) {
    SCOPED_TRACE(c.codata);
    const double window = WindowEnergyOf(c.codata);
    EXPECT_NEAR(window, c.window, 4e-16 * c.window);
    EXPECT_NEAR(window / kWindowBoltzmannEv, c.codata / kCodataBoltzmannEv, 4e-16 * c.codata / kCodataBoltzmannEv);
    EXPECT_NEAR(CodataEnergyOf(c.window), c.codata, 4e-16 * c.codata);
  }
}

TEST(PhysicalConstants, EnergyConversionRoundTrips) {
  for (double e : {1e-3, 0.05, 0.8, 1.234567890123, 2.5, 10.0, 1e3}) {
    SCOPED_TRACE(e);
    EXPECT_NEAR(CodataEnergyOf(WindowEnergyOf(e)), e, 4e-16 * e);
    EXPECT_NEAR(WindowEnergyOf(CodataEnergyOf(e)), e, 4e-16 * e);
  }
}

}  // namespace
}  // namespace tsc
