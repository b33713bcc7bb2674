// Memo1 while it holds long lists: a view of a TMemoLines that lays out and paints only the rows
// on screen. It looks and scrolls like the editor (QPlainTextEdit: same frame, margins, line
// height, wrapping of a row too wide for the box, selection colours, caret), selects with the
// mouse and the keyboard and copies to the clipboard. Typing, deleting, Enter, cut, paste, drop
// and undo change its lines in place (TMemoLines::Replace), at a cost that does not grow with the
// list. Input it does not take itself (a composition of the input method, a character that a
// Shift-JIS list cannot hold) asks the owner for the editor (BecomeEditable), which then takes it.
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QPoint>
#include <QTextOption>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/memo/MemoLines.h"

class QPlainTextEdit;
class QTextLayout;

namespace tsc {

// The longest row the view takes in an edit, in bytes; Qt lays out a row of this size in about a
// millisecond. A longer one makes the view hand the text to the editor.
inline constexpr std::size_t kLongestInsertedRow = 4096;

class TMemoView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit TMemoView(QWidget* parent = nullptr);
  ~TMemoView() override;

  const TMemoLines& Lines() const { return lines_; }
  // Replaces the lines; the caret goes to the start and the view to the top.
  void SetLines(TMemoLines lines);
  // Appends as TMemoLines does; the caret goes to the end and the view scrolls to it, as the
  // editor follows appended text.
  void AppendPoints(const std::vector<TCurvePoint>& points, char separator);
  void AppendText(std::string text);

  TMemoPosition Anchor() const { return anchor_; }
  TMemoPosition Caret() const { return caret_; }
  // Selects from anchor to caret (each kept inside the text) and scrolls the caret into view.
  void SetSelection(TMemoPosition anchor, TMemoPosition caret);
  void SelectAll();
  // Replaces the selection with plain text (a CR LF, LF, CR or U+2029 in it is a line break) and
  // puts the caret after it, as one step that Undo takes back. False when the list's encoding
  // cannot hold the text or it has a row longer than kLongestInsertedRow; nothing changes then.
  bool ReplaceSelection(const QString& text);
  bool CanUndo() const { return !undo_.empty(); }
  bool CanRedo() const { return !redo_.empty(); }
  void Undo();
  void Redo();
  // The selection as the clipboard gets it: LF between rows.
  QString SelectedText() const;
  void Copy() const;

  // The row at the top of the view: the vertical scroll bar counts rows.
  std::size_t FirstVisibleRow() const;
  // The editor's layout settings: its document's text option and margin.
  void SetTextLayout(const QTextOption& option, qreal margin);

  // Called on input that changes the text. Returns the editor, now holding the same text and
  // selection, or null when the text stays here; the input then goes to the editor.
  std::function<QPlainTextEdit*()> BecomeEditable;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  enum class TMove { NextChar, PreviousChar, NextWord, PreviousWord, NextLine, PreviousLine, NextPage,
                     PreviousPage, StartOfLine, EndOfLine, StartOfRow, EndOfRow, Start, End };

  // Layouts, made when a row is first shown or measured and kept until the text or width changes.
  const QTextLayout& LayoutOf(std::size_t row) const;
  qreal RowHeight(std::size_t row) const;
  void ForgetLayouts();
  // The top of the first visible row in the viewport (the document margin above row 0).
  qreal TopOffset() const;
  TMemoPosition HitTest(QPoint point) const;
  QRectF CaretRect() const;

  void UpdateScrollBar();
  void SetFirstRow(std::size_t row);
  void EnsureCaretVisible();
  std::size_t LastRow() const { return lines_.RowCount() - 1; }

  void Move(TMove move, bool select);
  void MoveTo(TMemoPosition caret, bool select);
  void Changed();
  void ShowCaret();
  void OfferSelection() const;

  // Hands the text to the editor and returns it, or null when the text stays here.
  QPlainTextEdit* Edit();
  void SelectWordAt(TMemoPosition at);

  // A state of the lines for Undo and Redo: copies of a list share its blocks, so a step costs
  // the blocks it changed.
  struct TStep {
    TMemoLines lines;
    TMemoPosition anchor;
    TMemoPosition caret;
  };
  void Restore(std::vector<TStep>& from, std::vector<TStep>& to);
  // Extends an empty selection by `move`, then deletes the selection.
  void DeleteBy(TMove move);
  // Hands the key to the editor.
  void PassToEditor(const QKeyEvent& event);

  TMemoLines lines_;
  std::vector<TStep> undo_;
  std::vector<TStep> redo_;
  TMemoPosition anchor_;
  TMemoPosition caret_;
  // The x of the caret that Up and Down keep, or negative when the next vertical move takes it.
  qreal preferredX_ = -1;
  QTextOption textOption_;
  qreal margin_ = 4;
  mutable std::unordered_map<std::size_t, std::unique_ptr<QTextLayout>> layouts_;
  // The viewport width the kept layouts were made for.
  mutable int layoutWidth_ = -1;
  bool cursorOn_ = false;
  bool selecting_ = false;
  QPoint mousePoint_;
  QBasicTimer blinkTimer_;
  QBasicTimer autoScrollTimer_;
  QBasicTimer tripleClickTimer_;
  QPoint tripleClickPoint_;
};

}  // namespace tsc
