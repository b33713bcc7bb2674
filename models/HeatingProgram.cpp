#include "models/HeatingProgram.h"

#include <cmath>

namespace tsc::models {

std::string THeatingProgram::AddRamp(double target, double rate) {
  const double from = EndTemperature();
  if (!(std::isfinite(rate) && rate != 0)) return "a ramp's rate must be a finite number other than 0";
  if (!(std::isfinite(target) && target > 0)) return "a ramp's target temperature must be above 0 K";
  if (target == from) return "a ramp's target temperature equals the temperature before it";
  const double signedRate = target > from ? std::abs(rate) : -std::abs(rate);
  const double duration = (target - from) / signedRate;
  if (!(std::isfinite(duration) && duration > 0)) return "a ramp's duration is not a finite time";
  segments.push_back({signedRate, duration});
  return {};
}

std::string THeatingProgram::AddHold(double time) {
  if (!(std::isfinite(time) && time > 0)) return "a hold's time must be a finite number above 0 s";
  segments.push_back({0, time});
  return {};
}

double THeatingProgram::Duration() const {
  double t = 0;
  for (const THeatingSegment& s : segments) t += s.duration;
  return t;
}

double THeatingProgram::EndTemperature() const {
  double T = T0;
  for (const THeatingSegment& s : segments) T += s.rate * s.duration;
  return T;
}

std::size_t THeatingProgram::SegmentAt(double t) const {
  double start = 0;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    start += segments[i].duration;
    if (t < start) return i;
  }
  return segments.empty() ? 0 : segments.size() - 1;
}

double THeatingProgram::StartTime(std::size_t i) const {
  double t = 0;
  for (std::size_t j = 0; j < i && j < segments.size(); ++j) t += segments[j].duration;
  return t;
}

double THeatingProgram::StartTemperature(std::size_t i) const {
  double T = T0;
  for (std::size_t j = 0; j < i && j < segments.size(); ++j) T += segments[j].rate * segments[j].duration;
  return T;
}

double THeatingProgram::TemperatureAt(double t) const {
  if (segments.empty()) return T0;
  const std::size_t i = SegmentAt(t);
  return StartTemperature(i) + segments[i].rate * (t - StartTime(i));
}

std::vector<double> EvenTimes(const THeatingProgram& program, std::size_t count) {
  std::vector<double> times;
  if (count < 2) return times;
  const double end = program.Duration();
  times.reserve(count);
  for (std::size_t i = 0; i < count; ++i) times.push_back(end * static_cast<double>(i) / static_cast<double>(count - 1));
  times.back() = end;
  return times;
}

}  // namespace tsc::models
