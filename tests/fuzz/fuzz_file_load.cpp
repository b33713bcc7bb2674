// The result file's load on any bytes: they are written to a file in a private temporary folder,
// read back with ReadResultFile and removed. The text must be NormalizeLineBreaks of the bytes and
// agree with the rule as written here: the bytes up to the first NUL, every LF, lone CR and CR LF
// made one CR LF. So it holds no NUL and no CR or LF outside a CR LF, and nothing that is not in
// the file. A capacity one byte short of the file refuses it with the memo's capacity error. Both
// encodings map the text to characters and back to the same bytes, also when it is cut where
// CharacterStartAtOrBefore puts a cut.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "resultfile/FileErrors.h"
#include "resultfile/ResultFileReader.h"
#include "resultfile/TextEncoding.h"

namespace {

using tsc::fuzz::Printable;

std::string gFolder;
std::string gFile;

void RemoveFolder() {
  ::unlink(gFile.c_str());
  ::rmdir(gFolder.c_str());
}

std::string ExpectedText(std::string_view bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size() && bytes[i] != '\0'; ++i) {
    if (bytes[i] == '\r' || bytes[i] == '\n') {
      text += "\r\n";
      if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      text += bytes[i];
    }
  }
  return text;
}

void WriteFile(std::string_view bytes) {
  const int fd = ::open(gFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  FUZZ_CHECK(fd >= 0, gFile + ": " + std::strerror(errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    FUZZ_CHECK(n > 0, gFile + ": " + std::strerror(errno));
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/tsc-fuzz-load.XXXXXX";
  FUZZ_CHECK(::mkdtemp(folder.data()) != nullptr, folder + ": " + std::strerror(errno));
  gFolder = folder;
  gFile = folder + "/result.txt";
  std::atexit(RemoveFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  WriteFile(bytes);
  const std::string text = tsc::ReadResultFile(gFile);
  bool refused = false;
  if (size > 0) {
    try {
      tsc::ReadResultFile(gFile, size - 1);
    } catch (const tsc::EInvalidOperation& e) {
      refused = std::string_view(e.what()) == tsc::kMemoCapacityMessage;
    }
  }
  ::unlink(gFile.c_str());

  const std::string where = "bytes \"" + Printable(bytes) + "\" loaded as \"" + Printable(text) + "\"";
  FUZZ_CHECK(text == tsc::NormalizeLineBreaks(bytes), where);
  FUZZ_CHECK(text == ExpectedText(bytes), where);
  FUZZ_CHECK(text.find('\0') == std::string::npos, where);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') FUZZ_CHECK(i + 1 < text.size() && text[i + 1] == '\n', where);
    if (text[i] == '\n') FUZZ_CHECK(i > 0 && text[i - 1] == '\r', where);
  }
  FUZZ_CHECK(size == 0 || refused, where + ": a capacity below the file's size was not refused");
  for (const tsc::TTextEncoding encoding : {tsc::TTextEncoding::Utf8, tsc::TTextEncoding::ShiftJis}) {
    std::string back;
    FUZZ_CHECK(tsc::AppendListBytes(tsc::ToDocumentText(text, encoding), encoding, back), where + ": not encodable");
    FUZZ_CHECK(back == text, where + ": the editor's characters give back \"" + Printable(back) + "\"");
    // Cut where a character begins, the text reads as the same characters in two pieces: the
    // result list cuts long lines into rows so.
    const std::u16string whole = tsc::ToDocumentText(text, encoding);
    for (std::size_t at = 0; at <= text.size(); at += 1 + at / 8) {
      const std::size_t cut = tsc::CharacterStartAtOrBefore(text, 0, at, encoding);
      FUZZ_CHECK(cut <= at, where + ": cut past " + std::to_string(at));
      if (cut > 0 && cut < text.size() && text[cut - 1] == '\r' && text[cut] == '\n') continue;  // rows end there
      FUZZ_CHECK(tsc::ToDocumentText(text.substr(0, cut), encoding) + tsc::ToDocumentText(text.substr(cut), encoding) == whole,
                 where + ": a cut at " + std::to_string(cut) + " changes the characters");
    }
  }
  return 0;
}
