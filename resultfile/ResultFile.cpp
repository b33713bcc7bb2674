#include "resultfile/ResultFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "resultfile/FileDescriptor.h"
#include "resultfile/FileErrors.h"

namespace tsc {

void WriteResultFile(const std::string& fileName, std::string_view text) {
  WriteResultFile(fileName, [text](const TTextPieces& write) { write(text); });
}

namespace {

// Writes every piece to fd, in order; EWriteError when fewer bytes go out than a piece holds.
void WritePieces(int fd, const std::function<void(const TTextPieces&)>& writeText) {
  writeText([fd](std::string_view piece) {
    while (!piece.empty()) {
      const ssize_t n = ::write(fd, piece.data(), piece.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw EWriteError();
      piece.remove_prefix(static_cast<std::size_t>(n));
    }
  });
}

// The folder part of a path ("." when it has none).
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The permission bits a new file gets from the process's umask.
mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Writes the text into a new file beside `target` and renames it over target, with the mode (and,
// for root, the owner and group) of `existing` when there is one. False, with nothing left
// behind, when the folder takes no new file or the rename is refused (a sticky folder holding
// another user's file); a write error raises, also with nothing left behind.
bool ReplaceByRename(const std::string& target, const struct stat* existing,
                     const std::function<void(const TTextPieces&)>& writeText) {
  std::string temporary = FolderOf(target) + "/.tsccalc-save-XXXXXX";
  TDescriptor file{::mkostemp(temporary.data(), O_CLOEXEC)};
  if (file.fd < 0) return false;
  const mode_t mode = existing ? existing->st_mode & 07777 : NewFileMode();
  bool renamed = false;
  try {
    if (::fchmod(file.fd, mode) != 0) throw EWriteError();
    WritePieces(file.fd, writeText);
    ::fsync(file.fd);  // the new content is on disk before it takes the name; errors mean no support
    renamed = ::rename(temporary.c_str(), target.c_str()) == 0;
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
  if (!renamed) {
    ::unlink(temporary.c_str());
    return false;
  }
  // The owner only once the file has its name: a file handed to another user could not be removed
  // from a sticky folder again. A change of owner clears the set-user-ID bits, so the mode follows.
  if (existing && ::geteuid() == 0 && (existing->st_uid != 0 || existing->st_gid != 0)) {
    if (::fchown(file.fd, existing->st_uid, existing->st_gid) == 0) ::fchmod(file.fd, mode);
  }
  const int closed = ::close(file.fd);
  file.fd = -1;
  if (closed != 0) throw EWriteError();
  return true;
}

// Raises EFCreateError(fileName) carrying why, for a caller that tells the reason.
[[noreturn]] void RefuseCreate(const std::string& fileName, int why) { throw EFCreateError(fileName, why); }

// What becomes of a name that is an existing device, FIFO or socket.
enum class TNonRegularFile { Refuse, WriteDirectly };

// Writes every piece to the open file and closes it; EWriteError when either fails.
void WriteAndClose(TDescriptor& file, const std::function<void(const TTextPieces&)>& writeText) {
  WritePieces(file.fd, writeText);
  const int closed = ::close(file.fd);
  file.fd = -1;
  if (closed != 0) throw EWriteError();
}

void WriteNamedFile(const std::string& fileName, const std::function<void(const TTextPieces&)>& writeText,
                    TNonRegularFile nonRegular) {
  if (fileName.empty()) RefuseCreate(fileName, ENOENT);
  // A symbolic link stays a link: its file is the one written.
  std::string target = fileName;
  struct stat link {};
  if (::lstat(fileName.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    if (char* resolved = ::realpath(fileName.c_str(), nullptr)) {
      target = resolved;
      std::free(resolved);
    }
  }

  // An existing file must be one the user may write: opening it for writing (without truncating)
  // asks the system, and the descriptor serves the writing in place below. A device or FIFO is
  // never replaced by a regular file: either it is refused or it is written as it stands, opened
  // as the shell's ">" opens it (a FIFO waits for its reader). A directory never works.
  TDescriptor existingFile{-1};
  struct stat existing {};
  if (::stat(target.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode)) RefuseCreate(fileName, EISDIR);
    if (!S_ISREG(existing.st_mode)) {
      if (nonRegular == TNonRegularFile::Refuse) throw EFCreateError(fileName);
      existingFile.fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
      if (existingFile.fd < 0) RefuseCreate(fileName, errno);
      WriteAndClose(existingFile, writeText);
      return;
    }
    existingFile.fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (existingFile.fd < 0) RefuseCreate(fileName, errno);
    if (::fstat(existingFile.fd, &existing) != 0) RefuseCreate(fileName, errno);
    // Another kind of file took the name since the stat above.
    if (!S_ISREG(existing.st_mode)) throw EFCreateError(fileName);
  }

  // Normally a new file takes the name, so that a failed write leaves the earlier file as it was.
  // A file with other names (hard links) is written in place, so that they keep sharing it.
  const bool shared = existingFile.fd >= 0 && existing.st_nlink > 1;
  if (!shared && ReplaceByRename(target, existingFile.fd >= 0 ? &existing : nullptr, writeText)) return;

  // In place, where the folder allows no replacement but the file itself may be written.
  if (existingFile.fd < 0) {
    existingFile.fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (existingFile.fd < 0) RefuseCreate(fileName, errno);
  }
  if (::ftruncate(existingFile.fd, 0) != 0) RefuseCreate(fileName, errno);
  WriteAndClose(existingFile, writeText);
}

}  // namespace

void WriteResultFile(const std::string& fileName, const std::function<void(const TTextPieces&)>& writeText) {
  WriteNamedFile(fileName, writeText, TNonRegularFile::Refuse);
}

void WriteOutputFile(const std::string& fileName, const std::function<void(const TTextPieces&)>& writeText) {
  WriteNamedFile(fileName, writeText, TNonRegularFile::WriteDirectly);
}

}  // namespace tsc
