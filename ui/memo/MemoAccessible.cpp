#include "ui/memo/MemoAccessible.h"

#include <QFontMetrics>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <climits>

#include "ui/memo/MemoView.h"

namespace tsc {
namespace {

QAccessibleInterface* MemoAccessibleFactory(const QString&, QObject* object) {
  if (auto* view = qobject_cast<TMemoView*>(object)) return new TMemoAccessible(view);
  return nullptr;
}

}  // namespace

void InstallMemoAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(&MemoAccessibleFactory);
    return true;
  }();
  (void)installed;
}

int AccessibleOffset(const TMemoLines& lines, TMemoPosition at) {
  return static_cast<int>(std::min<std::uint64_t>(lines.UnitsBefore(at.row) + static_cast<std::uint64_t>(at.column), INT_MAX));
}

TMemoAccessible::TMemoAccessible(TMemoView* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

TMemoView* TMemoAccessible::View() const { return static_cast<TMemoView*>(widget()); }

void* TMemoAccessible::interface_cast(QAccessible::InterfaceType type) {
  if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
  if (type == QAccessible::EditableTextInterface) return static_cast<QAccessibleEditableTextInterface*>(this);
  return QAccessibleWidget::interface_cast(type);
}

QAccessible::State TMemoAccessible::state() const {
  QAccessible::State state = QAccessibleWidget::state();
  state.multiLine = true;
  state.editable = true;
  state.selectableText = true;
  return state;
}

QString TMemoAccessible::text(QAccessible::Text kind) const {
  if (kind != QAccessible::Value) return QAccessibleWidget::text(kind);
  if (View()->Lines().Units() <= static_cast<std::uint64_t>(kValueUnits)) return text(0, characterCount());
  return ClipboardText(View()->Lines().Row(View()->Caret().row));
}

// ---- offsets ----

int TMemoAccessible::characterCount() const {
  return static_cast<int>(std::min<std::uint64_t>(View()->Lines().Units(), INT_MAX));
}

int TMemoAccessible::cursorPosition() const { return AccessibleOffset(View()->Lines(), View()->Caret()); }

void TMemoAccessible::setCursorPosition(int position) {
  const TMemoPosition at = View()->Lines().PositionAt(static_cast<std::uint64_t>(std::max(0, position)));
  View()->SetSelection(at, at);
}

int TMemoAccessible::selectionCount() const { return View()->Anchor() != View()->Caret() ? 1 : 0; }

void TMemoAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
  *startOffset = *endOffset = 0;
  if (selectionIndex != 0 || selectionCount() == 0) return;
  const TMemoLines& lines = View()->Lines();
  *startOffset = AccessibleOffset(lines, std::min(View()->Anchor(), View()->Caret()));
  *endOffset = AccessibleOffset(lines, std::max(View()->Anchor(), View()->Caret()));
}

void TMemoAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
  if (selectionIndex != 0) return;
  const TMemoLines& lines = View()->Lines();
  View()->SetSelection(lines.PositionAt(static_cast<std::uint64_t>(std::max(0, startOffset))),
                       lines.PositionAt(static_cast<std::uint64_t>(std::max(0, endOffset))));
}

void TMemoAccessible::addSelection(int startOffset, int endOffset) { setSelection(0, startOffset, endOffset); }

void TMemoAccessible::removeSelection(int selectionIndex) {
  if (selectionIndex == 0) View()->SetSelection(View()->Caret(), View()->Caret());
}

QString TMemoAccessible::text(int startOffset, int endOffset) const {
  const TMemoLines& lines = View()->Lines();
  const int count = characterCount();
  const auto place = [&](int offset) { return lines.PositionAt(static_cast<std::uint64_t>(std::clamp(offset, 0, count))); };
  TMemoPosition from = place(startOffset);
  TMemoPosition to = place(endOffset);
  if (to < from) std::swap(from, to);
  // The rows at either end in units, so that half an emoji is given as it is; whole rows between
  // them from their bytes.
  if (from.row == to.row) return ClipboardText(lines.Row(from.row).mid(from.column, to.column - from.column));
  QString text = lines.Row(from.row).mid(from.column);
  if (!lines.IsJoined(from.row)) text += QChar::ParagraphSeparator;
  text += DocumentText(lines.Slice({from.row + 1, 0}, {to.row, 0}, "\r\n"), lines.Encoding());
  text += lines.Row(to.row).left(to.column);
  return ClipboardText(std::move(text));
}

