// The result list's box: an editor of a TMemoLines that lays out and paints only the rows on
// screen. It looks and scrolls like Qt's plain text editor (same frame, margins, line height,
// wrapping of a row too wide for the box, selection colours, caret), selects with the mouse and
// the keyboard, and copies to the clipboard. Typing, input-method compositions, deleting, Enter,
// cut, paste, drop, undo and redo change its lines in place (TMemoLines::Replace), at a cost that
// grows neither with the list nor with the length of a line.
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QDrag>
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
  // How an edit joins the undo steps, as in Qt's text controls: characters typed one after
  // another, and one-character deletions one after another in the same direction, are taken back
  // together, when each begins where the last ended (moving the caret away and back breaks
  // nothing, other text typed and taken back does); a deletion that takes a line break, and anything else, is a step of its own, though
  // characters typed right after it join it.
  enum class TEditKind { Other, Typing, DeleteBackward, DeleteForward };
  // Replaces the selection with plain text (a CR LF, LF, CR or U+2029 in it is a line break) and
  // puts the caret after it, as one step that Undo takes back. No byte outside the selection
  // changes. Text with a character that the list's encoding lacks (code page 932 for a Shift-JIS
  // list) changes nothing: InputRefused says why, and the result is false.
  bool ReplaceSelection(const QString& text, TEditKind edit = TEditKind::Other);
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

  // Runs a drag of the selection and returns what the drop did; QDrag::exec unless set (tests set
  // it to drop without a window system's drag loop).
  std::function<Qt::DropAction(QDrag&)> ExecDrag;

  // Where an exception that escapes one of the list's event handlers goes: each handler catches
  // it, so that it never unwinds through Qt's event delivery, and passes it here (the window shows
  // it with its error display). Unset, it goes on to the application's guard.
  std::function<void(std::exception_ptr)> OnHandlerError;
 signals:
  // Typed, pasted or dropped text was not taken; `message` tells the user why.
  void InputRefused(const QString& message);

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
  void wheelEvent(QWheelEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  friend class TMemoAccessible;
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
  // Scrolls so that screen line `line` of `row` is at the top.
  void SetFirstRow(std::size_t row, int line = 0);
  // SetFirstRow, kept at or above LastTop (whose column is the screen line).
  void SetTopInRange(std::size_t row, int line);
  TMemoPosition LastTop() const;
  void ScrollLines(int lines);
  // Scrolls a page down or up. At the end of the text (or at its start, going up) the result is
  // where a caret paged there goes on the screen: the view's bottom (or 0); elsewhere -1.
  qreal ScrollPage(bool down);
  // PageDown or PageUp: a page scrolled, and the caret to the same place on the screen at `x`.
  void Page(bool down, bool select, qreal x);
  // The top of a row, and of the caret's screen line at `at`, in the viewport.
  qreal RowTop(std::size_t row) const;
  qreal LineTopAt(TMemoPosition at) const;
  // The top of a screen line of a row, from the row's top.
  qreal LineTop(std::size_t row, int line) const;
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

  // An edit for Undo and Redo: the blocks it changed (several changes when edits joined it), so a
  // step costs what it changed, not the list.
  struct TStep {
    std::vector<TMemoLines::TChange> changes;
    // Where the caret goes when Undo takes the edit back (the end of what comes back: undoCaret
    // and then undoUnits more UTF-16 units, for the deletions forward that joined it) and when
    // Redo makes it again (the end of what went in).
    TMemoPosition undoCaret;
    qsizetype undoUnits = 0;
    TMemoPosition redoCaret;
    // What the next edit may join: the kind of the step's last edit, and where, in the text after
    // the step, the next typed character or deletion must begin to join it.
    TEditKind kind = TEditKind::Other;
    TMemoPosition joinAt;
    // The count of insertions when the step last put text in: typing joins the step only when
    // no other text went in since, even text taken back by Undo.
    std::uint64_t insertion = 0;
  };
  std::uint64_t insertions_ = 0;
  void Restore(std::vector<TStep>& from, std::vector<TStep>& to);
  // Extends an empty selection by `move`, then deletes the selection.
  void DeleteBy(TMove move, TEditKind edit = TEditKind::Other);
  // Whether a line break lies between the two places.
  bool BreakBetween(TMemoPosition a, TMemoPosition b) const;
  // The place `units` UTF-16 units after `at` in `lines`, joints being no unit.
  static TMemoPosition Advance(TMemoPosition at, qsizetype units, const TMemoLines& lines);
  void DeleteBackward();
  // The place one screen line below or above `at`, at `x`, and in `step` the distance between the
  // two lines' tops; none from the last or first screen line.
  std::optional<TMemoPosition> LineStep(TMemoPosition at, qreal x, bool down, qreal& step) const;
  // Where Ctrl+Right (forward) or Ctrl+Left goes from `at`.
  TMemoPosition WordStep(TMemoPosition at, bool forward) const;
  // Whether the line of `row` reads from right to left.
  bool RightToLeft(std::size_t row) const;

  TMemoLines lines_;
  std::vector<TStep> undo_;
  std::vector<TStep> redo_;
  // The input method's composition, its caret, and its formats (underlines), at the caret.
  QString preedit_;
  int preeditCaret_ = 0;
  QList<QTextLayout::FormatRange> preeditFormats_;
  TMemoPosition anchor_;
  TMemoPosition caret_;
  // The x of the caret that Up and Down keep, or negative when the next vertical move takes it.
  qreal preferredX_ = -1;
  // The caret's place on the screen that PageDown and PageUp keep, while the caret is where the
  // last of them put it.
  std::optional<qreal> pageY_;
  TMemoPosition pageCaret_;
  QTextOption textOption_;
  // The document margin of Qt's plain text editor, around the text on every side.
  qreal margin_ = 4;
  mutable std::unordered_map<std::size_t, std::unique_ptr<QTextLayout>> layouts_;
  // The viewport width the kept layouts were made for.
  mutable int layoutWidth_ = -1;
  // The screen line of the first visible row at the top of the view, and whether the view sets
  // the scroll bar itself (else a move of the bar shows a row from its start).
  int firstLine_ = 0;
  bool settingTop_ = false;
  int wheelDelta_ = 0;
  bool cursorOn_ = false;
  bool selecting_ = false;
  QPoint mousePoint_;
  // A press inside the selection, which a move of the mouse turns into a drag of it; and whether
  // the drag's drop landed in the list itself (and so moved or copied the text already).
  bool mightDrag_ = false;
  bool droppedHere_ = false;
  const QMimeData* dragData_ = nullptr;
  // The next ReplaceSelection joins the last undo step (the insertion of a moved selection).
  bool joinNext_ = false;
  void StartDrag();
  // Moves the selection to `at` as one undo step, as a drop of it inside the list does.
  void MoveSelectionTo(TMemoPosition at);
  QBasicTimer blinkTimer_;
  QBasicTimer autoScrollTimer_;
  QBasicTimer tripleClickTimer_;
  QPoint tripleClickPoint_;
};

}  // namespace tsc
