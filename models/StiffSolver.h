// odeint's Rosenbrock4 with step control and dense output behind plain arrays. Boost 1.74's uBLAS,
// which Rosenbrock4's state and matrix types are, calls std::allocator members that C++20 removed,
// so the solver's translation unit is compiled as C++17 and this header uses nothing newer.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace tsc::models {

struct TStiffProblem {
  std::size_t size = 0;
  // dy/dt at (y, t).
  std::function<void(const double* y, double* dydt, double t)> rhs;
  // The Jacobian ∂f/∂y at (y, t), row-major size × size (zeroed before the call), and ∂f/∂t.
  std::function<void(const double* y, double* jacobian, double t, double* dfdt)> jacobian;
};

// Integrates from times.front() to times.back() from y (its state at times.front(), on return
// the state at times.back()); observe(y, i) is called at every times[i]. Returns the steps taken.
std::size_t RosenbrockTimes(const TStiffProblem& problem, std::vector<double>& y, const std::vector<double>& times,
                            double absoluteTolerance, double relativeTolerance, double firstStep,
                            const std::function<void(const double* y, std::size_t index)>& observe);

}  // namespace tsc::models
