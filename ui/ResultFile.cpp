#include "ui/ResultFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSaveFile>
#include <QString>

#include <cerrno>
#include <cstring>

#include "calc/Errors.h"

namespace tsc {

std::string NormalizeLineBreaks(std::string_view bytes) {
  const std::size_t end = std::min(bytes.find('\0'), bytes.size());
  std::string out;
  out.reserve(end + end / 16);
  for (std::size_t i = 0; i < end; ++i) {
    const char c = bytes[i];
    if (c == '\n') {
      out += "\r\n";
    } else if (c == '\r') {
      out += "\r\n";
      if (i + 1 < end && bytes[i + 1] == '\n') ++i;
    } else {
      out += c;
    }
  }
  return out;
}

namespace {

// Closes a descriptor on every way out.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::string ReadResultFile(const std::string& fileName, std::size_t capacity) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below anyway.
  Descriptor file{::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
  if (file.fd < 0) throw EFOpenError(fileName);
  struct stat status {};
  if (::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode)) throw EFOpenError(fileName);
  if (static_cast<unsigned long long>(status.st_size) > capacity) throw EInvalidOperation::MemoCapacity();

  std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(file.fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the file shrank, or a read error: keep what arrived
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return NormalizeLineBreaks(bytes);
}

void WriteResultFile(const std::string& fileName, std::string_view text) {
  WriteResultFile(fileName, [text](const TTextPieces& write) { write(text); });
}

void WriteResultFile(const std::string& fileName, const std::function<void(const TTextPieces&)>& writeText) {
  // Only a regular file (or a new name) is ever replaced: a rename over a device or FIFO would
  // put a regular file in its place, and writing a directory cannot work.
  struct stat status {};
  if (fileName.empty() || (::stat(fileName.c_str(), &status) == 0 && !S_ISREG(status.st_mode))) {
    throw EFCreateError(fileName);
  }
  QSaveFile file(QString::fromStdString(fileName));
  file.setDirectWriteFallback(true);
  if (!file.open(QIODevice::WriteOnly)) throw EFCreateError(fileName);
  try {
    writeText([&file](std::string_view piece) {
      if (piece.empty()) return;
      const qint64 written = file.write(piece.data(), static_cast<qint64>(piece.size()));
      if (written != static_cast<qint64>(piece.size())) throw EWriteError();
    });
  } catch (...) {
    file.cancelWriting();
    throw;
  }
  // commit() does not report a failure to write out what is still buffered (a short text, or the
  // end of a long one): it would put the cut file in place. Flushed first, the failure shows.
  if (!file.flush()) {
    file.cancelWriting();
    throw EWriteError();
  }
  if (!file.commit()) throw EWriteError();
}

}  // namespace tsc
