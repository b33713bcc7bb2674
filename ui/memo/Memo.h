// Memo1, the result list: an editable multi-line text box whose text is a list of lines joined by
// CR LF, the way a Windows edit control holds it. The commands reach the list only through this
// class, so how the lines are stored can change without touching them.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/CurvePoint.h"
#include "ui/memo/MemoView.h"

namespace tsc {

// Text model, bytes kept exactly (how they map to the characters on screen is TextEncoding.h):
//   - CR LF is the line break, so the user's Enter adds a CR LF and wrapping a long line at the
//     box's width adds nothing to the text.
//   - A CR or LF that is not part of a CR LF pair is kept as it is, inside its line; it counts as
//     no break. ("a\nb" is one line and reads back as "a\nb".)
//   - Every other byte is kept: UTF-8 or Shift-JIS characters, NUL, and bytes that make no
//     character, which the box shows as escapes and Save writes back as they were.
// Lines are counted as a line list counts them: a final line that is empty (the text ends in CR LF,
// or is empty) is not counted. "" has 0 lines, "\r\n" 1, "a" 1, "a\r\nb" 2, "a\r\n" 1.
//
// The text lives in one place, the box's TMemoLines: the points of a calculation (16 bytes a
// line), and the bytes of what was set, opened or typed, with an index of their rows. The box
// formats only what it shows, copies or saves, and an edit replaces only the rows it touches.
class TMemo : public TMemoView {
  Q_OBJECT
 public:
  explicit TMemo(QWidget* parent = nullptr);

  // Empties the text: Text() is "" and LineCount() 0.
  void Clear();
  // Adds `line` and a CR LF at the end. When the text is not empty and does not end in CR LF, a
  // CR LF goes in first, so the line starts a line of its own: "a" + AppendLine("b") is "a\r\nb\r\n".
  void AppendLine(std::string_view line);
  // AppendLine for each of `lines`, in order. Nothing when empty.
  void AppendLines(const std::vector<std::string>& lines);
  // AppendLines of the result lines of `points`, written with `separator` (Latin-1, as the
  // calculation writes it). The list keeps the points and the separator, not the text.
  void AppendResultLines(const std::vector<TCurvePoint>& points, char separator);
  // The whole text, CR LF breaks, as held.
  std::string Text() const { return Lines().Text(); }
  // The same bytes as Text(), handed to `sink` in pieces of about 64 KiB, in order, so that a
  // long list is written without being held in memory as one text.
  void WriteText(const std::function<void(std::string_view)>& sink) const;
  // Text() == text, compared piece by piece without making the whole text.
  bool HasText(std::string_view text) const;
  // Replaces the whole text, kept as it is given, without a copy; how its bytes read (UTF-8 or
  // Shift-JIS) is found here. Undo cannot take it back.
  void SetText(std::string text);
  // Constant time, or logarithmic in the number of blocks of the list.
  std::size_t LineCount() const { return Lines().LineCount(); }
};

}  // namespace tsc
