/*
 * Tests ReadMeasuredFile against files written into a fresh temporary directory that each test
 * creates in its constructor and removes in its destructor. One test checks that reading the
 * reference file gives the same curve as the text reader. Another checks the exact message for
 * each kind of bad file. The last checks that the progress callback runs once per piece and at the
 * end, and that an exception thrown from it stops the read.
 */
#include "fit/MeasuredFile.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "FitData.h"

namespace tsc {
namespace {

class MeasuredFile : public ::testing::Test {
 protected:
  MeasuredFile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "measured-file-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place, so pattern must be a writable buffer; the directory's
    // real name comes back through it.
    dir_ = ::mkdtemp(pattern.data());
  }
  ~MeasuredFile() override { std::filesystem::remove_all(dir_); }

  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = (dir_ / name).string();
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // The message ReadMeasuredFile raises, or "" when it reads.
  static std::string Message(const std::string& path, std::size_t minPoints = 1, const TMeasuredFileLimits& limits = {}) {
    try {
      ReadMeasuredFile(path, TTemperatureUnit::Kelvin, minPoints, limits);
    } catch (const EMeasuredFileError& e) {
      return e.what();
    }
    return "";
  }

  std::filesystem::path dir_;
};

TEST_F(MeasuredFile, ReadsTheReferenceCurveAsTheTextReaderDoes) {
  const std::string path = std::string(TSC_FIT_DATA) + "/four_peaks.txt";
  const TMeasuredCurve fromFile = ReadMeasuredFile(path);
  const TMeasuredCurve fromText = test::ReferenceCurve("four_peaks");
  EXPECT_EQ(fromFile.T, fromText.T);
  EXPECT_EQ(fromFile.I, fromText.I);
  EXPECT_EQ(fromFile.T.size(), 256u);
}

// Every message names the file, as tsccurve prints it.
TEST_F(MeasuredFile, BadFilesSayWhatIsWrongAndWhere) {
  const std::string bad = Write("bad.txt", "T I\n300 1\n301 abc\n");
  const std::string three = Write("three.txt", "300 1\n301 2\n302 1\n");
  const std::string big = Write("big.txt", std::string(100, '#'));
  ::mkfifo((dir_ / "fifo").c_str(), 0600);
  const std::string fifo = (dir_ / "fifo").string();
  // The limits pair is a byte limit and a flag; with the flag set, the FIFO is refused as not a
  // regular file.
  const struct {
    const char* name;
    std::string path;
    std::size_t minPoints;
    TMeasuredFileLimits limits;
    std::string message;
  } cases[] = {
      {"not a number", bad, 1, {}, bad + ": line 3: 'abc' is not a number"},
      {"too few points", three, 4, {}, three + ": 3 points read; at least 4 are needed"},
      {"missing", (dir_ / "none.txt").string(), 1, {}, "cannot read " + (dir_ / "none.txt").string() + ": No such file or directory"},
      {"a directory", dir_.string(), 1, {}, "cannot read " + dir_.string() + ": Is a directory"},
      {"larger than the limit", big, 1, {99, false}, big + ": the file is larger than 99 bytes"},
      {"a FIFO where only regular files go", fifo, 1, {1000, true}, "cannot read " + fifo + ": not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Message(c.path, c.minPoints, c.limits), c.message);
  }
  // With the limit at exactly 100, the 100-byte file passes the size check, so only sizes above
  // the limit are refused; the file then fails on its count of 0 points instead.
  EXPECT_EQ(Message(big, 1, {100, false}), big + ": 0 points read; at least 1 are needed");
}

TEST_F(MeasuredFile, ReportsEveryPieceAndAnExceptionOfTheProgressEndsIt) {
  const std::string line = "300.5 1e-12\n";
  std::string text;
  while (text.size() < 2 * kMeasuredFilePiece + 10) text += line;
  const std::string path = Write("long.txt", text);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
  ReadMeasuredFile(path, TTemperatureUnit::Kelvin, 1, {}, [&](std::uint64_t done, std::uint64_t total) {
    calls.emplace_back(done, total);
  });
  const std::uint64_t size = text.size();
  EXPECT_EQ(calls, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{
                       {kMeasuredFilePiece, size}, {2 * kMeasuredFilePiece, size}, {size, size}}));
  // A local type that nothing in the reader can name, so catching it here shows the callback's
  // exception passed straight out.
  struct TStop {};
  EXPECT_THROW(ReadMeasuredFile(path, TTemperatureUnit::Kelvin, 1, {}, [](std::uint64_t, std::uint64_t) { throw TStop(); }),
               TStop);
}

}  // namespace
}  // namespace tsc
