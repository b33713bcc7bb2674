// A warning or an error of the libraries, with a short stable code beside its English text, so that
// each front end can show it in its own language (the window in Japanese, tsccurve in English) and
// scripts can test for it. Codes are snake_case words ("temperature_steps_back"); a code names one
// situation and keeps its meaning; the text may say more (numbers, line numbers) and may change.
#pragma once

#include <string>
#include <vector>

namespace tsc {

struct TNotice {
  std::string code;
  std::string text;  // English, one or more whole sentences
  friend bool operator==(const TNotice&, const TNotice&) = default;
};

using TNotices = std::vector<TNotice>;

}  // namespace tsc
