// The exponential integrals E1 and E2 to full double precision, and their scaled forms e^x E_n(x)
// that the first-order glow peak needs for arguments x = E/(k T) of 10 to 200, where E_n itself
// underflows long before the product does.
//
//   E_n(x) = integral from 1 to infinity of exp(-x t) / t^n dt,   x > 0
//   E1(1) = 0.21938393439552027...,  E2(1) = 0.14849550677592205...
//   e^x E1(x) = 1/(x + 1 - 1/(x + 3 - 4/(x + 5 - ...)))  (x >= 1)
#pragma once

namespace tsc {

// E1(x) for x > 0 (+inf at 0, NaN below 0 or for NaN); relative error within 1 ulp below x = 8,
// within 4 ulp above.
double ExpIntegralE1(double x);

// e^x E_n(x) for n = 1 or 2 and x > 0: finite for every finite positive x (it tends to 1/x).
// At x = 0 it gives +inf for n = 1 and 1 for n = 2; NaN for x < 0, NaN or another n.
double ScaledExpIntegral(int n, double x);

}  // namespace tsc
