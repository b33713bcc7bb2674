// Memo1, the result list: an editable multi-line text box whose text is a list of lines joined by
// CR LF, the way a Windows edit control holds it. The commands reach the list only through this
// class, so how the lines are stored can change without touching them.
#pragma once

#include <QWidget>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "calc/TscCalculator.h"

class QPlainTextEdit;

namespace tsc {

// Text model, in UTF-8:
//   - CR LF is the line break. Each line break is a paragraph of the editor, so the user's Enter
//     adds a CR LF and wrapping a long line at the box's width adds nothing to the text.
//   - A CR or LF that is not part of a CR LF pair is kept as it is, inside its line; it counts as
//     no break. ("a\nb" is one line and reads back as "a\nb".)
//   - Every other character is kept exactly, no-break spaces and NUL included. The only exceptions
//     are the characters that the editor reserves for itself (U+2029 PARAGRAPH SEPARATOR and the
//     noncharacters U+FDD0 to U+FDD3), which are stored as U+FFFD; they cannot come from a
//     code-page file. Bytes that are not UTF-8 are stored as U+FFFD as well.
// Lines are counted as a line list counts them: a final line that is empty (the text ends in CR LF,
// or is empty) is not counted. "" has 0 lines, "\r\n" 1, "a" 1, "a\r\nb" 2, "a\r\n" 1.
class TMemo : public QWidget {
  Q_OBJECT
 public:
  explicit TMemo(QWidget* parent = nullptr);

  // Empties the text: Text() is "" and LineCount() 0.
  void Clear();
  // Adds `line` and a CR LF at the end. When the text is not empty and does not end in CR LF, a
  // CR LF goes in first, so the line starts a line of its own: "a" + AppendLine("b") is "a\r\nb\r\n".
  void AppendLine(std::string_view line);
  // AppendLine for each of `lines`, in order, as one edit of the document. Nothing when empty.
  void AppendLines(const std::vector<std::string>& lines);
  // AppendLines of the result lines of `points`, written with `separator`.
  void AppendResultLines(const std::vector<TCurvePoint>& points, char separator);
  // The whole text, CR LF breaks, as held.
  std::string Text() const;
  // Replaces the whole text; CR LF pairs become the line breaks.
  void SetText(std::string_view text);
  std::size_t LineCount() const;

  // The editor inside, for focus and key handling only; the text goes through the calls above.
  // It is the tab stop (QWidget::setTabOrder takes it, not the memo); setFocus() on the memo
  // passes the focus on to it.
  QPlainTextEdit* Editor() const { return editor_; }

 protected:
  void focusInEvent(QFocusEvent* event) override;

 private:
  void AppendDocumentText(const QString& lines);

  QPlainTextEdit* editor_;
};

}  // namespace tsc
