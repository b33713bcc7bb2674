#include "fit/Constraints.h"

#include <cmath>

#include "calc/CurveWriters.h"

namespace tsc {

const TParameterConstraint* PeakConstraint(const TPeakConstraints& c, std::string_view name) {
  return name == "Im" ? &c.Im : name == "E" ? &c.E : name == "Tm" ? &c.Tm : name == "b" ? &c.b : name == "R" ? &c.R
         : name == "w" ? &c.w : nullptr;
}

TParameterConstraint* PeakConstraint(TPeakConstraints& c, std::string_view name) {
  return const_cast<TParameterConstraint*>(PeakConstraint(static_cast<const TPeakConstraints&>(c), name));
}

std::optional<std::string> ConstraintProblem(const std::string& name, const TParameterConstraint& c, double domainLo,
                                             double domainHi) {
  const auto inDomain = [&](const std::optional<double>& v) {
    return !v || (std::isfinite(*v) && *v > domainLo && *v <= domainHi);
  };
  const auto text = [](double v) { return ExactNumberText(v); };
  if (!inDomain(c.start) || !inDomain(c.fixed) || !inDomain(c.min) || !inDomain(c.max))
    return name + " must lie above " + text(domainLo) + (std::isfinite(domainHi) ? " and at most " + text(domainHi) : "");
  if (c.min && c.max && !(*c.min < *c.max)) return name + ": the lower bound " + text(*c.min) + " is not below the upper " + text(*c.max);
  if (c.fixed && (c.min || c.max || c.start)) return name + " is fixed: it takes no bounds and no start";
  if (c.start && ((c.min && *c.start < *c.min) || (c.max && *c.start > *c.max)))
    return name + ": the start " + text(*c.start) + " lies outside its bounds";
  return std::nullopt;
}

}  // namespace tsc
