// The result list's box: an editor of a TMemoLines that lays out and paints only the rows on
// screen. It looks and scrolls like Qt's plain text editor (same frame, margins, line height,
// wrapping of a row too wide for the box, selection colours, caret), selects with the mouse and
// the keyboard, and copies to the clipboard. Typing, input-method compositions, deleting, Enter,
// cut, paste, drop, undo and redo change its lines in place (TMemoLines::Replace), at a cost that
// grows neither with the list nor with the length of a line.
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QPoint>
#include <QTextLayout>
#include <QTextOption>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/memo/MemoLines.h"

namespace tsc {

// The edits Undo can take back, the oldest forgotten first. A step holds a cheap copy of the list
// (its blocks are shared), so a step costs the blocks of the list, not its text.
inline constexpr std::size_t kUndoSteps = 1000;

class TMemoView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit TMemoView(QWidget* parent = nullptr);
  ~TMemoView() override;

  const TMemoLines& Lines() const { return lines_; }
  // Replaces the lines; the caret goes to the start and the view to the top.
  void SetLines(TMemoLines lines);
  // Appends as TMemoLines does, which Undo cannot take back; the caret goes to the end and the
  // view scrolls to it, as an editor follows appended text.
  void AppendPoints(const std::vector<TCurvePoint>& points, char separator);
  void AppendText(std::string text);

  TMemoPosition Anchor() const { return anchor_; }
  TMemoPosition Caret() const { return caret_; }
  // Selects from anchor to caret (each kept inside the text) and scrolls the caret into view.
  void SetSelection(TMemoPosition anchor, TMemoPosition caret);
  void SelectAll();
  // How an edit joins the undo steps: characters typed one after another are taken back together.
  enum class TEdit { Other, Typing };
  // Replaces the selection with plain text (a CR LF, LF, CR or U+2029 in it is a line break) and
  // puts the caret after it, as one step that Undo takes back. A Shift-JIS list given a character
  // that code page 932 lacks becomes a UTF-8 list first, so that no character is lost.
  void ReplaceSelection(const QString& text, TEdit edit = TEdit::Other);
  bool CanUndo() const { return !undo_.empty(); }
  bool CanRedo() const { return !redo_.empty(); }
  void Undo();
  void Redo();
  // The selection as the clipboard gets it: LF between rows.
  QString SelectedText() const;
  void Copy() const;

  // The row at the top of the view: the vertical scroll bar counts rows.
  std::size_t FirstVisibleRow() const;

  // The input method's composition shown at the caret, not yet part of the text.
  const QString& Composition() const { return preedit_; }

  // Where an exception that escapes one of the list's event handlers goes: each handler catches
  // it, so that it never unwinds through Qt's event delivery, and passes it here (the window shows
  // it with its error display). Unset, it goes on to the application's guard.
  std::function<void(std::exception_ptr)> OnHandlerError;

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

  // In a handler's catch: passes the exception being handled to OnHandlerError.
  void HandlerFailed();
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

  void SelectWordAt(TMemoPosition at);
  // The same place in the form the view keeps: the end of a row that goes on in the next one is
  // the start of that one.
  TMemoPosition Normal(TMemoPosition at) const;
  // The length of the row's document text.
  qsizetype RowLength(std::size_t row) const { return LayoutOf(row).text().size(); }
  // Forgets the caret row's layout, which shows the composition.
  void ComposeChanged();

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

  TMemoLines lines_;
  std::vector<TStep> undo_;
  std::vector<TStep> redo_;
  // Where the last typed character ended, while the next one may join its undo step.
  std::optional<TMemoPosition> typedTo_;
  // The input method's composition, its caret, and its formats (underlines), at the caret.
  QString preedit_;
  int preeditCaret_ = 0;
  QList<QTextLayout::FormatRange> preeditFormats_;
  TMemoPosition anchor_;
  TMemoPosition caret_;
  // The x of the caret that Up and Down keep, or negative when the next vertical move takes it.
  qreal preferredX_ = -1;
  QTextOption textOption_;
  // The document margin of Qt's plain text editor, around the text on every side.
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
