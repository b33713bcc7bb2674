// The reason a result or output file could not be created travels with the error itself.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "resultfile/FileErrors.h"
#include "resultfile/ResultFile.h"

namespace tsc {
namespace {

namespace fs = std::filesystem;

class FileErrors : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tsc-file-errors-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    fs::create_directory(folder_ / "folder");
    std::ofstream(folder_ / "file.txt") << "kept";
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
};

TEST_F(FileErrors, CreateErrorCarriesTheFailingCallsReason) {
  struct Case {
    const char* name;
    std::string path;  // relative to the test's folder unless absolute
    int reason;
  };
  const Case cases[] = {
      {"an existing folder", "folder", EISDIR},
      {"a missing folder", "no/such/out.txt", ENOENT},
      {"a path through a file", "file.txt/out.txt", ENOTDIR},
      {"an empty name", "", ENOENT},
  };
  const auto write = [](const TTextSink& piece) { piece("text"); };
  for (const Case& c : cases) {
    const std::string name = c.path.empty() ? std::string() : (folder_ / c.path).string();
    for (const bool output : {false, true}) {
      try {
        if (output) WriteOutputFile(name, write);
        else WriteResultFile(name, write);
        ADD_FAILURE() << c.name << ": no error";
      } catch (const EFCreateError& e) {
        errno = 0;  // whatever runs after the throw, the reason stays with the error
        EXPECT_EQ(e.Reason(), c.reason) << c.name << (output ? " (output)" : " (result)");
        EXPECT_EQ(std::string(e.what()), "ファイル " + name + " を作成できません") << c.name;
      }
    }
  }
}

// Save never replaces a device: the reason given is that the operation is not supported for it.
TEST_F(FileErrors, ADeviceRefusedByItsKindSaysItIsNotSupported) {
  try {
    WriteResultFile("/dev/null", std::string_view("text"));
    ADD_FAILURE() << "no error";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Reason(), ENOTSUP);
  }
}

}  // namespace
}  // namespace tsc
