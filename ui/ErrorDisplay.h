// Texts of the two message boxes: the error display (any error that ends a command) and the
// math-error box (an exponential overflow during a calculation).
#pragma once

#include <QString>

#include <cstddef>
#include <string_view>

namespace tsc {

// The error display's text: the message, with "." appended when the message is not empty and its
// last character's code is above that of "." (0x2E): "abc" -> "abc.", "abc." -> "abc.",
// "abc-" -> "abc-", "計算" -> "計算.", "" -> "".
// A message of more than kErrorBoxWholeCharacters characters (an entry of a million characters
// quoted in it) shows only its first and last kErrorBoxEndCharacters characters, with the number
// left out on a line between them, so that both ends fit the box:
//   "'111…" "\n（1048465 文字省略）\n" "…111' は浮動小数点数ではありません.".
inline constexpr std::size_t kErrorBoxWholeCharacters = 256;
inline constexpr std::size_t kErrorBoxEndCharacters = 64;
QString ErrorBoxText(std::string_view message);

// The application's title, the error display's caption: the program file's name without its
// folder, cut before its first ".", the first character kept and the rest in lower case:
// "/usr/bin/tsccalc" -> "tsccalc" (the first character stays as it is), "CALC.EXE" -> "Calc".
QString ApplicationTitle(const QString& programPath);

// The math-error box's caption: the program file's name with its extension, without its folder.
QString ProgramFileName(const QString& programPath);

}  // namespace tsc
