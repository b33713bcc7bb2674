#include "calc/EntryFields.h"

#include <algorithm>

#include "calc/ResultText.h"

namespace tsc {

TEntryTexts DefaultEntryTexts(const TNumberFormat& format) {
  TEntryTexts texts;
  for (std::size_t i = 0; i < kEntryFields.size(); ++i) {
    texts[i] = std::string(kEntryFields[i].defaultText);
    std::replace(texts[i].begin(), texts[i].end(), '.', format.decimalSeparator);
  }
  return texts;
}

std::size_t FindEntryField(std::string_view name) {
  std::size_t i = 0;
  while (i < kEntryFields.size() && kEntryFields[i].name != name) ++i;
  return i;
}

TTscParameters ParseEntries(const TEntryTexts& texts, const TNumberFormat& format) {
  TTscParameters p;
  for (std::size_t i = 0; i < kEntryFields.size(); ++i) p.*kEntryFields[i].value = ParseEntry(texts[i], format);
  return p;
}

}  // namespace tsc
