#include "calc/EntryFields.h"

#include "calc/ResultText.h"

namespace tsc {

TEntryTexts DefaultEntryTexts() {
  TEntryTexts texts;
  for (std::size_t i = 0; i < kEntryFields.size(); ++i) texts[i] = std::string(kEntryFields[i].defaultText);
  return texts;
}

std::size_t FindEntryField(std::string_view name) {
  std::size_t i = 0;
  while (i < kEntryFields.size() && kEntryFields[i].name != name) ++i;
  return i;
}

TTscParameters ParseEntries(const TEntryTexts& texts) {
  TTscParameters p;
  for (std::size_t i = 0; i < kEntryFields.size(); ++i) p.*kEntryFields[i].value = ParseEntry(texts[i]);
  return p;
}

}  // namespace tsc
