#include "resultfile/FileErrors.h"

namespace tsc {

namespace {
std::string Join(std::string_view a, std::string_view b, std::string_view c) {
  std::string s;
  s.reserve(a.size() + b.size() + c.size());
  s.append(a).append(b).append(c);
  return s;
}
}  // namespace

EFCreateError::EFCreateError(std::string_view fileName, int reason)
    : Error(Join("ファイル ", fileName, " を作成できません")), reason_(reason) {}

EFOpenError::EFOpenError(std::string_view fileName)
    : Error(Join("ファイル ", fileName, " は開けません")) {}

EWriteError::EWriteError() : Error(std::string(kWriteErrorMessage)) {}

EInvalidOperation EInvalidOperation::MemoCapacity() {
  return EInvalidOperation(std::string(kMemoCapacityMessage));
}

}  // namespace tsc
