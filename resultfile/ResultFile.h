// The result file: the result list's text on disk, byte for byte, with CR LF line breaks. Open's
// reading is in ResultFileReader.h, this header gives the window both sides; tsccurve's output
// file is written by the same rule.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "calc/TextSink.h"
#include "resultfile/ResultFileReader.h"

namespace tsc {

// Writes text as the whole new content of fileName for Save, normally through a new file in the
// same folder renamed over the target, so that a failed write leaves an earlier file of that name
// as it was. The replacement keeps the earlier file's mode, extended attributes (its ACL among
// them), owner and group; a new name's file gets what the shell's ">" gives one (0666 less the
// umask, or the folder's default ACL). Where a missing right stands in the way, a file that may
// be written is written in place, which is not atomic: a read-only folder, a sticky folder holding
// another user's file, an owner, group or attribute the new file cannot be given (another user's
// file, a group the user is not in). So is a file with other hard links. A symbolic link's file
// is written and the link stays; a link to a name that does not
// exist creates its file there, as the shell's ">" does. Raises EFCreateError(fileName) when the file can neither be
// replaced nor opened for writing (also for an existing directory, FIFO, socket or device, a loop
// of links, and for a new name whose file cannot be made), EFReplaceError when the new file cannot be made or
// put in place for another reason (no space or inode left, no descriptor, an I/O error), which
// leaves the earlier file untouched, and EWriteError when fewer bytes are written.
void WriteResultFile(const std::string& fileName, std::string_view text);

// WriteResultFile with the text handed over in pieces: `writeText` is called once and passes each
// piece, in order, to the writer it is given, so that a long list is never held as one text. The
// same errors; an exception from writeText leaves an earlier file as it was too, except where the
// file is written in place.
void WriteResultFile(const std::string& fileName, const std::function<void(const TTextSink&)>& writeText);

// WriteResultFile for a command's output file (tsccurve's -o): the same, except that an existing
// file that is neither a regular file nor a directory (/dev/null, a terminal, a named pipe) is
// opened and written directly, as the shell's ">" writes it, and is never replaced; a FIFO waits
// for its reader; and the new file is not flushed to disk before the rename (the output can be
// computed again; the system writes it out in its own time). When EFCreateError is raised, its
// Reason() tells why.
void WriteOutputFile(const std::string& fileName, const std::function<void(const TTextSink&)>& writeText);

}  // namespace tsc
