// The thermally stimulated current curve of one trap level emptying by first-order kinetics under
// linear heating:
//
//   I(T) = exp( -Et/(k T) - (nu_t/beta) * integral from To to T of exp(-Et/(k T')) dT' )
//
// with the integral summed by the trapezoid rule on the grid To, To+h, To+h+h, ... (accumulated by
// repeated addition, never To + n h). Every operation is done in the order written in Calculate: the
// result lines compare byte for byte, so each rounding of the doubles matters.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "calc/CurvePoint.h"
#include "calc/NumberFormat.h"
#include "calc/PhysicalConstants.h"

namespace tsc {

// The eight entered quantities, in the order of the entry boxes.
struct TTscParameters {
  double Et = 0.8;         // trap activation energy, eV
  double Nut = 1e8;        // escape frequency, Hz
  double Nt = 1e13;        // total trap number, cm^-2 (does not enter I)
  double To = 200;         // start temperature, K
  double Tend = 400;       // end temperature, K
  double Beta = 2;         // temperature rise rate, K/min, used as entered
  double S = 1;            // sample cross-section, mm^2 (does not enter I)
  double Interval = 0.2;   // integration interval h, K
};

// Range rule of every exponential: an argument at or above kExpOverflowArgument reports
// kExpOverflowText and gives +inf; one at or below kExpUnderflowArgument gives exactly 0. Both are
// exact doubles slightly inside the true limits, so no subnormal result is ever produced.
inline constexpr double kExpOverflowArgument = 709.7822265625;
inline constexpr double kExpUnderflowArgument = -708.39599609375;
inline constexpr const char* kExpOverflowText = "exp: OVERFLOW error";

// The largest grid a calculation accepts. A grid of more points raises EIntervalError.
inline constexpr std::size_t kMaxGridPoints = 10'000'001;

// exp(x) under the range rule; sets overflowed when x was at or above kExpOverflowArgument (the
// caller reports it).
double RangeExp(double x, bool& overflowed);

// Number of grid temperatures of p, To, h + To, ... up to the last one not above Tend, or up to the
// last one before h + T leaves the range of doubles (where the calculation ends with EOverflow).
// Exact near kMaxGridPoints and wherever rounding decides; elsewhere it may be off by one where the
// accumulated grid ends within rounding of Tend (200 to 400 by 0.0002 gives 1000001 for 1000000).
// Raises EIntervalError when Interval is not above 0 (or not a number), when a temperature T of
// the grid gives h + T == T (a grid that would never end), or when the grid holds more than
// kMaxGridPoints points. To > Tend (or either not a number) gives 0 once the interval is valid.
//   To 200, Tend 400, Interval 0.2 gives 1001; To 400, Tend 200 gives 0;
//   To 200, Tend 400, Interval 1E-14 raises (200 + 1E-14 == 200).
// The message writes its numbers in `format`.
std::size_t GridPointCount(const TTscParameters& p, const TNumberFormat& format);

// The calculation object; one per main window, owned by it.
class TTscCalculator {
 public:
  // Running maximum of I over every calculation since it was last set back (by the owner).
  double Imax = 0;
  // How the messages it raises write their numbers (the interval of an EIntervalError).
  TNumberFormat MessageFormat;

  // Once per grid temperature, ascending T.
  std::function<void(const TCurvePoint&)> OnPoint;
  // Right after OnPoint when that point's I equals Imax (after Imax took it up).
  std::function<void(const TCurvePoint&)> OnPeak;
  // Each overflowing exponential, with kExpOverflowText, before the OnPoint of its step.
  std::function<void(const std::string&)> OnMathError;
  // Once, after the grid was checked and before every other event: GridPointCount of the grid.
  std::function<void(std::size_t gridPoints)> OnStart;

  // Runs one whole calculation: checks the grid (EIntervalError before any event), then delivers
  // OnStart and the events step by step. Ends early with EZeroDivide, EInvalidOp or EOverflow at the operation
  // that fails, or with whatever a callback throws; events delivered before stay delivered.
  void Calculate(const TTscParameters& p);
};

}  // namespace tsc