namespace {

// The line around a place, in whole rows, as far as kBoundaryReach units either side of the place's
// row: words and sentences are found in it, so that they go on over the joints of a long line.
struct TLineWindow {
  QString text;
  int column = 0;  // the place's, in text
};
constexpr qsizetype kBoundaryReach = 4096;
TLineWindow LineWindow(const TMemoLines& lines, TMemoPosition at, const QString& row) {
  TLineWindow window{row, static_cast<int>(std::min<qsizetype>(at.column, row.size()))};
  for (std::size_t r = at.row; r > 0 && lines.IsJoined(r - 1) && window.column < kBoundaryReach; --r) {
    const QString before = lines.Row(r - 1);
    window.text.prepend(before);
    window.column += static_cast<int>(before.size());
  }
  for (std::size_t r = at.row; lines.IsJoined(r) && window.text.size() - window.column < kBoundaryReach; ++r) {
    window.text += lines.Row(r + 1);
  }
  return window;
}

}  // namespace

// As Qt's text widgets: a character is a grapheme or a line break; a word and its end are where
// Qt's text cursor puts them in the line; a screen line ends before the space it was wrapped at.
std::pair<int, int> TMemoAccessible::Boundaries(int offset, QAccessible::TextBoundaryType type) const {
  const TMemoView& view = *View();
  const TMemoLines& lines = view.Lines();
  const int count = characterCount();
  offset = std::clamp(offset, 0, count);
  if (type == QAccessible::NoBoundary) return {0, count};
  const TMemoPosition at = lines.PositionAt(static_cast<std::uint64_t>(offset));
  const QTextLayout& layout = view.LayoutOf(at.row);
  const QString row = layout.text();
  const int column = static_cast<int>(std::min<qsizetype>(at.column, row.size()));
  const int rowStart = offset - column;
  const int rowEnd = rowStart + static_cast<int>(row.size());
  switch (type) {
    case QAccessible::CharBoundary: {
      if (column < row.size()) return {offset, rowStart + layout.nextCursorPosition(column)};
      const bool broken = at.row < lines.RowCount() - 1 && !lines.IsJoined(at.row);
      return {offset, broken ? offset + 1 : offset};
    }
    case QAccessible::WordBoundary: {
      const TLineWindow window = LineWindow(lines, at, row);
      QTextDocument document(window.text);
      QTextCursor cursor(&document);
      cursor.setPosition(window.column);
      cursor.movePosition(QTextCursor::StartOfWord);
      const int start = cursor.position();
      cursor.movePosition(QTextCursor::EndOfWord, QTextCursor::KeepAnchor);
      const int windowStart = offset - window.column;
      return {windowStart + start, windowStart + cursor.position()};
    }
    case QAccessible::SentenceBoundary: {
      const TLineWindow window = LineWindow(lines, at, row);
      QTextBoundaryFinder finder(QTextBoundaryFinder::Sentence, window.text);
      finder.setPosition(window.column);
      qsizetype previous = window.column;
      if (!(finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem)) previous = finder.toPreviousBoundary();
      const qsizetype next = finder.toNextBoundary();
      const int windowStart = offset - window.column;
      return {windowStart + static_cast<int>(previous != -1 ? previous : 0),
              windowStart + static_cast<int>(next != -1 ? next : window.text.size())};
    }
    case QAccessible::LineBoundary: {
      QTextLine line = layout.lineForTextPosition(column);
      if (!line.isValid()) return {rowStart, rowEnd};
      if (line.textLength() == 0) return {rowStart + line.textStart(), rowEnd};
      int end = line.textStart() + line.textLength();
      if (line.lineNumber() < layout.lineCount() - 1 && end > 0 && row.at(end - 1).isSpace()) --end;
      return {rowStart + line.textStart(), rowStart + end};
    }
    case QAccessible::ParagraphBoundary: {
      // The whole line, over the rows it is held in.
      std::size_t first = at.row;
      while (first > 0 && lines.IsJoined(first - 1)) --first;
      std::size_t last = at.row;
      while (lines.IsJoined(last)) ++last;
      return {AccessibleOffset(lines, {first, 0}), AccessibleOffset(lines, {last, lines.Row(last).size()})};
    }
    case QAccessible::NoBoundary:
      break;
  }
  return {0, count};
}

