#include "resultfile/FileErrors.h"

#include <cstring>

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

namespace {
std::string_view StepText(EFReplaceError::Step step) {
  switch (step) {
    case EFReplaceError::Step::CreateTemporary: return "同じフォルダーに一時ファイルを作成できません";
    case EFReplaceError::Step::KeepAttributes: return "元のファイルの所有者・権限・拡張属性を新しいファイルに移せません";
    case EFReplaceError::Step::Rename: return "新しいファイルを元のファイルの名前に置き換えられません";
  }
  return {};
}
}  // namespace

EFReplaceError::EFReplaceError(std::string_view fileName, Step step, int error)
    : Error(Join("ファイル ", fileName, " を保存できません (") + std::string(StepText(step)) + ": " +
            std::strerror(error) + ")。元のファイルはそのまま残っています") {}

EFOpenError::EFOpenError(std::string_view fileName)
    : Error(Join("ファイル ", fileName, " は開けません")) {}

EWriteError::EWriteError() : Error(std::string(kWriteErrorMessage)) {}

EInvalidOperation EInvalidOperation::MemoCapacity() {
  return EInvalidOperation(std::string(kMemoCapacityMessage));
}

}  // namespace tsc
