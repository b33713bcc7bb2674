#include "calc/Errors.h"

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

EOverflow::EOverflow() : Error(std::string(kOverflowMessage)) {}
EZeroDivide::EZeroDivide() : Error(std::string(kZeroDivideMessage)) {}
EInvalidOp::EInvalidOp() : Error(std::string(kInvalidOpMessage)) {}
EWriteError::EWriteError() : Error(std::string(kWriteErrorMessage)) {}

EFCreateError::EFCreateError(std::string_view fileName)
    : Error(Join("ファイル ", fileName, " を作成できません")) {}

EFOpenError::EFOpenError(std::string_view fileName)
    : Error(Join("ファイル ", fileName, " は開けません")) {}

EInvalidOperation EInvalidOperation::MemoCapacity() {
  return EInvalidOperation(std::string(kMemoCapacityMessage));
}

}  // namespace tsc