QString TMemoAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                      int* endOffset) const {
  const auto [start, end] = Boundaries(offset, boundaryType);
  *startOffset = start;
  *endOffset = end;
  return text(start, end);
}

// The boundary before the one at `offset`; at the text's start, that one again (Qt's text widgets
// cannot place their cursor before the start, and keep it where it was).
QString TMemoAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                          int* endOffset) const {
  const int first = Boundaries(offset, boundaryType).first;
  return textAtOffset(first > 0 ? first - 1 : std::clamp(offset, 0, characterCount()), boundaryType, startOffset,
                      endOffset);
}

QString TMemoAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                         int* endOffset) const {
  return textAtOffset(Boundaries(offset, boundaryType).second, boundaryType, startOffset, endOffset);
}

QRect TMemoAccessible::characterRect(int offset) const {
  const TMemoView& view = *View();
  const TMemoPosition at = view.Lines().PositionAt(static_cast<std::uint64_t>(std::max(0, offset)));
  // Only rows on the screen have a place there.
  const std::size_t first = view.FirstVisibleRow();
  if (at.row < first || at.row > first + 1000) return {};
  const qreal top = view.RowTop(at.row);
  if (top > view.viewport()->height()) return {};
  const QTextLayout& layout = view.LayoutOf(at.row);
  const int column = static_cast<int>(std::min<qsizetype>(at.column, layout.text().size()));
  const QTextLine line = layout.lineForTextPosition(column);
  if (!line.isValid()) return {};
  const QString character = text(offset, offset + 1);
  if (character.isEmpty()) return {};
  const QFontMetrics metrics(view.font());
  const QRect box(static_cast<int>(line.cursorToX(column)), static_cast<int>(top + line.y()),
                  metrics.horizontalAdvance(character), metrics.height());
  return QRect(view.viewport()->mapToGlobal(box.topLeft()), box.size());
}

int TMemoAccessible::offsetAtPoint(const QPoint& point) const {
  const TMemoView& view = *View();
  const QPoint at = view.viewport()->mapFromGlobal(point);
  if (!view.viewport()->rect().contains(at)) return -1;
  return AccessibleOffset(view.Lines(), view.HitTest(at));
}

void TMemoAccessible::scrollToSubstring(int startIndex, int) {
  TMemoView& view = *View();
  const TMemoPosition at = view.Lines().PositionAt(static_cast<std::uint64_t>(std::max(0, startIndex)));
  const std::size_t first = view.FirstVisibleRow();
  if (at.row < first || view.RowTop(std::min(at.row, first + 1000)) + view.RowHeight(at.row) > view.viewport()->height()) {
    view.SetTopInRange(at.row, 0);
  }
}

QString TMemoAccessible::attributes(int, int* startOffset, int* endOffset) const {
  // One font and colour throughout: no attributes, over the whole text.
  *startOffset = 0;
  *endOffset = characterCount();
  return {};
}

// ---- editing, through the list's edit path ----

void TMemoAccessible::deleteText(int startOffset, int endOffset) { replaceText(startOffset, endOffset, QString()); }

void TMemoAccessible::insertText(int offset, const QString& text) { replaceText(offset, offset, text); }

void TMemoAccessible::replaceText(int startOffset, int endOffset, const QString& text) {
  TMemoView& view = *View();
  const TMemoPosition anchor = view.Anchor();
  const TMemoPosition caret = view.Caret();
  setSelection(0, startOffset, endOffset);
  // Refused (a character the list's encoding lacks, told through InputRefused): the selection
  // goes back to what it was.
  if (!view.ReplaceSelection(text)) view.SetSelection(anchor, caret);
}

}  // namespace tsc
