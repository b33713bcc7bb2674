// The derivative of a smooth model function with respect to one of its parameters, numerically:
// central differences at steps h and h/2 combined by Richardson extrapolation (error O(h^4)).
// With h = 1e-4 of the parameter the result agrees with the analytic derivative to about 1e-9
// relative for the peak shapes of this library, which is what a Levenberg–Marquardt step needs.
#pragma once

#include <cmath>

namespace tsc::models {

// d f(p)/dp at p, where f is a callable double(double) and p is not 0 unless `scale` is given.
template <class F>
double RichardsonDerivative(const F& f, double p, double scale = 0) {
  const double h = 1e-4 * (scale > 0 ? scale : std::abs(p));
  if (!(h > 0)) return std::nan("");
  const double wide = (f(p + h) - f(p - h)) / (2 * h);
  const double narrow = (f(p + h / 2) - f(p - h / 2)) / h;
  return (4 * narrow - wide) / 3;
}

// The same from one side, for a parameter at the edge of its range: steps h and h/2 (h may be
// negative), Richardson on the one-sided differences (error O(h²)).
template <class F>
double OneSidedDerivative(const F& f, double p, double h) {
  const double f0 = f(p);
  const double wide = (f(p + h) - f0) / h;
  const double narrow = (f(p + h / 2) - f0) / (h / 2);
  return 2 * narrow - wide;
}

}  // namespace tsc::models
