// tsccurve's output file, written the way the window's Save writes: into a temporary file beside the
// target that is renamed over it only once everything is written, so a failed run leaves an earlier
// file of that name as it was and no half-written one. A name that is an existing device or FIFO
// (/dev/null, a pipe) is written directly, and so is a file in a folder that allows no new file.
#pragma once

#include <string>
#include <string_view>

namespace tsc {

class TOutputFile {
 public:
  // Raises EFCreateError(fileName) when the file cannot be created (also for a directory), with
  // errno telling why.
  explicit TOutputFile(std::string fileName);
  // Removes the temporary file unless Commit succeeded.
  ~TOutputFile();
  TOutputFile(const TOutputFile&) = delete;
  TOutputFile& operator=(const TOutputFile&) = delete;

  void Write(std::string_view bytes);
  // Writes what is buffered and puts the file in place; raises EWriteError when a write failed.
  void Commit();

 private:
  void WriteThrough(std::string_view bytes);
  void Drain();

  std::string fileName_;
  std::string temporaryName_;  // empty when writing directly
  int fd_ = -1;
  bool failed_ = false;
  bool committed_ = false;
  std::string buffer_;
};

}  // namespace tsc
