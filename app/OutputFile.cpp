/*
 * Writes an output file so that the target is replaced whole or left as it was: bytes go to a
 * hidden temporary file in the target's folder, renamed over the target on Commit. Where no
 * temporary can be made the target is written in place, and an existing file that is not regular,
 * such as a device or pipe, is opened directly. Writes are buffered up to 1 MiB; any failed write
 * is remembered in failed_ and raised by Commit as EWriteError. Without Commit, the destructor
 * removes the temporary.
 */
#include "app/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "calc/Errors.h"

namespace tsc {

namespace {

constexpr std::size_t kBufferSize = std::size_t{1} << 20;

// "out.csv" gives ".", "/out.csv" gives "/", and "a/b.csv" gives "a".
std::string FolderOf(const std::string& fileName) {
  const std::size_t slash = fileName.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : fileName.substr(0, slash);
}

// The umask can only be read by setting it, so it is restored at once; with mask 022 this gives
// 0644.
mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

TOutputFile::TOutputFile(std::string fileName) : fileName_(std::move(fileName)) {
  struct stat target {};
  const bool exists = ::stat(fileName_.c_str(), &target) == 0;
  // A link is followed: the file it names is replaced, the link stays.
  struct stat link {};
  // realpath resolves the whole chain of links; if it fails the name is kept, and the rename then
  // replaces the link itself.
  if (exists && ::lstat(fileName_.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    if (char* resolved = ::realpath(fileName_.c_str(), nullptr)) {
      fileName_ = resolved;
      std::free(resolved);
    }
  }
  // errno says why, for the caller's message.
  if (fileName_.empty()) errno = ENOENT;
  if (exists && S_ISDIR(target.st_mode)) errno = EISDIR;
  if (fileName_.empty() || (exists && S_ISDIR(target.st_mode))) throw EFCreateError(fileName_);
  // Renaming over a device or pipe would replace it with a regular file, so it is written
  // directly, without O_TRUNC.
  if (exists && !S_ISREG(target.st_mode)) {
    fd_ = ::open(fileName_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) throw EFCreateError(fileName_);
    return;
  }
  std::string pattern = FolderOf(fileName_) + "/.tsccurve-XXXXXX";
  // mkostemp fills in the Xs in pattern; the temporary sits in the target's folder, so the rename
  // stays within one file system.
  fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ >= 0) {
    // mkostemp creates the file with mode 0600, so it takes the replaced file's permission bits,
    // or those a new file would get under the umask.
    temporaryName_ = pattern;
    ::fchmod(fd_, exists ? (target.st_mode & 07777) : NewFileMode());
    return;
  }
  // The folder allows no new file: write the file in place, as Save does.
  fd_ = ::open(fileName_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) throw EFCreateError(fileName_);
}

TOutputFile::~TOutputFile() {
  if (fd_ >= 0) ::close(fd_);
  // An uncommitted temporary is removed, leaving the target as it was; a file opened in place
  // stays partly written.
  if (!committed_ && !temporaryName_.empty()) ::unlink(temporaryName_.c_str());
}

void TOutputFile::WriteThrough(std::string_view bytes) {
  // Short writes continue with the rest and EINTR is retried; an error or a zero-byte write sets
  // failed_, after which every later write is dropped.
  while (!failed_ && !bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) failed_ = true;
    else bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void TOutputFile::Drain() {
  WriteThrough(buffer_);
  buffer_.clear();
}

void TOutputFile::Write(std::string_view bytes) {
  if (failed_) return;
  // With 900 KiB buffered, a 200 KiB write first drains the buffer and is then buffered; a write
  // of 1 MiB or more goes straight through after the drain, so the order of bytes is kept.
  if (buffer_.size() + bytes.size() > kBufferSize) Drain();
  if (bytes.size() >= kBufferSize) WriteThrough(bytes);
  else buffer_ += bytes;
}

void TOutputFile::Commit() {
  Drain();
  // fd_ is cleared before closing so the destructor never closes it again, even when Commit
  // throws; a failing close also counts as a write failure.
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) failed_ = true;
  if (failed_) throw EWriteError();
  // If the rename fails, committed_ stays false and the destructor removes the temporary.
  if (!temporaryName_.empty() && ::rename(temporaryName_.c_str(), fileName_.c_str()) != 0) throw EWriteError();
  committed_ = true;
}

}  // namespace tsc
