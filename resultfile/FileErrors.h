// The error kinds of the result file and the result list: Open, Save, tsccurve's output file and
// the list's capacity. Like every tsc::Error, each carries its message text (UTF-8).
#pragma once

#include <string>
#include <string_view>

#include "calc/Errors.h"

namespace tsc {

// Save could not create or truncate the file: "ファイル %s を作成できません". Reason() is the
// system's error number from the call that failed (EISDIR, EACCES, ...), captured there so that
// it does not depend on errno surviving the unwinding; ENOTSUP for a device refused by its kind
// or a file that changed its kind while being opened, ELOOP for a loop of symbolic links.
class EFCreateError : public Error {
 public:
  explicit EFCreateError(std::string_view fileName, int reason = 0);
  int Reason() const noexcept { return reason_; }

 private:
  int reason_;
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

inline constexpr std::string_view kWriteErrorMessage = "ストリームへの書き込みエラー";
inline constexpr std::string_view kMemoCapacityMessage = "文字列の大きさが メモ の制限を越えました";

}  // namespace tsc
