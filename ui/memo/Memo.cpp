#include "ui/memo/Memo.h"

#include <utility>

#include "ui/memo/MemoLines.h"
#include "resultfile/TextEncoding.h"

namespace tsc {

TMemo::TMemo(QWidget* parent) : TMemoView(parent) {}

void TMemo::Clear() { SetLines({}); }

void TMemo::AppendLine(std::string_view line) { AppendLines({std::string(line)}); }

void TMemo::AppendLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  AppendText(std::move(text));
}

void TMemo::AppendResultLines(const std::vector<TCurvePoint>& points, char separator) {
  AppendPoints(points, separator);
}

void TMemo::WriteText(const std::function<void(std::string_view)>& sink) const {
  Lines().Write([&sink](std::string_view piece) {
    sink(piece);
    return true;
  });
}

bool TMemo::HasText(std::string_view text) const {
  std::size_t matched = 0;
  const bool same = Lines().Write([&](std::string_view piece) {
    if (text.substr(matched, piece.size()) != piece) return false;
    matched += piece.size();
    return true;
  });
  return same && matched == text.size();
}

void TMemo::SetText(std::string text) {
  TMemoLines lines;
  lines.SetEncoding(DetectEncoding(text));
  lines.AppendText(std::move(text));
  SetLines(std::move(lines));
}

}  // namespace tsc
