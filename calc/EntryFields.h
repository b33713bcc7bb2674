// The eight entry fields of a calculation, described once: the window makes Edit1 … Edit8 from this
// table, Calculate reads them in its order, and tsccurve takes its options, defaults and help from it.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "calc/NumberFormat.h"
#include "calc/TscCalculator.h"

namespace tsc {

struct TEntryField {
  std::string_view name;          // the TTscParameters member and tsccurve's option (--Et)
  std::string_view defaultText;   // the initial text, written with "." (DefaultEntryTexts)
  std::string_view unit;          // as entered: "eV", "K/min"
  std::string_view quantity;      // what it is, in plain English
  double TTscParameters::*value;  // where ParseEntry puts it
};

// In the order of the entry boxes, which is also the order Calculate reads them in.
inline constexpr std::array<TEntryField, 8> kEntryFields = {{
    {"Et", "0.8", "eV", "trap activation energy", &TTscParameters::Et},
    {"Nut", "1e8", "Hz", "escape frequency", &TTscParameters::Nut},
    {"Nt", "1e13", "cm^-2", "total trap number (does not enter I)", &TTscParameters::Nt},
    {"To", "200", "K", "start temperature", &TTscParameters::To},
    {"Tend", "400", "K", "end temperature", &TTscParameters::Tend},
    {"Beta", "2", "K/min", "temperature rise rate", &TTscParameters::Beta},
    {"S", "1", "mm^2", "sample cross-section (does not enter I)", &TTscParameters::S},
    {"Interval", "0.2", "K", "integration interval", &TTscParameters::Interval},
}};

// The entry texts, one per field in table order.
using TEntryTexts = std::array<std::string, kEntryFields.size()>;

// The initial texts, written with the decimal separator of `format`, so that ParseEntries reads
// them back in the same format ("0.8" becomes "0,8" where the separator is ",").
TEntryTexts DefaultEntryTexts(const TNumberFormat& format);

// Index of the field called name ("Et", "Beta"), or kEntryFields.size() when there is none.
std::size_t FindEntryField(std::string_view name);

// ParseEntry of every text in `format`, in table order; the first text that is not a number raises
// (EConvertError or EOverflow) and ends the reading.
TTscParameters ParseEntries(const TEntryTexts& texts, const TNumberFormat& format);

}  // namespace tsc
