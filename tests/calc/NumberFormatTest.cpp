// The number format a program reads from its environment, in the locales people use.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <map>
#include <optional>
#include <string>

#include "calc/EntryFields.h"
#include "calc/NumberFormat.h"
#include "calc/ResultText.h"
#include "tests/calc/CommaLocale.h"

namespace tsc {
namespace {

// Sets the locale variables for one case and puts back what was there.
class TLocaleEnvironment {
 public:
  TLocaleEnvironment(const std::map<std::string, std::string>& values) {
    for (const char* name : {"LC_ALL", "LC_NUMERIC", "LC_CTYPE", "LANG", "LOCPATH"}) {
      const char* old = ::getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
      ::unsetenv(name);
    }
    for (const auto& [name, value] : values) ::setenv(name.c_str(), value.c_str(), 1);
  }
  ~TLocaleEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST(NumberFormat, FromTheLocaleOfTheEnvironment) {
  const auto comma = test::CommaLocale();
  if (!comma) GTEST_SKIP() << test::kNoCommaLocale;
  const std::string de = comma->name;
  const struct {
    const char* name;
    std::map<std::string, std::string> environment;
    TNumberFormat format;
  } cases[] = {
      {"nothing set", {}, {'.', ","}},
      {"C", {{"LC_ALL", "C"}}, {'.', ","}},
      {"C.UTF-8, no grouping", {{"LC_ALL", "C.UTF-8"}}, {'.', ","}},
      {"German everywhere", {{"LC_ALL", de}}, {',', "."}},
      {"German numbers only", {{"LANG", "C"}, {"LC_NUMERIC", de}}, {',', "."}},
      {"German through LANG", {{"LANG", de}}, {',', "."}},
      {"LC_ALL over LC_NUMERIC", {{"LC_ALL", "C"}, {"LC_NUMERIC", de}}, {'.', ","}},
      {"an unknown locale", {{"LC_ALL", "xx_XX.UTF-8"}}, {'.', ","}},
  };
  for (const auto& c : cases) {
    std::map<std::string, std::string> environment = c.environment;
    if (!comma->locPath.empty()) environment["LOCPATH"] = comma->locPath;
    const TLocaleEnvironment set(environment);
    const TNumberFormat format = NumberFormatFromLocale();
    EXPECT_EQ(format.decimalSeparator, c.format.decimalSeparator) << c.name;
    EXPECT_EQ(format.thousandsSeparator, c.format.thousandsSeparator) << c.name;
  }
}

// The initial entries are written so that the same format reads them as the quantities they name.
TEST(NumberFormat, InitialEntriesReadBackInTheirFormat) {
  const TTscParameters defaults;
  for (const TNumberFormat& format : {TNumberFormat{'.', ","}, TNumberFormat{',', "."}}) {
    const TEntryTexts texts = DefaultEntryTexts(format);
    const std::string separator(1, format.decimalSeparator);
    EXPECT_EQ(texts[0], "0" + separator + "8");
    EXPECT_EQ(texts[7], "0" + separator + "2");
    const TTscParameters p = ParseEntries(texts, format);
    EXPECT_EQ(p.Et, defaults.Et);
    EXPECT_EQ(p.Nut, defaults.Nut);
    EXPECT_EQ(p.Nt, defaults.Nt);
    EXPECT_EQ(p.To, defaults.To);
    EXPECT_EQ(p.Tend, defaults.Tend);
    EXPECT_EQ(p.Beta, defaults.Beta);
    EXPECT_EQ(p.S, defaults.S);
    EXPECT_EQ(p.Interval, defaults.Interval);
  }
}

}  // namespace
}  // namespace tsc
