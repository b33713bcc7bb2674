#include "resultfile/ResultFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

#include "resultfile/FileDescriptor.h"
#include "resultfile/FileErrors.h"

namespace tsc {

void WriteResultFile(const std::string& fileName, std::string_view text) {
  WriteResultFile(fileName, [text](const TTextSink& write) { write(text); });
}

namespace {

// Writes every piece to fd, in order; EWriteError when fewer bytes go out than a piece holds.
void WritePieces(int fd, const std::function<void(const TTextSink&)>& writeText) {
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

// The links a chain may hold, as Linux follows them in one path (its MAXSYMLINKS).
constexpr int kMaxLinkHops = 40;

// Whether the new content is flushed to disk before it takes the name: Save's text exists nowhere
// else, a command's output can be computed again.
enum class TSync { BeforeRename, No };

// Raises EFCreateError(fileName) carrying why, for a caller that tells the reason.
[[noreturn]] void RefuseCreate(const std::string& fileName, int why) { throw EFCreateError(fileName, why); }

// A failure that means a right is missing, not that the system could not do what was asked.
bool IsRefusal(int error) { return error == EACCES || error == EPERM; }

// Creates a new file of a name no other file has, ".tsccalc-save-" and six random letters, in
// `folder`, with `mode` given to open as the shell's ">" gives 0666: the kernel takes the umask or
// the folder's default ACL away from it. The descriptor, or -1 with errno.
int CreateTemporary(const std::string& folder, mode_t mode, std::string& name) {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // The name need only be unlikely to be taken (O_EXCL makes it safe): the clock and the process.
  static thread_local std::minstd_rand random(static_cast<unsigned>(
      std::chrono::steady_clock::now().time_since_epoch().count() ^ (static_cast<long long>(::getpid()) << 20)));
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = folder + "/.tsccalc-save-";
    for (int i = 0; i < 6; ++i) name += kLetters[pick(random)];
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Removes the new file. Root without the power over others' files (in a sticky folder) may have
// handed it to another user already; it takes it back first.
void Discard(const std::string& name, int fd) {
  if (::unlink(name.c_str()) == 0 || !IsRefusal(errno)) return;
  if (::fchown(fd, ::geteuid(), ::getegid()) == 0) ::unlink(name.c_str());
}

// The names of the extended attributes of fd, or nullopt with errno. A file system without them
// gives none.
std::optional<std::vector<std::string>> AttributeNames(int fd) {
  std::vector<char> list;
  for (;;) {
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0) {
      if (errno == ENOTSUP) return std::vector<std::string>();
      return std::nullopt;
    }
    list.resize(static_cast<std::size_t>(size));
    const ssize_t got = ::flistxattr(fd, list.data(), list.size());
    if (got >= 0) {
      list.resize(static_cast<std::size_t>(got));
      break;
    }
    if (errno != ERANGE) return std::nullopt;  // ERANGE: one was added meanwhile
  }
  std::vector<std::string> names;
  for (std::size_t at = 0; at < list.size();) {
    const std::size_t end = std::find(list.begin() + static_cast<std::ptrdiff_t>(at), list.end(), '\0') - list.begin();
    if (end > at) names.emplace_back(list.data() + at, end - at);
    at = end + 1;
  }
  return names;
}

// The value of one extended attribute of fd, or nullopt with errno (ENODATA: it has none).
std::optional<std::string> AttributeValue(int fd, const std::string& name) {
  std::string value;
  for (;;) {
    const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
    if (size < 0) return std::nullopt;
    value.resize(static_cast<std::size_t>(size));
    const ssize_t got = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      return value;
    }
    if (errno != ERANGE) return std::nullopt;
  }
}

constexpr const char* kAccessAcl = "system.posix_acl_access";

// How a step of keeping the earlier file's attributes ended.
enum class TKeep { Kept, NotAllowed };

// TKeep::NotAllowed for a missing right (or, with `unsupported`, a file system that cannot hold
// it); EFReplaceError for any other failure.
TKeep Refused(const std::string& fileName, bool unsupported = false) {
  const int why = errno;
  if (IsRefusal(why) || (unsupported && (why == ENOTSUP || why == EINVAL))) return TKeep::NotAllowed;
  throw EFReplaceError(fileName, EFReplaceError::Step::KeepAttributes, why);
}

// Gives the new file `to` the extended attributes of the earlier file `from`, its access ACL
// (system.posix_acl_access) among them, and takes away an access ACL that the new file took from
// its folder's default ACL and the earlier file does not have. A value the new file already has
// is left alone, so that a label the system gave it (security.*) need not be set.
TKeep CopyAttributes(const std::string& fileName, int from, int to) {
  const std::optional<std::vector<std::string>> names = AttributeNames(from);
  if (!names) return Refused(fileName);
  bool hasAccessAcl = false;
  for (const std::string& name : *names) {
    hasAccessAcl = hasAccessAcl || name == kAccessAcl;
    const std::optional<std::string> value = AttributeValue(from, name);
    if (!value) {
      if (errno == ENODATA) continue;  // removed meanwhile
      return Refused(fileName);
    }
    if (AttributeValue(to, name) == value) continue;
    if (::fsetxattr(to, name.c_str(), value->data(), value->size(), 0) != 0) return Refused(fileName, true);
  }
  if (!hasAccessAcl && ::fremovexattr(to, kAccessAcl) != 0 && errno != ENODATA && errno != ENOTSUP) {
    return Refused(fileName, true);
  }
  return TKeep::Kept;
}

// Gives the new file `to` what the earlier file (`from`, `earlier`) has: mode, extended
// attributes with the ACL, owner and group. NotAllowed when a missing right keeps any of them
// from it (a user's file cannot be given to another user, nor to a group the user is not in).
TKeep KeepAttributes(const std::string& fileName, int from, const struct stat& earlier, int to) {
  const mode_t mode = earlier.st_mode & 07777;
  if (::fchmod(to, mode) != 0) return Refused(fileName);
  if (CopyAttributes(fileName, from, to) == TKeep::NotAllowed) return TKeep::NotAllowed;
  struct stat now {};
  if (::fstat(to, &now) != 0) return Refused(fileName);
  if (now.st_uid != earlier.st_uid || now.st_gid != earlier.st_gid) {
    const uid_t uid = now.st_uid == earlier.st_uid ? static_cast<uid_t>(-1) : earlier.st_uid;
    const gid_t gid = now.st_gid == earlier.st_gid ? static_cast<gid_t>(-1) : earlier.st_gid;
    // EINVAL: an owner this user namespace cannot name.
    if (::fchown(to, uid, gid) != 0) return Refused(fileName, true);
    // A change of owner clears the set-user-ID and set-group-ID bits.
    if ((mode & 06000) != 0 && ::fchmod(to, mode) != 0) return Refused(fileName);
    if (::fstat(to, &now) != 0) return Refused(fileName);
  }
  // The system may have quietly left a bit out (set-group-ID for a group the user is not in).
  if (now.st_uid != earlier.st_uid || now.st_gid != earlier.st_gid || (now.st_mode & 07777) != mode) {
    return TKeep::NotAllowed;
  }
  return TKeep::Kept;
}

// Writes the text into a new file beside `target` and renames it over target. A new name's file
// is created as the shell's ">" creates one; a replacement first takes the mode, extended
// attributes, ACL, owner and group of the earlier file (`earlierFd`, `earlier`). False, with
// nothing left behind, where a missing right stands in the way: the folder takes no new file (or
// no name that long), the earlier file's attributes cannot all be kept, or the rename is refused
// (a sticky folder holding another user's file; EBUSY: a file mounted over). Any other failure
// raises, with nothing left behind and the earlier file as it was: EFReplaceError, or
// EFCreateError (errno saying why) for a new name; a write error raises EWriteError.
bool ReplaceByRename(const std::string& fileName, const std::string& target, int earlierFd,
                     const struct stat* earlier, const std::function<void(const TTextSink&)>& writeText,
                     TSync sync) {
  std::string temporary;
  // A replacement is private until it has the earlier file's rights.
  TDescriptor file{CreateTemporary(FolderOf(target), earlier ? 0600 : 0666, temporary)};
  if (file.fd < 0) {
    const int why = errno;
    // ENAMETOOLONG: the folder's path leaves no room for the longer name, while the file's own
    // name fits; the file can still be written where it is.
    if (IsRefusal(why) || why == ENAMETOOLONG) return false;
    if (!earlier) RefuseCreate(fileName, why);
    throw EFReplaceError(fileName, EFReplaceError::Step::CreateTemporary, why);
  }
  try {
    if (earlier && KeepAttributes(fileName, earlierFd, *earlier, file.fd) == TKeep::NotAllowed) {
      Discard(temporary, file.fd);
      return false;
    }
    WritePieces(file.fd, writeText);
    // The new content is on disk before it takes the name; errors mean no support.
    if (sync == TSync::BeforeRename) ::fsync(file.fd);
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
      const int why = errno;
      Discard(temporary, file.fd);
      if (IsRefusal(why) || why == EBUSY) return false;
      if (!earlier) RefuseCreate(fileName, why);
      throw EFReplaceError(fileName, EFReplaceError::Step::Rename, why);
    }
  } catch (...) {
    Discard(temporary, file.fd);
    throw;
  }
  const int closed = ::close(file.fd);
  file.fd = -1;
  if (closed != 0) throw EWriteError();
  return true;
}

// The file that fileName, a symbolic link, leads to, followed as open() follows it: the file at the
// end of the chain, or, where the chain ends in a name that does not exist (a dangling link), that
// name, so that the file is created there as the shell's ">" creates it. Raises EFCreateError with
// errno ELOOP for a chain that loops or runs longer than the system follows.
std::string LinkTarget(const std::string& fileName) {
  if (char* resolved = ::realpath(fileName.c_str(), nullptr)) {
    std::string target = resolved;
    std::free(resolved);
    return target;
  }
  if (errno == ELOOP) RefuseCreate(fileName, ELOOP);
  std::string path = fileName;
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
    std::string next(PATH_MAX, '\0');
    const ssize_t n = ::readlink(path.c_str(), next.data(), next.size());
    if (n <= 0) RefuseCreate(fileName, n < 0 ? errno : ENOENT);
    next.resize(static_cast<std::size_t>(n));
    path = next.front() == '/' ? next : FolderOf(path) + "/" + next;
  }
  RefuseCreate(fileName, ELOOP);
}

