// The reference tables of reference_models.py (data/), read row by row as words.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tsc::models::test {

inline std::vector<std::vector<std::string>> ReadTable(const std::string& name) {
  std::ifstream in(std::string(TSC_MODELS_DATA) + "/" + name);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::vector<std::string> row;
    for (std::string w; words >> w;) row.push_back(w);
    rows.push_back(row);
  }
  return rows;
}

}  // namespace tsc::models::test
