// The error kinds of tsccalc. Every failure that ends a command is one of these exceptions; each
// carries its message text (UTF-8), which the window shows as it stands.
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

// Save could not create or truncate the file: "ファイル %s を作成できません".
class EFCreateError : public Error {
 public:
  explicit EFCreateError(std::string_view fileName);
};

// Save could not put a new file in place of an existing one for a reason other than a missing
// right, and left that file as it was. The message names the file, the step that failed and the
// system's reason: "ファイル data.txt を保存できません (同じフォルダーに一時ファイルを作成できません:
// No space left on device)。元のファイルはそのまま残っています".
class EFReplaceError : public Error {
 public:
  enum class Step {
    CreateTemporary,  // the new file beside it
    KeepAttributes,   // the earlier file's owner, group, mode, ACL or extended attributes
    Rename,           // the new file taking the name
  };
  // `error` is the errno of the failure.
  EFReplaceError(std::string_view fileName, Step step, int error);
};

// Open could not open the file for reading: "ファイル %s は開けません".
class EFOpenError : public Error {
 public:
  explicit EFOpenError(std::string_view fileName);
};

// Save wrote fewer bytes than the text holds, or could not put the file in place.
class EWriteError : public Error {
 public:
  EWriteError();
};

// Open was given more text than the result list can hold.
class EInvalidOperation : public Error {
 public:
  using Error::Error;
  static EInvalidOperation MemoCapacity();
};

// Ends a command silently: the window shows nothing for it (a cancelled calculation).
class EAbort : public Error {
 public:
  EAbort() : Error("") {}
};

inline constexpr std::string_view kOverflowMessage = "浮動小数点数のオーバーフロー";
inline constexpr std::string_view kZeroDivideMessage = "0 による浮動小数点数除算";
inline constexpr std::string_view kInvalidOpMessage = "不正な浮動小数点数演算命令";
inline constexpr std::string_view kWriteErrorMessage = "ストリームへの書き込みエラー";
inline constexpr std::string_view kMemoCapacityMessage = "文字列の大きさが メモ の制限を越えました";

}  // namespace tsc
