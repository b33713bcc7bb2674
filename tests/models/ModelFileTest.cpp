#include "models/ModelFile.h"

#include <string>

#include <gtest/gtest.h>

namespace tsc::models {
namespace {

constexpr const char* kModel = R"({
  "start_temperature": 80,
  "heating": [{"ramp_to": 450, "rate": 1}, {"hold": 60}, {"ramp_to": 300, "rate": 0.5}],
  "traps": [{"states": 1e10, "electrons": 1e10, "energy": 1.0, "frequency": 1e12, "retrapping": 1e-12},
            {"states": 2e10, "electrons": 1e9, "energy": 0.8, "frequency": 1e11, "retrapping": 0}],
  "recombination": 1e-10,
  "deep_trap": {"states": 1e10, "electrons": 0, "capture": 1e-12},
  "current": {"mobility": 100, "mobility_exponent": -1.5, "field": 1000, "area": 0.5},
  "quasi_equilibrium": true,
  "points": 500
})";

TEST(ModelFile, ReadsAModel) {
  const TModelFile f = ParseModel(kModel);
  ASSERT_EQ(f.error, "");
  EXPECT_EQ(f.points, 500u);
  ASSERT_EQ(f.model.traps.size(), 2u);
  EXPECT_EQ(f.model.traps[1].E, 0.8);
  EXPECT_EQ(f.model.deep.capture, 1e-12);
  EXPECT_EQ(f.model.cell.mobilityExponent, -1.5);
  EXPECT_EQ(f.model.cell.referenceTemperature, 300);  // the default
  EXPECT_TRUE(f.model.quasiEquilibrium);
  ASSERT_EQ(f.model.heating.segments.size(), 3u);
  EXPECT_EQ(f.model.heating.segments[2].rate, -0.5);  // cooling, by the target
  EXPECT_DOUBLE_EQ(f.model.heating.Duration(), 370 + 60 + 300);
}

// Each refusal names its cause; none crashes.
TEST(ModelFile, RefusesBadFilesWithReasons) {
  const std::string model = kModel;
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string s = model;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  std::string manyTraps = R"({"start_temperature": 80, "heating": [{"hold": 1}], "recombination": 1e-10, "traps": [)";
  for (int i = 0; i < 65; ++i) manyTraps += std::string(i ? "," : "") + R"({"states": 1, "electrons": 1, "energy": 1, "frequency": 1, "retrapping": 0})";
  manyTraps += "]}";
  const struct {
    std::string text, reason;
  } cases[] = {
      {"", "not a JSON model"},
      {"{\"traps\": [", "not a JSON model"},
      {"[1, 2]", "an object"},
      {std::string(40, '[') + std::string(40, ']'), "nests deeper"},
      {std::string(2 << 20, ' '), "larger than 1 MiB"},
      {replaced("\"points\": 500", "\"pionts\": 500"), "unknown key \"pionts\""},
      {replaced("\"energy\": 1.0", "\"energy\": \"1.0\""), "trap 1: \"energy\" must be a finite number"},
      {replaced("\"energy\": 0.8", "\"energy\": -0.8"), "trap 2: needs an energy"},
      {replaced("\"electrons\": 1e9", "\"electrons\": 1e11"), "trap 2: needs 0 <= electrons <= states"},
      {replaced("\"recombination\": 1e-10,", ""), "\"recombination\" is missing"},
      {replaced("{\"hold\": 60}", "{\"hold\": -1}"), "heating step 2: a hold's time"},
      {replaced("{\"ramp_to\": 300, \"rate\": 0.5}", "{\"ramp_to\": 450, \"rate\": 0.5}"), "heating step 3"},
      {replaced("\"rate\": 1}", "\"rate\": 0}"), "heating step 1: a ramp's rate"},
      {replaced("\"points\": 500", "\"points\": 1e9"), "\"points\" must be a whole number"},
      {replaced("\"points\": 500", "\"points\": 2.5"), "\"points\" must be a whole number"},
      {replaced("\"quasi_equilibrium\": true", "\"quasi_equilibrium\": 1"), "true or false"},
      {replaced("\"states\": 1e10, \"electrons\": 0", "\"states\": 1e10, \"electrons\": 1e400"), "not a JSON"},
      {manyTraps, "more than 64 traps"},
  };
  for (const auto& c : cases) {
    const TModelFile f = ParseModel(c.text);
    EXPECT_NE(f.error.find(c.reason), std::string::npos) << c.text.substr(0, 200) << "\n -> " << f.error;
  }
  EXPECT_NE(ReadModelFile("/nonexistent/model.json").error.find("cannot open"), std::string::npos);
}

}  // namespace
}  // namespace tsc::models
