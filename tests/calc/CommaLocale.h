// A locale whose decimal separator is a comma, for the tests of comma-decimal locales: de_DE.UTF-8
// from the system when it has it, otherwise made once per test process with localedef in a
// temporary folder, which LOCPATH then names. Nothing is written outside that folder.
#pragma once

#include <locale.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace tsc::test {

struct TCommaLocale {
  std::string name;     // for LC_ALL, LC_NUMERIC
  std::string locPath;  // LOCPATH to set, empty for the system's locales
};

// The locale, or nothing when the system has none and cannot make one (no localedef, no de_DE
// source); the caller skips with a message then.
inline std::optional<TCommaLocale> CommaLocale() {
  static const std::optional<TCommaLocale> locale = []() -> std::optional<TCommaLocale> {
    const std::string name = "de_DE.UTF-8";
    if (locale_t l = newlocale(LC_ALL_MASK, name.c_str(), static_cast<locale_t>(nullptr))) {
      freelocale(l);
      return TCommaLocale{name, ""};
    }
    static struct TFolder {
      std::string path;
      ~TFolder() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
      }
    } folder;
    std::string pattern = (std::filesystem::temp_directory_path() / "tsc-locale-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return std::nullopt;
    folder.path = pattern;
    const std::string command =
        "localedef -i de_DE -f UTF-8 '" + pattern + "/" + name + "' >/dev/null 2>&1";
    // Warnings give a non-zero status; the files tell whether the locale was made.
    [[maybe_unused]] const int status = std::system(command.c_str());
    if (!std::filesystem::exists(pattern + "/" + name + "/LC_NUMERIC")) return std::nullopt;
    return TCommaLocale{name, pattern};
  }();
  return locale;
}

inline constexpr const char* kNoCommaLocale =
    "no comma-decimal locale: de_DE.UTF-8 is not installed and localedef could not make it "
    "(install the Debian package locales)";

}  // namespace tsc::test
