#include "calc/Errors.h"

#include "calc/ResultText.h"
#include "calc/TscCalculator.h"

namespace tsc {

namespace {
std::string Join(std::string_view a, std::string_view b, std::string_view c) {
  std::string s;
  s.reserve(a.size() + b.size() + c.size());
  s.append(a).append(b).append(c);
  return s;
}
}  // namespace

EConvertError EConvertError::NotANumber(std::string_view text) {
  return EConvertError(Join("'", text, "' は浮動小数点数ではありません"));
}

EIntervalError EIntervalError::NotPositive(double interval) {
  return EIntervalError("積分間隔 " + ValueText(interval) + " は 0 より大きい数でなければなりません");
}

EIntervalError EIntervalError::TooSmall(double interval, double temperature) {
  return EIntervalError("積分間隔 " + ValueText(interval) + " は小さすぎて温度 " + ValueText(temperature) +
                        " K を進められません");
}

EIntervalError EIntervalError::TooManyPoints(double interval) {
  return EIntervalError("積分間隔 " + ValueText(interval) + " では計算点が " + std::to_string(kMaxGridPoints) +
                        " 点を超えます");
}

EOverflow::EOverflow() : Error(std::string(kOverflowMessage)) {}
EZeroDivide::EZeroDivide() : Error(std::string(kZeroDivideMessage)) {}
EInvalidOp::EInvalidOp() : Error(std::string(kInvalidOpMessage)) {}

}  // namespace tsc