// What becomes of a name that is an existing device, FIFO or socket.
enum class TNonRegularFile { Refuse, WriteDirectly };

// Writes every piece to the open file and closes it; EWriteError when either fails.
void WriteAndClose(TDescriptor& file, const std::function<void(const TTextSink&)>& writeText) {
  WritePieces(file.fd, writeText);
  const int closed = ::close(file.fd);
  file.fd = -1;
  if (closed != 0) throw EWriteError();
}

void WriteNamedFile(const std::string& fileName, const std::function<void(const TTextSink&)>& writeText,
                    TNonRegularFile nonRegular, TSync sync) {
  if (fileName.empty()) RefuseCreate(fileName, ENOENT);
  // A symbolic link stays a link: its file is the one written.
  std::string target = fileName;
  struct stat link {};
  if (::lstat(fileName.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) target = LinkTarget(fileName);

  // An existing file must be one the user may write: opening it for writing (without truncating)
  // asks the system, and the descriptor serves the writing in place below. A device or FIFO is
  // never replaced by a regular file: either it is refused or it is written as it stands, opened
  // as the shell's ">" opens it (a FIFO waits for its reader). A directory never works.
  TDescriptor existingFile{-1};
  struct stat existing {};
  if (::stat(target.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode)) RefuseCreate(fileName, EISDIR);
    if (!S_ISREG(existing.st_mode)) {
      if (nonRegular == TNonRegularFile::Refuse) RefuseCreate(fileName, ENOTSUP);
      existingFile.fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
      if (existingFile.fd < 0) RefuseCreate(fileName, errno);
      WriteAndClose(existingFile, writeText);
      return;
    }
    existingFile.fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (existingFile.fd < 0) RefuseCreate(fileName, errno);
    if (::fstat(existingFile.fd, &existing) != 0) RefuseCreate(fileName, errno);
    // Another kind of file took the name since the stat above.
    if (!S_ISREG(existing.st_mode)) RefuseCreate(fileName, ENOTSUP);
  }

  // Normally a new file takes the name, so that a failed write leaves the earlier file as it was.
  // A file with other names (hard links) is written in place, so that they keep sharing it.
  const bool shared = existingFile.fd >= 0 && existing.st_nlink > 1;
  if (!shared && ReplaceByRename(fileName, target, existingFile.fd,
                                 existingFile.fd >= 0 ? &existing : nullptr, writeText, sync)) {
    return;
  }

  // In place, where a missing right allows no replacement (or none that keeps what the file has)
  // but the file itself may be written.
  if (existingFile.fd < 0) {
    existingFile.fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (existingFile.fd < 0) RefuseCreate(fileName, errno);
  }
  if (::ftruncate(existingFile.fd, 0) != 0) RefuseCreate(fileName, errno);
  WriteAndClose(existingFile, writeText);
}

}  // namespace

void WriteResultFile(const std::string& fileName, const std::function<void(const TTextSink&)>& writeText) {
  WriteNamedFile(fileName, writeText, TNonRegularFile::Refuse, TSync::BeforeRename);
}

void WriteOutputFile(const std::string& fileName, const std::function<void(const TTextSink&)>& writeText) {
  WriteNamedFile(fileName, writeText, TNonRegularFile::WriteDirectly, TSync::No);
}

}  // namespace tsc
