// The result file: the result list's text on disk, byte for byte, with CR LF line breaks. Open's
// reading is in ResultFileReader.h, this header gives the window both sides.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "ui/ResultFileReader.h"

namespace tsc {

// Writes text as the whole new content of fileName for Save, through a temporary file in the same
// folder renamed over the target (or directly where the folder allows no new file), so that a
// failed write leaves an earlier file of that name as it was. Raises EFCreateError(fileName) when
// the file cannot be created (also for an existing directory, FIFO, socket or device), EWriteError
// when fewer bytes are written or the file cannot be put in place.
void WriteResultFile(const std::string& fileName, std::string_view text);

// Receives a text piece by piece, in order.
using TTextPieces = std::function<void(std::string_view)>;
// WriteResultFile with the text handed over in pieces: `writeText` is called once and passes each
// piece, in order, to the writer it is given, so that a long list is never held as one text. The
// same errors; an exception from writeText leaves an earlier file as it was too.
void WriteResultFile(const std::string& fileName, const std::function<void(const TTextPieces&)>& writeText);

}  // namespace tsc
