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
  if (!file.commit()) throw EWriteError();
}

}  // namespace tsc
