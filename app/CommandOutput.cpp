#include "app/CommandOutput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "app/ProgramText.h"
#include "resultfile/FileErrors.h"
#include "resultfile/ResultFile.h"

namespace tsc {
namespace {

// Gathers small pieces into large writes. A write that fails is remembered, not raised, so that
// the producer runs to its end (its reports on standard error stay the same); Finish raises it
// as TWriteFailure with the reason the system gave at the time.
class TBufferedOutput {
 public:
  explicit TBufferedOutput(TTextSink write) : write_(std::move(write)) {}
  void Write(std::string_view bytes) {
    if (buffer_.size() + bytes.size() > kBufferSize) Drain();
    if (bytes.size() >= kBufferSize) WriteThrough(bytes);
    else buffer_ += bytes;
  }
  // Writes what is buffered; raises TWriteFailure when any write failed.
  void Finish() {
    Drain();
    if (failed_) throw TWriteFailure{why_};
  }

 private:
  static constexpr std::size_t kBufferSize = std::size_t{1} << 20;
  void WriteThrough(std::string_view bytes) {
    if (failed_ || bytes.empty()) return;
    try {
      write_(bytes);
    } catch (const EWriteError&) {
      failed_ = true;
      why_ = errno;
    }
  }
  void Drain() {
    WriteThrough(buffer_);
    buffer_.clear();
  }

  TTextSink write_;
  std::string buffer_;
  bool failed_ = false;
  int why_ = 0;
};

}  // namespace

std::string WriteFailureMessage(const std::optional<std::string>& fileName, int why) {
  return WithReason(
      fileName ? *fileName + ": " + std::string(kWriteErrorMessage) : std::string("cannot write to standard output"),
      why);
}

void WriteOutput(const std::optional<std::string>& fileName, const std::function<void(const TTextSink&)>& produce) {
  if (!fileName) {
    TBufferedOutput output([](std::string_view bytes) {
      if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) throw EWriteError();
    });
    produce([&output](std::string_view bytes) { output.Write(bytes); });
    output.Finish();
    if (std::fflush(stdout) != 0) throw TWriteFailure{errno};
    return;
  }
  try {
    WriteOutputFile(*fileName, [&produce](const TTextSink& write) {
      TBufferedOutput output(write);
      produce([&output](std::string_view bytes) { output.Write(bytes); });
      output.Finish();
    });
  } catch (const EWriteError&) {
    // The file's closing or its rights failed after the last piece.
    throw TWriteFailure{errno};
  }
}

int Fail(std::string_view message, int code) {
  std::fprintf(stderr, "tsccurve: %.*s\n", static_cast<int>(message.size()), message.data());
  return code;
}

std::string WithReason(std::string message, int why) {
  if (why != 0) message += std::string(": ") + std::strerror(why);
  return message;
}

int WriteAndReport(const std::optional<std::string>& fileName, const std::function<void(const TTextSink&)>& produce) {
  try {
    WriteOutput(fileName, produce);
  } catch (const EFCreateError& e) {
    return Fail(WithReason(e.what(), e.Reason()));
  } catch (const TWriteFailure& f) {
    return Fail(WriteFailureMessage(fileName, f.why));
  } catch (const Error& e) {
    return Fail(e.what());
  }
  return kExitSuccess;
}

int WriteProgramText(std::string_view text) { return PrintProgramText("tsccurve", text); }

}  // namespace tsc
