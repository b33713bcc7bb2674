#include "models/StiffSolver.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include <boost/numeric/odeint.hpp>

namespace tsc::models {
namespace {

namespace odeint = boost::numeric::odeint;
using TVector = boost::numeric::ublas::vector<double>;
using TMatrix = boost::numeric::ublas::matrix<double>;

// The system made autonomous: the time is the state's last entry (dt/dt = 1) and ∂f/∂t the
// Jacobian's last column. Boost 1.74's Rosenbrock4 takes a non-autonomous system's ∂f/∂t in a way
// that leaves it first order (y' = -r(t) y at a tolerance of 1e-8: 2e-5 off after 600 steps);
// made autonomous it keeps its fourth order (2e-10 after 64 steps).
struct TSystem {
  const TStiffProblem* problem;
  void operator()(const TVector& y, TVector& dydt, double) const {
    const std::size_t n = problem->size;
    problem->rhs(&y.data()[0], &dydt.data()[0], y[n]);
    dydt[n] = 1;
  }
};

struct TJacobian {
  const TStiffProblem* problem;
  std::vector<double>* buffer;
  std::vector<double>* dfdtBuffer;
  void operator()(const TVector& y, TMatrix& J, double, TVector& dfdt) const {
    const std::size_t n = problem->size;
    buffer->assign(n * n, 0.0);
    dfdtBuffer->assign(n, 0.0);
    problem->jacobian(&y.data()[0], buffer->data(), y[n], dfdtBuffer->data());
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = 0; j < n; ++j) J(i, j) = (*buffer)[i * n + j];
      J(i, n) = (*dfdtBuffer)[i];
      J(n, i) = 0;
    }
    J(n, n) = 0;
    std::fill(dfdt.begin(), dfdt.end(), 0.0);
  }
};

}  // namespace

std::size_t RosenbrockTimes(const TStiffProblem& problem, std::vector<double>& y, const std::vector<double>& times,
                            double absoluteTolerance, double relativeTolerance, double firstStep,
                            const std::function<void(const double* y, std::size_t index)>& observe) {
  const std::size_t n = problem.size;
  TVector state(n + 1);
  std::copy(y.begin(), y.end(), state.begin());
  state[n] = times.front();
  std::vector<double> buffer, dfdt;
  auto stepper = odeint::make_dense_output(absoluteTolerance, relativeTolerance, odeint::rosenbrock4<double>());
  std::size_t index = 0;
  auto observer = [&](const TVector& s, double) { observe(&s.data()[0], index++); };
  const std::size_t steps =
      odeint::integrate_times(stepper, std::make_pair(TSystem{&problem}, TJacobian{&problem, &buffer, &dfdt}), state,
                              times.begin(), times.end(), firstStep, observer);
  std::copy(state.begin(), state.begin() + static_cast<std::ptrdiff_t>(n), y.begin());
  return steps;
}

}  // namespace tsc::models
