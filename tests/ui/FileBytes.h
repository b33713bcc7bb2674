// Whole files as bytes, for tests that compare what the window wrote or will read.
#pragma once

#include <QString>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace tsc {

inline std::string ReadBytes(const QString& path) {
  std::ifstream in(path.toStdString(), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteBytes(const QString& path, std::string_view bytes) {
  std::ofstream out(path.toStdString(), std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A golden file of the calculation tests (tests/calc/data).
inline std::string Golden(const char* name) {
  return ReadBytes(QString::fromUtf8(TSC_TEST_DATA) + QLatin1Char('/') + QString::fromUtf8(name));
}

}  // namespace tsc
