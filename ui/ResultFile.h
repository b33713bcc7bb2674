// The result file: the result list's text on disk, byte for byte, with CR LF line breaks.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tsc {

// The most text Open hands to the result list: 64 MiB, about 1.7 million result lines. A larger
// file is refused from its size, before anything of it is read.
inline constexpr std::size_t kMemoCapacity = std::size_t{64} << 20;

// What Open shows of a file's bytes: everything before the first NUL, with every LF, lone CR and
// CR LF made a CR LF ("a\nb" -> "a\r\nb", "a\n\rb" -> "a\r\n\r\nb", "a\r\r\nb" -> "a\r\n\r\nb").
// UTF-8 never hides an ASCII byte inside a character, so no byte needs to be skipped.
std::string NormalizeLineBreaks(std::string_view bytes);

// Reads a whole file for Open. Raises EFOpenError(fileName) when it cannot be opened for reading
// or is not a regular file (a directory, FIFO, socket or device never blocks or is read), and
// EInvalidOperation (the memo's capacity message) when it is larger than capacity. Reads at most
// the size the file had when opened; a short read keeps only the bytes that arrived.
std::string ReadResultFile(const std::string& fileName, std::size_t capacity = kMemoCapacity);

// Writes text as the whole new content of fileName for Save, normally through a new file in the
// same folder renamed over the target, so that a failed write leaves an earlier file of that name
// as it was; the replacement keeps the earlier file's mode (and, for root, its owner and group).
// A file with other hard links, or one the folder does not let be replaced (a read-only folder,
// a sticky folder holding another user's file) but that may be written, is written in place,
// which is not atomic. A symbolic link's file is written and the link stays. Raises
// EFCreateError(fileName) when the file can neither be replaced nor opened for writing (also for
// an existing directory, FIFO, socket or device), EWriteError when fewer bytes are written.
void WriteResultFile(const std::string& fileName, std::string_view text);

// Receives a text piece by piece, in order.
using TTextPieces = std::function<void(std::string_view)>;
// WriteResultFile with the text handed over in pieces: `writeText` is called once and passes each
// piece, in order, to the writer it is given, so that a long list is never held as one text. The
// same errors; an exception from writeText leaves an earlier file as it was too, except where the
// file is written in place.
void WriteResultFile(const std::string& fileName, const std::function<void(const TTextPieces&)>& writeText);

}  // namespace tsc
