// tsccurve as a user runs it, for the command tests: a fresh temporary folder per test, the
// program run there through the one runner in the C locale (a sanitizer build's options passed
// on), and the files the folder holds.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ui/RunProgram.h"

namespace tsc::test {

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class TTsccurveFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "tsccurve-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
  }

  // Runs the command line `all` in the folder with the environment `env` (the sanitizer options
  // added), standard output and error captured, or standard output to `output` where one is named.
  TProgramRun RunIn(std::vector<std::string> all, const char* output = nullptr,
                    std::vector<std::string> env = {"LC_ALL=C", "PATH=/usr/bin:/bin"}) const {
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
      if (const char* value = ::getenv(name)) env.push_back(std::string(name) + "=" + value);
    }
    TRunSettings settings;
    settings.environment = std::move(env);
    settings.folder = folder_.string();
    if (output != nullptr) settings.standardOutput = output;
    return RunProgram(std::move(all), settings);
  }

  // Runs tsccurve with `args`.
  TProgramRun Run(const std::vector<std::string>& args, const char* output = nullptr) const {
    std::vector<std::string> all = {TSCCURVE};
    all.insert(all.end(), args.begin(), args.end());
    return RunIn(std::move(all), output);
  }

  std::filesystem::path folder_;
};

}  // namespace tsc::test
