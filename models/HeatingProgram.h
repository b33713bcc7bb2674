// A heating program: from a start temperature, segments of constant rate (a ramp heats at β > 0,
// a cooling segment cools at β < 0, a hold keeps the temperature). Partial heating (a ramp to below
// a peak, then cooling) and thermal sampling (repeated heating and cooling to rising temperatures)
// are sequences of these. Temperatures in K, times in s, rates in K/s.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tsc::models {

struct THeatingSegment {
  double rate;      // K/s; 0 for a hold
  double duration;  // s, > 0
};

struct THeatingProgram {
  double T0 = 300;                        // K at t = 0
  std::vector<THeatingSegment> segments;  // in order

  // A ramp (heating or cooling, by the sign of target - the last temperature) at |rate| to target,
  // or a hold of the given time. Each returns an empty string or why the segment is refused
  // (rate 0 or not finite, a target not above 0 K or equal to the last temperature, a time not > 0).
  std::string AddRamp(double target, double rate);
  std::string AddHold(double time);

  double Duration() const;                   // s
  double EndTemperature() const;             // K
  // The segment at time t (the last one at and after the end) and the temperature there.
  std::size_t SegmentAt(double t) const;
  double TemperatureAt(double t) const;
  // The start time and temperature of segment i.
  double StartTime(std::size_t i) const;
  double StartTemperature(std::size_t i) const;
};

// count times evenly over the whole program, from 0 to its end (count >= 2).
std::vector<double> EvenTimes(const THeatingProgram& program, std::size_t count);

}  // namespace tsc::models
