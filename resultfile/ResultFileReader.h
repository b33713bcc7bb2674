// Reading the result file for Open: the file's bytes as the result list takes them. Standard C++
// and POSIX only, so that the window and the fuzz targets link the same reader.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "resultfile/FileErrors.h"

namespace tsc {

// The most text Open hands to the result list: 1 GiB, about 25 million result lines, more than
// a Save after the largest Calculate writes (10,000,001 lines, about 420 MB). A larger file, or
// one whose text grows past it when its line breaks become CR LF, is refused before its text is
// made.
inline constexpr std::size_t kMemoCapacity = std::size_t{1} << 30;

// What Open shows of a file's bytes: everything before the first NUL, with every LF, lone CR and
// CR LF made a CR LF ("a\nb" -> "a\r\nb", "a\n\rb" -> "a\r\n\r\nb", "a\r\r\nb" -> "a\r\n\r\nb").
// Neither UTF-8 nor Shift-JIS ever hides a CR or LF inside a character, so no byte is skipped.
std::string NormalizeLineBreaks(std::string_view bytes);

// Reads a whole file for Open and returns NormalizeLineBreaks of its bytes. Raises
// EFOpenError(fileName) when it cannot be opened for reading or is not a regular file (a
// directory, FIFO, socket or device never blocks or is read), and EInvalidOperation (the memo's
// capacity message) when the file or its text is larger than capacity. The file is read twice,
// a piece at a time: once to size the text, once to fill it, so that reading costs the text and
// one piece, never a second copy. A file that changes meanwhile gives at most the text the first
// reading sized, made only of bytes that were read from it.
// `endedAtNul`, when given, tells whether the file holds a NUL: the NUL and what follows it are
// not in the text.
std::string ReadResultFile(const std::string& fileName, std::size_t capacity = kMemoCapacity,
                           bool* endedAtNul = nullptr);

}  // namespace tsc
