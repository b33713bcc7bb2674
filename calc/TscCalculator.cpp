#include "calc/TscCalculator.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "calc/Errors.h"

namespace tsc {

namespace {

// The three arithmetic faults, as IEEE 754 flags them. Underflow and inexact are not faults.
enum class Fault { None, ZeroDivide, Invalid, Overflow };

[[noreturn]] void Raise(Fault fault) {
  switch (fault) {
    case Fault::ZeroDivide: throw EZeroDivide();
    case Fault::Invalid: throw EInvalidOp();
    default: throw EOverflow();
  }
}

// A non-finite result r of a op b is a fault only when IEEE 754 would raise one: a NaN made from
// two numbers is an invalid operation, an infinity made from two finite numbers an overflow, and
// an infinity from a finite non-zero number divided by zero a division by zero. A NaN or an
// infinity that only passes an operand on is silent.
Fault Classify(double a, double b, double r, bool division) {
  if (std::isnan(r)) return std::isnan(a) || std::isnan(b) ? Fault::None : Fault::Invalid;
  if (!std::isfinite(a) || !std::isfinite(b)) return Fault::None;
  return division && b == 0 ? Fault::ZeroDivide : Fault::Overflow;
}

inline double Add(double a, double b) {
  const double r = a + b;
  if (!std::isfinite(r)) [[unlikely]] {
    if (Fault f = Classify(a, b, r, false); f != Fault::None) Raise(f);
  }
  return r;
}

inline double Sub(double a, double b) {
  const double r = a - b;
  if (!std::isfinite(r)) [[unlikely]] {
    if (Fault f = Classify(a, b, r, false); f != Fault::None) Raise(f);
  }
  return r;
}

inline double Mul(double a, double b) {
  const double r = a * b;
  if (!std::isfinite(r)) [[unlikely]] {
    if (Fault f = Classify(a, b, r, false); f != Fault::None) Raise(f);
  }
  return r;
}

inline double Div(double a, double b) {
  const double r = a / b;
  if (!std::isfinite(r)) [[unlikely]] {
    if (Fault f = Classify(a, b, r, true); f != Fault::None) Raise(f);
  }
  return r;
}

// A quotient that is the same at every evaluation is computed once; its fault, if any, is raised
// where the calculation first evaluates it, as if it were computed there.
struct Quotient {
  double value;
  Fault fault;
  Quotient(double a, double b) : value(a / b), fault(Fault::None) {
    if (!std::isfinite(value)) fault = Classify(a, b, value, true);
  }
  double Get() const {
    if (fault != Fault::None) [[unlikely]] Raise(fault);
    return value;
  }
};

// After a toolkit has used 256-bit vector registers without clearing their upper halves, every
// switch to the SSE code of the maths library costs a penalty (exp can run 40 times slower).
void ClearUpperVectorState() {
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
  static const bool hasAvx = __builtin_cpu_supports("avx");
  if (hasAvx) {
    // The intrinsic needs the AVX target only for this one instruction.
    [&]() __attribute__((target("avx"))) { _mm256_zeroupper(); }();
  }
#endif
}

const std::string& OverflowText() {
  static const std::string text(kExpOverflowText);
  return text;
}

}  // namespace

double RangeExp(double x, bool& overflowed) {
  overflowed = false;
  if (x >= kExpOverflowArgument) {
    overflowed = true;
    return HUGE_VAL;
  }
  if (x <= kExpUnderflowArgument) return 0.0;
  return std::exp(x);
}

std::size_t GridPointCount(const TTscParameters& p) {
  const double h = p.Interval;
  if (!(h > 0)) throw EIntervalError::NotPositive(h);
  if (!(p.To <= p.Tend)) return 0;

  // Every grid temperature lies in [To, Tend]; where both ends are finite, the spacing of doubles
  // next to any of them is at most the spacing S of the binade of the larger magnitude M. Once h is
  // above S / 2, h + T > T everywhere, and the quotient answers unless rounding decides.
  const double m = std::fmax(std::fabs(p.To), std::fabs(p.Tend));
  if (std::isfinite(m)) {
    const double spacing = m < DBL_MIN ? std::numeric_limits<double>::denorm_min()
                                       : std::ldexp(1.0, std::ilogb(m) - (DBL_MANT_DIG - 1));
    if (h > spacing / 2) {
      // Tend - To overflows for ends of opposite sign near the largest double; the halves do not.
      const double width = p.Tend - p.To;
      const double steps = std::isfinite(width) ? width / h : (p.Tend / 2 - p.To / 2) / h * 2;
      const auto limit = static_cast<double>(kMaxGridPoints);
      // Each addition of h rounds by at most S / 2, so the accumulated grid strays from To + n h by
      // at most steps * S / 2. While that stays below a quarter of h the quotient is within one of
      // the accumulated grid; otherwise every addition still moves T by less than 2 h.
      if (steps * spacing <= h / 2) {
        if (!(steps <= limit + 2)) throw EIntervalError::TooManyPoints(h);
        if (steps < limit - 3) return static_cast<std::size_t>(steps) + 1;
      } else if (!(steps <= 2 * limit + 4)) {
        throw EIntervalError::TooManyPoints(h);
      }
    }
  }

  // Close to the limit, where rounding decides, or where h + T may equal T: the grid is walked as
  // the calculation walks it, to its end, its first standstill, or the limit.
  std::size_t count = 0;
  for (double t = p.To; t <= p.Tend;) {
    if (++count > kMaxGridPoints) throw EIntervalError::TooManyPoints(h);
    const double next = h + t;
    if (next == t) throw EIntervalError::TooSmall(h, t);
    // Beyond the largest double the calculation ends (an overflow, or with an infinite h an
    // invalid operation in the next step's panels).
    if (std::isinf(next)) break;
    t = next;
  }
  return count;
}

void TTscCalculator::Calculate(const TTscParameters& params) {
  const TTscParameters p = params;  // a callback may change what the caller passed
  const std::size_t gridPoints = GridPointCount(p);
  if (OnStart) OnStart(gridPoints);
  ClearUpperVectorState();

  const double k = kBoltzmann;
  const double q = kElementaryCharge;
  const double half = 0.5;
  const double h = p.Interval;

  const double ej = Mul(p.Et, q);
  const Quotient fConstant(-ej, k);       // f(x) = exp((-Ej / k) / x)
  const Quotient escape(p.Nut, p.Beta);   // nu_t / beta
  const double panelFactor = h * half;    // h > 0: never a fault

  const auto report = [this] {
    if (OnMathError) OnMathError(OverflowText());
  };
  const auto f = [&](double x, bool& overflowed) {
    const double v = RangeExp(Div(fConstant.Get(), x), overflowed);
    if (overflowed) report();
    return v;
  };

  double t = p.To;
  double left = p.To;
  double sum = 0;
  // The right end of one panel is the left end of the next (L + h and h + L are the same double),
  // so its f is kept; an overflow there is reported again, as a fresh evaluation would.
  bool haveRight = false;
  double rightF = 0;
  bool rightOverflowed = false;

  // Every point's sum holds every panel below it: as many panels as there are points before it.
  // The panel test T - h >= L would say the same, except where T - h rounds just below L (as the
  // accumulated T crosses a power of two), where it would admit the panel one point late.
  std::size_t pointsBefore = 0;
  std::size_t panels = 0;

  while (t <= p.Tend) {
    // T - h is still computed at every step: far below zero it overflows, which ends the
    // calculation there.
    static_cast<void>(Sub(t, h));
    for (; panels < pointsBefore; ++panels) {
      const double right = Add(left, h);
      double a;
      if (haveRight) {
        a = rightF;
        if (rightOverflowed) report();
      } else {
        a = f(left, rightOverflowed);
      }
      const double b = f(right, rightOverflowed);
      rightF = b;
      haveRight = true;
      sum = Add(Mul(Add(b, a), panelFactor), sum);
      left = Add(h, left);
    }

    const double own = Div(-ej, Mul(k, t));
    const double decay = Mul(escape.Get(), sum);
    bool overflowed;
    const double value = RangeExp(Sub(own, decay), overflowed);
    if (overflowed) report();

    const TCurvePoint point{t, value};
    if (OnPoint) OnPoint(point);
    if (value > Imax) Imax = value;
    if (value == Imax && OnPeak) OnPeak(TCurvePoint{t, Imax});

    ++pointsBefore;
    t = Add(h, t);
  }
}

}  // namespace tsc
