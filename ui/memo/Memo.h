// Memo1, the result list: an editable multi-line text box whose text is a list of lines joined by
// CR LF, the way a Windows edit control holds it. The commands reach the list only through this
// class, so how the lines are stored can change without touching them.
#pragma once

#include <QWidget>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/TscCalculator.h"
#include "ui/resultfile/TextEncoding.h"

class QPlainTextEdit;

namespace tsc {

class TMemoLines;
class TMemoView;
class TUserDialogs;

// Text model, bytes kept exactly (how they map to the editor's characters is TextEncoding.h):
//   - CR LF is the line break. Each line break is a paragraph of the editor, so the user's Enter
//     adds a CR LF and wrapping a long line at the box's width adds nothing to the text.
//   - A CR or LF that is not part of a CR LF pair is kept as it is, inside its line; it counts as
//     no break. ("a\nb" is one line and reads back as "a\nb".)
//   - Every other byte is kept: UTF-8 or Shift-JIS characters, NUL, and bytes that make no
//     character, which the box shows as escapes and Save writes back as they were.
// Lines are counted as a line list counts them: a final line that is empty (the text ends in CR LF,
// or is empty) is not counted. "" has 0 lines, "\r\n" 1, "a" 1, "a\r\nb" 2, "a\r\n" 1.
//
// Where the text lives: an editor (QPlainTextEdit) costs about 4 µs and 550 bytes a line, too much
// for the million lines of a fine calculation. So the lines of a calculation, and a large text
// that is opened, are held by a read-only view (TMemoView) that keeps the points themselves (16
// bytes a line) or the text with an index of its breaks, and formats only what it shows, copies or
// saves. Short texts (the start's empty line, what the user types) live in the editor. The first
// change the user makes to a list in the view moves it into the editor, once, with its selection
// and scroll place; the key, paste or drop that made the change is then applied there.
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
  // AppendLines of the result lines of `points`, written with `separator` (Latin-1, as the
  // calculation writes it). The list keeps the points and the separator, not the text.
  void AppendResultLines(const std::vector<TCurvePoint>& points, char separator);
  // The whole text, CR LF breaks, as held.
  std::string Text() const;
  // The same bytes as Text(), handed to `sink` in pieces of about 64 KiB, in order, so that a
  // long list is written without being held in memory as one text.
  void WriteText(const std::function<void(std::string_view)>& sink) const;
  // Text() == text, compared piece by piece without making the whole text.
  bool HasText(std::string_view text) const;
  // Replaces the whole text; CR LF pairs become the line breaks. A large text is kept as it is
  // given, without a copy, when it needs no change.
  void SetText(std::string text);
  // Constant time, or logarithmic in the number of appended blocks.
  std::size_t LineCount() const;

  // Whether the text is in the editor rather than in the view.
  bool IsEditing() const { return !viewing_; }
  // Moves the text from the view into the editor, keeping the selection and the row at the top. A
  // long list shows its progress through the dialogs (SetUserDialogs); false when the user
  // cancelled it, and the text then stays in the view.
  bool MakeEditable();
  // The dialogs that show the progress of a long move into the editor; the window passes its own.
  // Null, as at the start, shows none.
  void SetUserDialogs(TUserDialogs* dialogs) { dialogs_ = dialogs; }

  // The editor and the view inside, for focus and key handling only; the text goes through the
  // calls above. One of them shows at a time; FocusWidget() is that one. The shown one is the tab
  // stop, and when they change places the new one takes the old one's place in the keyboard
  // order. setFocus() on the memo passes the focus on to it.
  QPlainTextEdit* Editor() const { return editor_; }
  TMemoView* View() const { return view_; }
  QWidget* FocusWidget() const;

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void AppendDocumentText(const QString& lines);
  // Shows `lines` in the view, the editor emptied.
  void HoldInView(TMemoLines lines);
  bool MoveToEditor(bool cancellable);
  void Show(QWidget* shown);

  QPlainTextEdit* editor_;
  TMemoView* view_;
  TUserDialogs* dialogs_ = nullptr;
  bool viewing_ = false;
  bool converting_ = false;
  // How the text's bytes read (see TextEncoding.h): found when a text is set, UTF-8 for the
  // program's own lines.
  TTextEncoding encoding_ = TTextEncoding::Utf8;
};

}  // namespace tsc
