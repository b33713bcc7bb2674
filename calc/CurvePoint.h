// One point of a curve: temperature T (K) and the value I there.
#pragma once

namespace tsc {

struct TCurvePoint {
  double T;
  double I;
};

}  // namespace tsc
