// The two permissively licensed Levenberg–Marquardt implementations in Debian 12 on the same
// problem: Eigen 3's LevenbergMarquardt module and cminpack's lmder. The four overlapping
// first-order peaks of the reference (256 points, 1 % Gaussian noise), in the natural parameters
// (Im, E, Tm) per peak, from the same start (E 8 % high, Tm 3 K high, Im 10 % low), the analytic
// Jacobian of the peak models, the same tolerances. Counters: the sum of squares reached (of I
// relative to the maximum) and the function evaluations.
#include <benchmark/benchmark.h>

#include <cminpack.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <Eigen/Dense>
#include <unsupported/Eigen/LevenbergMarquardt>

#include "fit/GlowModel.h"
#include "fit/MeasuredCurve.h"

namespace {

struct TProblem {
  std::vector<double> T, I;
  std::size_t peaks = 4;
  std::vector<double> start;

  TProblem() {
    std::ifstream in(std::string(TSC_FIT_DATA) + "/four_peaks.txt");
    std::stringstream s;
    s << in.rdbuf();
    const tsc::TMeasuredCurve c = tsc::ReadMeasuredCurve(s.str());
    T = c.T;
    double top = 0;
    for (double v : c.I) top = std::max(top, v);
    std::mt19937_64 g(1);
    std::normal_distribution<double> normal;
    for (double v : c.I) I.push_back(v / top + 0.01 * normal(g));
    const double E[] = {0.8, 1.0, 1.25, 1.5}, Tm[] = {320, 350, 385, 420}, Im[] = {0.749, 0.544, 0.957, 0.721};
    for (int k = 0; k < 4; ++k) start.insert(start.end(), {0.9 * Im[k], 1.08 * E[k], Tm[k] + 3});
  }
  tsc::TGlowPeak Peak(const double* x, std::size_t k) const { return {x[3 * k], x[3 * k + 1], x[3 * k + 2], 2}; }
  void Residuals(const double* x, double* f) const {
    std::vector<double> sum(T.size(), 0.0);
    for (std::size_t k = 0; k < peaks; ++k) tsc::AddPeakCurve(tsc::TKinetics::FirstOrder, Peak(x, k), T, sum);
    for (std::size_t i = 0; i < T.size(); ++i) f[i] = std::isfinite(sum[i]) ? sum[i] - I[i] : 1e10;
  }
  // Column-major, leading dimension ld.
  void Jacobian(const double* x, double* jac, std::size_t ld) const {
    std::vector<double> sum(T.size(), 0.0);
    for (std::size_t k = 0; k < peaks; ++k) {
      double* columns[3] = {jac + (3 * k) * ld, jac + (3 * k + 1) * ld, jac + (3 * k + 2) * ld};
      tsc::AddPeakCurve(tsc::TKinetics::FirstOrder, Peak(x, k), T, sum, columns);
      for (std::size_t i = 0; i < T.size(); ++i) columns[0][i] /= x[3 * k];  // d/d ln Im to d/d Im
    }
  }
  double Cost(const double* x) const {
    std::vector<double> f(T.size());
    Residuals(x, f.data());
    double c = 0;
    for (double v : f) c += v * v;
    return c;
  }
};

const TProblem& Problem() {
  static const TProblem p;
  return p;
}

struct TEigenFunctor : Eigen::DenseFunctor<double> {
  const TProblem& p;
  explicit TEigenFunctor(const TProblem& problem)
      : Eigen::DenseFunctor<double>(static_cast<int>(problem.start.size()), static_cast<int>(problem.T.size())),
        p(problem) {}
  int operator()(const Eigen::VectorXd& x, Eigen::VectorXd& f) const {
    p.Residuals(x.data(), f.data());
    return 0;
  }
  int df(const Eigen::VectorXd& x, Eigen::MatrixXd& jac) const {
    p.Jacobian(x.data(), jac.data(), static_cast<std::size_t>(jac.rows()));
    return 0;
  }
};

void BM_EigenLevenbergMarquardt(benchmark::State& state) {
  const TProblem& p = Problem();
  double cost = 0, evaluations = 0;
  for (auto _ : state) {
    Eigen::VectorXd x = Eigen::Map<const Eigen::VectorXd>(p.start.data(), static_cast<Eigen::Index>(p.start.size()));
    TEigenFunctor functor(p);
    Eigen::LevenbergMarquardt<TEigenFunctor> lm(functor);
    lm.setXtol(1e-10);
    lm.setFtol(1e-10);
    lm.setGtol(0);
    lm.setMaxfev(2000);
    lm.minimize(x);
    cost = p.Cost(x.data());
    evaluations = static_cast<double>(lm.nfev());
  }
  state.counters["cost"] = cost;
  state.counters["evaluations"] = evaluations;
}
BENCHMARK(BM_EigenLevenbergMarquardt)->Unit(benchmark::kMillisecond);

int CminpackFunction(void* data, int m, int n, const double* x, double* f, double* jac, int ld, int flag) {
  const TProblem& p = *static_cast<const TProblem*>(data);
  (void)m;
  (void)n;
  if (flag == 1) p.Residuals(x, f);
  else if (flag == 2) p.Jacobian(x, jac, static_cast<std::size_t>(ld));
  return 0;
}

void BM_CminpackLmder(benchmark::State& state) {
  const TProblem& p = Problem();
  const int m = static_cast<int>(p.T.size()), n = static_cast<int>(p.start.size());
  double cost = 0, evaluations = 0;
  for (auto _ : state) {
    std::vector<double> x = p.start, f(m), jac(static_cast<std::size_t>(m) * n), diag(n), qtf(n), wa1(n), wa2(n),
                        wa3(n), wa4(m);
    std::vector<int> ipvt(n);
    int nfev = 0, njev = 0;
    lmder(CminpackFunction, const_cast<TProblem*>(&p), m, n, x.data(), f.data(), jac.data(), m, 1e-10, 1e-10, 0, 2000,
          diag.data(), 1, 100, 0, &nfev, &njev, ipvt.data(), qtf.data(), wa1.data(), wa2.data(), wa3.data(),
          wa4.data());
    cost = p.Cost(x.data());
    evaluations = nfev;
  }
  state.counters["cost"] = cost;
  state.counters["evaluations"] = evaluations;
}
BENCHMARK(BM_CminpackLmder)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
