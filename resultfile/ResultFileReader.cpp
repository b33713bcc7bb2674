#include "resultfile/ResultFileReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "resultfile/FileDescriptor.h"
#include "resultfile/FileErrors.h"
#include "resultfile/HugePages.h"

namespace tsc {
namespace {

// Line-break normalisation over a text that arrives in pieces: a CR at the end of one piece and
// an LF at the start of the next are one CR LF.
class TLineBreakNormalizer {
 public:
  bool Ended() const { return ended_; }

  // Normalises `in` into `out` (room for 2 * in.size() bytes; null counts only) and returns the
  // bytes it makes. After a NUL nothing more is taken.
  std::size_t Feed(std::string_view in, char* out) {
    std::size_t made = 0;
    const char* p = in.data();
    const char* const end = p + in.size();
    while (p != end && !ended_) {
      // The run of ordinary bytes is copied as it is.
      // Every byte above CR is ordinary: one comparison a byte for nearly all of them.
      const char* special = std::find_if(p, end, [](char c) {
        return static_cast<unsigned char>(c) <= '\r' && (c == '\r' || c == '\n' || c == '\0');
      });
      if (special != p) afterCr_ = false;
      if (out != nullptr) std::copy(p, special, out + made);
      made += static_cast<std::size_t>(special - p);
      p = special;
      if (p == end) break;
      const char c = *p++;
      if (c == '\0') {
        ended_ = true;
      } else if (c == '\n' && afterCr_) {
        afterCr_ = false;  // the LF of a CR LF, already made
      } else {
        if (out != nullptr) {
          out[made] = '\r';
          out[made + 1] = '\n';
        }
        made += 2;
        afterCr_ = c == '\r';
      }
    }
    return made;
  }

 private:
  bool afterCr_ = false;
  bool ended_ = false;
};

constexpr std::size_t kPieceBytes = std::size_t{1} << 20;

// Reads the file from its start, a piece at a time, handing each piece to `take` until it returns
// false, the file ends or a read fails (a short read keeps what arrived).
template <typename Take>
void ReadPieces(int fd, char* piece, std::size_t pieceBytes, Take take) {
  off_t at = 0;
  while (true) {
    const ssize_t n = ::pread(fd, piece, pieceBytes, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    at += n;
    if (!take(std::string_view(piece, static_cast<std::size_t>(n)))) return;
  }
}

}  // namespace

std::string NormalizeLineBreaks(std::string_view bytes) {
  std::string out(2 * bytes.size(), '\0');
  TLineBreakNormalizer normalizer;
  out.resize(normalizer.Feed(bytes, out.data()));
  return out;
}

std::string ReadResultFile(const std::string& fileName, std::size_t capacity, bool* endedAtNul) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below anyway.
  const TDescriptor file{::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
  if (file.fd < 0) throw EFOpenError(fileName);
  struct stat status {};
  if (::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode)) throw EFOpenError(fileName);
  if (static_cast<unsigned long long>(status.st_size) > capacity) throw EInvalidOperation::MemoCapacity();
  const auto fileSize = static_cast<std::size_t>(status.st_size);

  // A small file is read in one piece of its size.
  const std::size_t pieceBytes = std::clamp<std::size_t>(fileSize, 1, kPieceBytes);
  const std::unique_ptr<char[]> piece(new char[pieceBytes]);
  // First reading: the size of the text, up to the size the file had when it was opened.
  std::size_t textSize = 0;
  {
    TLineBreakNormalizer counter;
    std::size_t read = 0;
    ReadPieces(file.fd, piece.get(), pieceBytes, [&](std::string_view bytes) {
      bytes = bytes.substr(0, fileSize - read);
      read += bytes.size();
      textSize += counter.Feed(bytes, nullptr);
      return read < fileSize && !counter.Ended();
    });
    if (endedAtNul != nullptr) *endedAtNul = counter.Ended();
  }
  if (textSize > capacity) throw EInvalidOperation::MemoCapacity();

  // Second reading: the text itself, into its final place. Each piece is normalised behind the
  // room it needs; what would pass the sized text is left out.
  std::string text;
  text.reserve(textSize);
  AdviseHugePages(text.data(), text.capacity());
  text.resize(textSize);
  std::size_t made = 0;
  TLineBreakNormalizer normalizer;
  const std::unique_ptr<char[]> normalized(new char[2 * pieceBytes]);
  ReadPieces(file.fd, piece.get(), pieceBytes, [&](std::string_view bytes) {
    const std::size_t n = normalizer.Feed(bytes, normalized.get());
    const std::size_t kept = std::min(n, textSize - made);
    std::copy(normalized.get(), normalized.get() + kept, text.data() + made);
    made += kept;
    return made < textSize && !normalizer.Ended();
  });
  // A CR LF is never cut in two.
  if (made > 0 && text[made - 1] == '\r') --made;
  text.resize(made);
  return text;
}

}  // namespace tsc
