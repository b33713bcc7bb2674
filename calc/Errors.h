// The error kinds of tsccalc's computation and entries. Every failure that ends a command is a
// tsc::Error; each carries its message text (UTF-8), which the window shows as it stands. The file
// and result-list kinds are in resultfile/FileErrors.h.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace tsc {

// Base of every error kind below.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message) : std::runtime_error(message) {}
};

// An entry text that is not a number: "'abc' は浮動小数点数ではありません".
class EConvertError : public Error {
 public:
  using Error::Error;
  static EConvertError NotANumber(std::string_view text);
};

// A finite result beyond the largest double, or an entry whose value rounds beyond it.
class EOverflow : public Error {
 public:
  EOverflow();
};

// A finite non-zero number divided by zero.
class EZeroDivide : public Error {
 public:
  EZeroDivide();
};

// 0 ÷ 0, 0 × ∞, ∞ − ∞ or ∞ ÷ ∞.
class EInvalidOp : public Error {
 public:
  EInvalidOp();
};

// The integration interval cannot step the grid (the interval and temperatures written as ValueText
// writes them):
class EIntervalError : public Error {
 public:
  using Error::Error;
  // Not above zero, or not a number: "積分間隔 0 は 0 より大きい数でなければなりません".
  static EIntervalError NotPositive(double interval);
  // A grid temperature T where T + h == T: "積分間隔 1E-14 は小さすぎて温度 200 K を進められません".
  static EIntervalError TooSmall(double interval, double temperature);
  // A grid of more than kMaxGridPoints points: "積分間隔 1E-6 では計算点が 10000001 点を超えます".
  static EIntervalError TooManyPoints(double interval);
};

// Ends a command silently: the window shows nothing for it (a cancelled calculation).
class EAbort : public Error {
 public:
  EAbort() : Error("") {}
};

inline constexpr std::string_view kOverflowMessage = "浮動小数点数のオーバーフロー";
inline constexpr std::string_view kZeroDivideMessage = "0 による浮動小数点数除算";
inline constexpr std::string_view kInvalidOpMessage = "不正な浮動小数点数演算命令";

}  // namespace tsc
