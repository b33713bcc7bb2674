#include "ui/memo/MemoView.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextLayout>
#include <QWheelEvent>
#include <QtMath>

#include <algorithm>
#include <climits>
#include <optional>

#include "ui/memo/MemoAccessible.h"

namespace tsc {
namespace {

// Rows whose layouts are kept between paints; a screen shows a few dozen.
constexpr std::size_t kKeptLayouts = 512;
// QPlainTextEdit's caret width.
constexpr int kCaretWidth = 1;
// The interval of the scrolling while the mouse selects beyond the view, as Qt's editor has it.
constexpr int kAutoScrollMs = 100;

const QString kTextPlain = QStringLiteral("text/plain");

// The clipboard's copy of a selection. It keeps the lines as they were (a cheap copy of shared
// blocks) and makes the text only when a program asks for it, so copying ten million rows costs
// nothing until they are pasted.
class TSelectionMimeData : public QMimeData {
 public:
  TSelectionMimeData(const TMemoLines& lines, TMemoPosition from, TMemoPosition to)
      : lines_(lines), from_(from), to_(to) {}

  QStringList formats() const override { return {kTextPlain}; }
  bool hasFormat(const QString& type) const override { return type == kTextPlain; }

 protected:
  QVariant retrieveData(const QString& type, QMetaType) const override {
    if (type != kTextPlain) return {};
    if (!text_) {
      text_ = ClipboardText(DocumentText(lines_.Slice(from_, to_, "\r\n"), lines_.Encoding()));
      lines_.Clear();
    }
    return *text_;
  }

 private:
  mutable TMemoLines lines_;
  TMemoPosition from_;
  TMemoPosition to_;
  mutable std::optional<QString> text_;
};

struct TMoveKey {
  QKeySequence::StandardKey key;
  int move;
  bool select;
};

// Keys that the box takes for itself rather than letting a shortcut have them (Qt's list for its
// text controls).
bool IsTextEditShortcut(const QKeyEvent& key) {
  const Qt::KeyboardModifiers modifiers = key.modifiers();
  if (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier || modifiers == Qt::KeypadModifier) {
    if (key.key() < Qt::Key_Escape) return true;
    switch (key.key()) {
      case Qt::Key_Return: case Qt::Key_Enter: case Qt::Key_Delete: case Qt::Key_Home: case Qt::Key_End:
      case Qt::Key_Backspace: case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Up: case Qt::Key_Down:
      case Qt::Key_Tab:
        return true;
      default:
        return false;
    }
  }
  for (const QKeySequence::StandardKey standard :
       {QKeySequence::Copy, QKeySequence::Paste, QKeySequence::Cut, QKeySequence::Redo, QKeySequence::Undo,
        QKeySequence::MoveToNextWord, QKeySequence::MoveToPreviousWord, QKeySequence::MoveToStartOfDocument,
        QKeySequence::MoveToEndOfDocument, QKeySequence::SelectNextWord, QKeySequence::SelectPreviousWord,
        QKeySequence::SelectStartOfLine, QKeySequence::SelectEndOfLine, QKeySequence::SelectStartOfBlock,
        QKeySequence::SelectEndOfBlock, QKeySequence::SelectStartOfDocument, QKeySequence::SelectEndOfDocument,
        QKeySequence::SelectAll}) {
    if (key.matches(standard)) return true;
  }
  return false;
}

// Whether a key's text is something typed, as Qt's text controls decide it: a character that
// prints, a format character (ZWJ, ZWNJ, RLM, soft hyphen: these come with Ctrl+Shift on some
// keyboards), a private-use character, a character beyond the first 65,536 (an emoji, two UTF-16
// units) or a tab; with Ctrl or Ctrl+Shift held, only a format character, since Ctrl+1 is a
// shortcut that happens to carry the text "1" (AltGr, which is Ctrl+Alt, still types).
bool IsTypedText(const QKeyEvent& key) {
  const QString text = key.text();
  if (text.isEmpty()) return false;
  const QChar c = text.at(0);
  if (c.category() == QChar::Other_Format) return true;
  const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
  if (modifiers == Qt::ControlModifier || modifiers == (Qt::ControlModifier | Qt::ShiftModifier)) return false;
  if (c.isHighSurrogate()) return text.size() > 1 && text.at(1).isLowSurrogate();
  return c.isPrint() || c.category() == QChar::Other_PrivateUse || c == u'\t';
}

// Whether this key changes the text: typing, Enter, deleting, pasting, cutting.
bool ChangesText(const QKeyEvent& key, bool hasSelection) {
  for (const QKeySequence::StandardKey standard :
       {QKeySequence::Paste, QKeySequence::Delete, QKeySequence::Backspace, QKeySequence::DeleteStartOfWord,
        QKeySequence::DeleteEndOfWord, QKeySequence::DeleteEndOfLine, QKeySequence::DeleteCompleteLine,
        QKeySequence::InsertParagraphSeparator, QKeySequence::InsertLineSeparator}) {
    if (key.matches(standard)) return true;
  }
  if (key.matches(QKeySequence::Cut)) return hasSelection;
  if (key.key() == Qt::Key_Backspace && !(key.modifiers() & ~Qt::ShiftModifier)) return true;
  if (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab) return false;
  return IsTypedText(key);
}

// The context menu's entries, in the words of Qt's text controls so that Qt's translation applies.
QString MenuText(const char* text, std::optional<QKeySequence::StandardKey> key = std::nullopt) {
  QString label = QCoreApplication::translate("QWidgetTextControl", text);
  if (key && !QCoreApplication::testAttribute(Qt::AA_DontShowShortcutsInContextMenus)) {
    label += u'\t' + QKeySequence(*key).toString(QKeySequence::NativeText);
  }
  return label;
}

}  // namespace

TMemoView::TMemoView(QWidget* parent) : QAbstractScrollArea(parent) {
  InstallMemoAccessibility();
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  verticalScrollBar()->setSingleStep(1);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setCursor(Qt::IBeamCursor);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  setInputMethodHints(Qt::ImhMultiLine);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  // Qt's plain text editor's layout: break at a space, and inside a word only when it alone is too
  // wide for the box; tab stops every 80 pixels.
  textOption_.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  textOption_.setTabStopDistance(80);
  // The scroll bar counts rows; its arrows, the wheel and the keys scroll by screen lines, so that
  // a row taller than the box shows every line of it.
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    if (!settingTop_) firstLine_ = 0;
  });
  connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int action) {
    const bool single = action == QAbstractSlider::SliderSingleStepAdd || action == QAbstractSlider::SliderSingleStepSub;
    const bool page = action == QAbstractSlider::SliderPageStepAdd || action == QAbstractSlider::SliderPageStepSub;
    if (!single && !page) return;
    verticalScrollBar()->setSliderPosition(verticalScrollBar()->value());
    const bool down = action == QAbstractSlider::SliderSingleStepAdd || action == QAbstractSlider::SliderPageStepAdd;
    if (single) ScrollLines(down ? 1 : -1);
    else ScrollPage(down);
  });
}

TMemoView::~TMemoView() = default;

// ---- the lines ----

void TMemoView::SetLines(TMemoLines lines) {
  lines_ = std::move(lines);
  anchor_ = caret_ = {};
  preedit_.clear();
  preferredX_ = -1;
  Changed();
  verticalScrollBar()->setValue(0);
}

void TMemoView::AppendPoints(const std::vector<TCurvePoint>& points, char separator) {
  if (points.empty()) return;
  lines_.AppendPoints(points, separator);
  anchor_ = caret_ = lines_.End();
  Changed();
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void TMemoView::AppendText(std::string text) {
  if (text.empty()) return;
  lines_.AppendText(std::move(text));
  anchor_ = caret_ = lines_.End();
  Changed();
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void TMemoView::Changed() {
  undo_.clear();
  redo_.clear();
  ForgetLayouts();
  preferredX_ = -1;
  UpdateScrollBar();
  viewport()->update();
}

// ---- geometry ----

void TMemoView::ForgetLayouts() { layouts_.clear(); }

const QTextLayout& TMemoView::LayoutOf(std::size_t row) const {
  if (viewport()->width() != layoutWidth_) {
    layouts_.clear();
    layoutWidth_ = viewport()->width();
  }
  std::unique_ptr<QTextLayout>& layout = layouts_[row];
  if (!layout) {
    // As Qt's plain text editor lays out: the margin left and right, lines wrapped at what
    // is left of the width, the leading included in each line's height.
    layout = std::make_unique<QTextLayout>(lines_.Row(row), font(), viewport());
    layout->setTextOption(textOption_);
    if (row == caret_.row && !preedit_.isEmpty()) {
      const int at = static_cast<int>(caret_.column);
      layout->setPreeditArea(at, preedit_);
      QList<QTextLayout::FormatRange> formats = preeditFormats_;
      for (QTextLayout::FormatRange& format : formats) format.start += at;
      layout->setFormats(formats);
    }
    layout->setCacheEnabled(true);
    const qreal width = layoutWidth_ > 0 ? qreal(layoutWidth_) : qreal(INT_MAX);
    qreal height = 0;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
      line.setLeadingIncluded(true);
      line.setLineWidth(width - 2 * margin_);
      line.setPosition(QPointF(margin_, height));
      height += line.height();
      if (line.leading() < 0) height += qCeil(line.leading());
    }
    layout->endLayout();
  }
  return *layout;
}

qreal TMemoView::RowHeight(std::size_t row) const {
  // The last row carries the bottom margin.
  return LayoutOf(row).boundingRect().bottom() + (row == LastRow() ? margin_ : 0);
}

qreal TMemoView::TopOffset() const {
  const std::size_t first = FirstVisibleRow();
  // Scrolled into the first row, the top margin goes up with its lines, as in Qt's editor.
  return (first == 0 && firstLine_ == 0 ? margin_ : 0) - LineTop(first, firstLine_);
}

qreal TMemoView::LineTop(std::size_t row, int line) const {
  if (line <= 0 || row > LastRow()) return 0;
  const QTextLayout& layout = LayoutOf(row);
  return layout.lineCount() == 0 ? 0 : layout.lineAt(std::min(line, layout.lineCount() - 1)).y();
}

std::size_t TMemoView::FirstVisibleRow() const {
  return static_cast<std::size_t>(std::max(0, verticalScrollBar()->value()));
}

TMemoPosition TMemoView::HitTest(QPoint point) const {
  std::size_t row = std::min(FirstVisibleRow(), LastRow());
  qreal top = TopOffset();
  qreal height = RowHeight(row);
  while (row < LastRow() && top + height <= point.y()) {
    top += height;
    height = RowHeight(++row);
  }
  while (row > 0 && top > point.y()) {
    height = RowHeight(--row);
    top -= height;
  }
  const QTextLayout& layout = LayoutOf(row);
  const QPointF at(point.x(), point.y() - top);
  qsizetype column = 0;
  for (int i = 0; i < layout.lineCount(); ++i) {
    const QTextLine line = layout.lineAt(i);
    const QRectF box = line.naturalTextRect();
    if (box.top() > at.y()) {
      column = std::min<qsizetype>(column, line.textStart());
    } else if (box.bottom() <= at.y()) {
      column = std::max<qsizetype>(column, line.textStart() + line.textLength());
    } else {
      column = line.xToCursor(at.x(), QTextLine::CursorBetweenCharacters);
      break;
    }
  }
  return Normal({row, column});
}

QRectF TMemoView::CaretRect() const {
  const std::size_t first = FirstVisibleRow();
  if (caret_.row < first) return {};
  qreal top = TopOffset();
  for (std::size_t row = first; row < caret_.row; ++row) {
    top += RowHeight(row);
    if (top > viewport()->height()) return {};
  }
  const QTextLayout& layout = LayoutOf(caret_.row);
  const int column = static_cast<int>(caret_.column) + (preedit_.isEmpty() ? 0 : preeditCaret_);
  const QTextLine line = layout.lineForTextPosition(column);
  if (!line.isValid()) return {};
  const qreal x = line.cursorToX(column);
  return QRectF(x, top + line.y(), kCaretWidth, line.height());
}

// The scroll bar counts rows. Its end puts the last row at the bottom with as many whole rows
// above it as fit, the way Qt's plain text editor's does; its page is that many rows.
void TMemoView::UpdateScrollBar() {
  const std::size_t rows = lines_.RowCount();
  std::size_t maximum = 0;
  int page = 0;
  if (isVisible()) {
    const qreal visible = viewport()->rect().height() - margin_ - 1;
    qreal y = 0;
    std::size_t fromBottom = 0;
    for (std::size_t row = rows; row-- > 0;) {
      y += RowHeight(row);
      if (y > visible) break;
      ++fromBottom;
    }
    maximum = rows - std::min(rows, fromBottom);
    page = static_cast<int>(fromBottom);
  } else {
    maximum = rows - 1;
    const int lineSpacing = fontMetrics().lineSpacing();
    page = lineSpacing != 0 ? viewport()->height() / lineSpacing : 0;
  }
  // A last row taller than the box is scrolled through by screen lines (ScrollLines).
  maximum = std::min(maximum, rows - 1);
  verticalScrollBar()->setRange(0, static_cast<int>(std::min<std::size_t>(maximum, INT_MAX)));
  verticalScrollBar()->setPageStep(page);
}

void TMemoView::SetFirstRow(std::size_t row, int line) {
  settingTop_ = true;
  firstLine_ = std::max(0, line);
  verticalScrollBar()->setValue(static_cast<int>(std::min<std::size_t>(row, INT_MAX)));
  settingTop_ = false;
  viewport()->update();
}

// Scrolls by screen lines, down for positive `lines`, never past the text's end at the bottom.
void TMemoView::ScrollLines(int lines) {
  std::size_t row = FirstVisibleRow();
  int line = firstLine_;
  const std::size_t lastTop = static_cast<std::size_t>(std::max(0, verticalScrollBar()->maximum()));
  const auto restFits = [&] {
    qreal rest = RowHeight(row) - LineTop(row, line);
    for (std::size_t r = row + 1; r <= LastRow() && rest <= viewport()->height(); ++r) rest += RowHeight(r);
    return rest <= viewport()->height() - margin_ - 1;
  };
  for (; lines > 0; --lines) {
    if (row >= lastTop && restFits()) break;
    if (line + 1 < LayoutOf(row).lineCount()) ++line;
    else if (row < LastRow()) row += 1, line = 0;
    else break;
  }
  for (; lines < 0; ++lines) {
    if (line > 0) --line;
    else if (row > 0) line = LayoutOf(--row).lineCount() - 1;
    else break;
  }
  SetFirstRow(row, line);
}

// The top of the view where the text's end is at its bottom: the first screen line from which
// the rest of the text fits the view, as Qt's plain text editor ends its scroll bar.
TMemoPosition TMemoView::LastTop() const {
  const qreal visible = viewport()->rect().height() - margin_ - 1;
  qreal y = 0;
  for (std::size_t row = LastRow();; --row) {
    y += RowHeight(row);
    if (y > visible) {
      const QTextLayout& layout = LayoutOf(row);
      int line = 0;
      while (line < layout.lineCount() && layout.lineAt(line).naturalTextRect().top() < y - visible) ++line;
      if (line < layout.lineCount()) return {row, line};
      if (row < LastRow()) return {row + 1, 0};
      return {row, std::max(0, layout.lineCount() - 1)};
    }
    if (row == 0) return {};
  }
}

void TMemoView::SetTopInRange(std::size_t row, int line) {
  const TMemoPosition last = LastTop();
  if (TMemoPosition{row, line} > last) {
    row = last.row;
    line = static_cast<int>(last.column);
  }
  SetFirstRow(row, line);
}

qreal TMemoView::RowTop(std::size_t row) const {
  std::size_t at = FirstVisibleRow();
  qreal top = TopOffset();
  for (; at < row; ++at) top += RowHeight(at);
  while (at > row) top -= RowHeight(--at);
  return top;
}

qreal TMemoView::LineTopAt(TMemoPosition at) const {
  const QTextLayout& layout = LayoutOf(at.row);
  QTextLine line = layout.lineForTextPosition(static_cast<int>(std::min<qsizetype>(at.column, layout.text().size())));
  if (!line.isValid()) line = layout.lineAt(0);
  return RowTop(at.row) + (line.isValid() ? line.y() : 0);
}

// A page as Qt's plain text editor turns it: the view goes down (or up) by its height, to the
// first screen line that was not wholly in view (or so that the old top is just below it), and the
// text's end (or start) stops it.
qreal TMemoView::ScrollPage(bool down) {
  const qreal height = viewport()->height();
  // The top of the view, from the top of its first row.
  const qreal offset = -TopOffset();
  std::size_t row = FirstVisibleRow();
  if (down) {
    const qreal bottom = offset + height;
    qreal h = 0;
    while (h + RowHeight(row) <= bottom) {
      if (row == LastRow()) return bottom;
      h += RowHeight(row++);
    }
    const QTextLayout& layout = LayoutOf(row);
    int line = 0;
    while (line < layout.lineCount() - 1 && layout.lineAt(line).naturalTextRect().bottom() <= bottom - h) ++line;
    SetTopInRange(row, line);
    return -1;
  }
  const qreal top = offset - height;
  const bool atStart = row == 0 && firstLine_ == 0;
  qreal h = 0;
  while (h >= top && row > 0) h -= RowHeight(--row);
  const QTextLayout& layout = LayoutOf(row);
  int line = 0;
  while (line < layout.lineCount() && layout.lineAt(line).naturalTextRect().top() < top - h) ++line;
  if (line == layout.lineCount()) {
    if (row < LastRow() && row + 1 != FirstVisibleRow()) row += 1, line = 0;
    else --line;
  }
  SetTopInRange(row, line);
  return atStart ? 0 : -1;
}

void TMemoView::Page(bool down, bool select, qreal x) {
  EnsureCaretVisible();
  // Pages one after another keep the caret's place on the screen, as it was before the first.
  if (!pageY_ || pageCaret_ != caret_) pageY_ = LineTopAt(caret_);
  qreal target = *pageY_;
  const qreal edge = ScrollPage(down);
  if (edge >= 0) target = edge;
  // Down (or up) by screen lines at the same x until the caret's line reaches that place.
  TMemoPosition at = caret_;
  qreal y = LineTopAt(at);
  qreal step = 0;
  bool moved = false;
  while (const std::optional<TMemoPosition> next = LineStep(at, x, down, step)) {
    at = *next;
    moved = true;
    y += down ? step : -step;
    if (down ? y >= target : y <= target) break;
  }
  // On the last (or first) screen line the caret, and any selection, stay as they are.
  if (!moved) {
    pageCaret_ = caret_;
    return;
  }
  if (lines_.IsJoined(at.row) && at.column >= RowLength(at.row)) {
    at.column = LayoutOf(at.row).previousCursorPosition(static_cast<int>(RowLength(at.row)));
  }
  preferredX_ = x;
  MoveTo(at, select);
  pageCaret_ = caret_;
}

// The caret's screen line is kept inside the view: scrolled to the top when above it, to the
// bottom when below, however tall its row.
void TMemoView::EnsureCaretVisible() {
  const std::size_t first = FirstVisibleRow();
  const QTextLayout& layout = LayoutOf(caret_.row);
  const int column = static_cast<int>(std::min<qsizetype>(caret_.column, layout.text().size())) +
                     (preedit_.isEmpty() ? 0 : preeditCaret_);
  QTextLine caretLine = layout.lineForTextPosition(column);
  if (!caretLine.isValid()) caretLine = layout.lineAt(0);
  if (!caretLine.isValid()) return;
  const int lineNumber = caretLine.lineNumber();
  if (caret_.row < first || (caret_.row == first && lineNumber < firstLine_)) {
    SetFirstRow(caret_.row, lineNumber);
    return;
  }
  const qreal bottom = viewport()->height();
  qreal y = TopOffset();
  std::size_t row = first;
  for (; row < caret_.row && y <= bottom; ++row) y += RowHeight(row);
  // The last screen line of the text keeps the bottom margin below it in view.
  const qreal caretBottom = caretLine.y() + caretLine.height() +
                            (caret_.row == LastRow() && lineNumber + 1 == layout.lineCount() ? margin_ : 0);
  if (row == caret_.row && y + caretBottom <= bottom) return;
  // The caret's line goes to the bottom, with as many screen lines above it as fit.
  std::size_t top = caret_.row;
  int line = lineNumber;
  qreal above = 0;
  while (true) {
    std::size_t t = top;
    int l = line;
    qreal a = above;
    if (l > 0) {
      --l;
    } else if (t > 0) {
      --t;
      l = LayoutOf(t).lineCount() - 1;
      a += RowHeight(t);
    } else {
      break;
    }
    if (a + caretBottom - LineTop(t, l) + (t == 0 && l == 0 ? margin_ : 0) > bottom) break;
    top = t;
    line = l;
    above = a;
  }
  SetFirstRow(top, line);
}

void TMemoView::wheelEvent(QWheelEvent* event) {
  // A notch scrolls the lines Qt's plain text editor scrolls: screen lines, not rows.
  if (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) {
    QAbstractScrollArea::wheelEvent(event);
    return;
  }
  wheelDelta_ += event->angleDelta().y();
  const int notches = wheelDelta_ / QWheelEvent::DefaultDeltasPerStep;
  wheelDelta_ -= notches * QWheelEvent::DefaultDeltasPerStep;
  if (notches != 0) ScrollLines(-notches * QApplication::wheelScrollLines());
  event->accept();
}

// ---- painting ----

void TMemoView::paintEvent(QPaintEvent* event) try {
  if (layouts_.size() > kKeptLayouts) ForgetLayouts();
  QPainter painter(viewport());
  QPointF offset(0, TopOffset());
  const QRect viewportRect = viewport()->rect();
  QRect exposed = event->rect();
  // The right margin stays clear of selections, as in Qt's plain text editor.
  exposed.setRight(std::min(exposed.right(), int(offset.x() + viewportRect.width() - margin_ + kCaretWidth)));
  painter.setClipRect(exposed);
  painter.setBrushOrigin(offset);
  painter.setPen(palette().text().color());

  QTextCharFormat selected;
  const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
  selected.setBackground(palette().brush(group, QPalette::Highlight));
  selected.setForeground(palette().brush(group, QPalette::HighlightedText));
  QStyleOption option;
  option.initFrom(this);
  if (style()->styleHint(QStyle::SH_RichText_FullWidthSelection, &option, this)) {
    selected.setProperty(QTextFormat::FullWidthSelection, true);
  }
  const TMemoPosition start = std::min(anchor_, caret_);
  const TMemoPosition end = std::max(anchor_, caret_);

  for (std::size_t row = FirstVisibleRow(); row <= LastRow(); ++row) {
    const QTextLayout& layout = LayoutOf(row);
    const qreal height = RowHeight(row);
    if (offset.y() + height >= exposed.top() && offset.y() <= exposed.bottom()) {
      QList<QTextLayout::FormatRange> selections;
      if (start != end && row >= start.row && row <= end.row) {
        // A row's length counts its line break, which is selected with the row when the
        // selection goes on to the next one; a joint is no character.
        const qsizetype length = layout.text().size() + (lines_.IsJoined(row) ? 0 : 1);
        const qsizetype from = row == start.row ? start.column : 0;
        const qsizetype to = row == end.row ? end.column : length;
        if (from < length && to > from) selections.append({static_cast<int>(from), static_cast<int>(to - from), selected});
      }
      layout.draw(&painter, offset, selections, exposed);
      if (cursorOn_ && hasFocus() && row == caret_.row) {
        const int column = static_cast<int>(caret_.column) + (preedit_.isEmpty() ? 0 : preeditCaret_);
        layout.drawCursor(&painter, offset, column, kCaretWidth);
      }
    }
    offset.ry() += height;
    if (offset.y() > viewportRect.height()) break;
  }
} catch (...) {
  HandlerFailed();
}

void TMemoView::resizeEvent(QResizeEvent* event) try {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBar();
} catch (...) {
  HandlerFailed();
}

void TMemoView::showEvent(QShowEvent* event) try {
  QAbstractScrollArea::showEvent(event);
  UpdateScrollBar();
} catch (...) {
  HandlerFailed();
}

void TMemoView::changeEvent(QEvent* event) try {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange) {
    ForgetLayouts();
    UpdateScrollBar();
  }
} catch (...) {
  HandlerFailed();
}

void TMemoView::scrollContentsBy(int, int) { viewport()->update(); }

// ---- selection and the clipboard ----

void TMemoView::SetSelection(TMemoPosition anchor, TMemoPosition caret) {
  const auto clamp = [this](TMemoPosition at) {
    at.row = std::min(at.row, LastRow());
    at.column = std::clamp<qsizetype>(at.column, 0, LayoutOf(at.row).text().size());
    return at;
  };
  anchor_ = Normal(clamp(anchor));
  caret_ = Normal(clamp(caret));
  preferredX_ = -1;
  EnsureCaretVisible();
  viewport()->update();
}

void TMemoView::SelectAll() {
  anchor_ = {};
  caret_ = lines_.End();
  preferredX_ = -1;
  viewport()->update();
  OfferSelection();
}

QString TMemoView::SelectedText() const {
  return ClipboardText(DocumentText(lines_.Slice(anchor_, caret_, "\r\n"), lines_.Encoding()));
}

void TMemoView::Copy() const {
  if (anchor_ == caret_) return;
  QApplication::clipboard()->setMimeData(new TSelectionMimeData(lines_, anchor_, caret_));
}

// Where the system has a selection clipboard (X11), the selection goes there as it is made.
void TMemoView::OfferSelection() const {
  QClipboard* clipboard = QApplication::clipboard();
  if (anchor_ == caret_ || !clipboard->supportsSelection()) return;
  clipboard->setMimeData(new TSelectionMimeData(lines_, anchor_, caret_), QClipboard::Selection);
}

// ---- the caret ----

void TMemoView::ShowCaret() {
  if (QAccessible::isActive()) {
    QAccessibleTextCursorEvent moved(this, AccessibleOffset(lines_, caret_));
    QAccessible::updateAccessibility(&moved);
  }
  cursorOn_ = true;
  const int flashTime = QApplication::cursorFlashTime();
  if (hasFocus() && flashTime >= 2)
    blinkTimer_.start(flashTime / 2, this);
  else
    blinkTimer_.stop();
  viewport()->update();
}

TMemoPosition TMemoView::Normal(TMemoPosition at) const {
  if (at.column > 0 && lines_.IsJoined(at.row) && at.column >= RowLength(at.row)) return {at.row + 1, 0};
  return at;
}

void TMemoView::MoveTo(TMemoPosition caret, bool select) {
  caret_ = Normal(caret);
  if (!select) anchor_ = caret_;
  EnsureCaretVisible();
  ShowCaret();
  if (select) OfferSelection();
}

void TMemoView::Move(TMove move, bool select) {
  if (layouts_.size() > kKeptLayouts) ForgetLayouts();
  const std::size_t row = caret_.row;
  const QTextLayout& layout = LayoutOf(row);
  const qsizetype length = layout.text().size();
  const int column = static_cast<int>(std::clamp<qsizetype>(caret_.column, 0, length));
  QTextLine line = layout.lineForTextPosition(column);
  if (!line.isValid()) line = layout.lineAt(0);
  const qreal x = preferredX_ >= 0 ? preferredX_ : line.cursorToX(column);
  const auto columnAt = [this](std::size_t at, bool lastLine, qreal atX) -> qsizetype {
    const QTextLayout& target = LayoutOf(at);
    return target.lineAt(lastLine ? target.lineCount() - 1 : 0).xToCursor(atX);
  };
  // From a row's start back over the end of the row before; over its last character or word too
  // when the two rows are one line.
  const auto intoRowBefore = [this, row](QTextLayout::CursorMode mode) -> TMemoPosition {
    const QTextLayout& before = LayoutOf(row - 1);
    const int end = static_cast<int>(before.text().size());
    return {row - 1, lines_.IsJoined(row - 1) ? before.previousCursorPosition(end, mode) : end};
  };
  TMemoPosition to = caret_;
  bool keepX = false;
  switch (move) {
    case TMove::NextChar:
      if (column < length) to.column = layout.nextCursorPosition(column);
      else if (row < LastRow()) to = {row + 1, 0};
      break;
    case TMove::PreviousChar:
      if (column > 0) to.column = layout.previousCursorPosition(column);
      else if (row > 0) to = intoRowBefore(QTextLayout::SkipCharacters);
      break;
    case TMove::NextWord:
      to = WordStep({row, column}, true);
      break;
    case TMove::PreviousWord:
      to = WordStep({row, column}, false);
      break;
    case TMove::NextLine:
      keepX = true;
      if (line.lineNumber() + 1 < layout.lineCount()) to.column = layout.lineAt(line.lineNumber() + 1).xToCursor(x);
      else if (row < LastRow()) to = {row + 1, columnAt(row + 1, false, x)};
      // On the last screen line, Shift+Down selects to the end, and the x kept for Up and Down
      // starts again from there; Down does nothing.
      else if (select) to = lines_.End(), keepX = false;
      else return;
      break;
    case TMove::PreviousLine:
      keepX = true;
      if (line.lineNumber() > 0) to.column = layout.lineAt(line.lineNumber() - 1).xToCursor(x);
      else if (row > 0) to = {row - 1, columnAt(row - 1, true, x)};
      else if (select) to = {}, keepX = false;
      else return;
      break;
    case TMove::NextPage:
    case TMove::PreviousPage:
      Page(move == TMove::NextPage, select, x);
      return;
    case TMove::StartOfLine:
      to.column = line.textStart();
      break;
    case TMove::EndOfLine: {
      qsizetype lineEnd = line.textStart() + line.textLength();
      // A wrapped line ends before the space it was broken at.
      if (line.lineNumber() + 1 < layout.lineCount() && lineEnd > line.textStart() &&
          layout.text().at(lineEnd - 1).isSpace()) {
        --lineEnd;
      }
      to.column = std::min(lineEnd, length);
      break;
    }
    case TMove::StartOfRow:
      to.column = 0;
      break;
    case TMove::EndOfRow:
      to.column = length;
      break;
    case TMove::Start:
      to = {};
      break;
    case TMove::End:
      to = lines_.End();
      break;
  }
  // The end of a row that goes on in the next one is that row's start. A move that stays on the
  // screen line, or goes up or down, stops before the row's last character instead.
  if (move != TMove::NextChar && move != TMove::NextWord && move != TMove::End && lines_.IsJoined(to.row) &&
      to.column >= RowLength(to.row)) {
    to.column = LayoutOf(to.row).previousCursorPosition(static_cast<int>(RowLength(to.row)));
  }
  preferredX_ = keepX ? x : -1;
  MoveTo(to, select);
}

// A word may go on over a joint, so the boundaries near one are found in the text of the rows on
// both sides of it. Each look takes two rows, so that a long line without a space costs its length
// once, not its square.
TMemoPosition TMemoView::WordStep(TMemoPosition at, bool forward) const {
  const auto boundaries = [this](std::size_t first, std::size_t last, QTextLayout& layout) {
    QString text;
    for (std::size_t row = first; row <= last; ++row) text += LayoutOf(row).text();
    layout.setText(text);
    layout.setFont(font());
  };
  while (true) {
  if (forward) {
    if (!lines_.IsJoined(at.row)) {
      const QTextLayout& layout = LayoutOf(at.row);
      if (at.column < layout.text().size()) return {at.row, layout.nextCursorPosition(int(at.column), QTextLayout::SkipWords)};
      return at.row < LastRow() ? TMemoPosition{at.row + 1, 0} : at;
    }
    // At or before a joint: the two rows as one text.
    QTextLayout pair;
    boundaries(at.row, at.row + 1, pair);
    const int length = int(LayoutOf(at.row).text().size());
    const int next = pair.nextCursorPosition(int(at.column), QTextLayout::SkipWords);
    if (next < length) return {at.row, next};
    if (next < pair.text().size() || !lines_.IsJoined(at.row + 1)) return {at.row + 1, next - length};
    // The next row's end, at a joint again: a stop only where the words allow it.
    TMemoPosition end{at.row + 1, next - length};
    QTextLayout after;
    boundaries(end.row, end.row + 1, after);
    const int joint = int(end.column);
    if (after.nextCursorPosition(after.previousCursorPosition(joint, QTextLayout::SkipWords), QTextLayout::SkipWords) ==
        joint) {
      return Normal(end);
    }
    at = Normal(end);
    continue;
  }
  if (at.column == 0 && at.row > 0 && !lines_.IsJoined(at.row - 1)) {
    return {at.row - 1, LayoutOf(at.row - 1).text().size()};
  }
  if (at.row == 0 || !lines_.IsJoined(at.row - 1)) {
    return {at.row, LayoutOf(at.row).previousCursorPosition(int(at.column), QTextLayout::SkipWords)};
  }
  QTextLayout pair;
  boundaries(at.row - 1, at.row, pair);
  const int before = int(LayoutOf(at.row - 1).text().size());
  const int previous = pair.previousCursorPosition(before + int(at.column), QTextLayout::SkipWords);
  if (previous >= before) return Normal({at.row, previous - before});
  if (previous > 0 || at.row < 2 || !lines_.IsJoined(at.row - 2)) return {at.row - 1, previous};
  // The start of the row before, at a joint again.
  QTextLayout earlier;
  boundaries(at.row - 2, at.row - 1, earlier);
  const int joint = int(LayoutOf(at.row - 2).text().size());
  if (earlier.previousCursorPosition(earlier.nextCursorPosition(joint, QTextLayout::SkipWords), QTextLayout::SkipWords) ==
      joint) {
    return {at.row - 1, 0};
  }
  at = {at.row - 1, 0};
  }
}

std::optional<TMemoPosition> TMemoView::LineStep(TMemoPosition at, qreal x, bool down, qreal& step) const {
  const QTextLayout& layout = LayoutOf(at.row);
  QTextLine line = layout.lineForTextPosition(static_cast<int>(std::min<qsizetype>(at.column, layout.text().size())));
  if (!line.isValid()) line = layout.lineAt(0);
  const int n = line.lineNumber();
  if (down) {
    if (n + 1 < layout.lineCount()) {
      const QTextLine next = layout.lineAt(n + 1);
      step = next.y() - line.y();
      return TMemoPosition{at.row, next.xToCursor(x)};
    }
    if (at.row >= LastRow()) return std::nullopt;
    const QTextLayout& below = LayoutOf(at.row + 1);
    step = RowHeight(at.row) - line.y() + below.lineAt(0).y();
    return TMemoPosition{at.row + 1, below.lineAt(0).xToCursor(x)};
  }
  if (n > 0) {
    const QTextLine previous = layout.lineAt(n - 1);
    step = line.y() - previous.y();
    return TMemoPosition{at.row, previous.xToCursor(x)};
  }
  if (at.row == 0) return std::nullopt;
  const QTextLayout& above = LayoutOf(at.row - 1);
  const QTextLine last = above.lineAt(above.lineCount() - 1);
  step = RowHeight(at.row - 1) - last.y() + line.y();
  return TMemoPosition{at.row - 1, last.xToCursor(x)};
}

bool TMemoView::RightToLeft(std::size_t row) const {
  // A line reads as its first letter of a strong direction does; a line held in several rows,
  // as its first row.
  while (row > 0 && lines_.IsJoined(row - 1)) --row;
  return LayoutOf(row).text().isRightToLeft();
}

void TMemoView::SelectWordAt(TMemoPosition at) {
  const QString text = LayoutOf(at.row).text();
  QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
  finder.setPosition(at.column);
  qsizetype start = at.column;
  if (!finder.isAtBoundary() || !(finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem)) {
    start = std::max<qsizetype>(0, finder.toPreviousBoundary());
  }
  finder.setPosition(at.column);
  qsizetype end = finder.toNextBoundary();
  if (end < 0) end = text.size();
  anchor_ = {at.row, start};
  caret_ = {at.row, std::max(start, end)};
  viewport()->update();
  OfferSelection();
}

// ---- editing ----

namespace {

// Plain text as list bytes: its line breaks become CR LF. False when `encoding` lacks a character.
bool PlainTextBytes(const QString& text, TTextEncoding encoding, std::string& out) {
  qsizetype start = 0;
  const auto flush = [&](qsizetype end) {
    const QStringView run = QStringView(text).mid(start, end - start);
    return AppendListBytes(std::u16string_view(reinterpret_cast<const char16_t*>(run.utf16()),
                                               static_cast<std::size_t>(run.size())),
                           encoding, out);
  };
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c != u'\r' && c != u'\n' && c != QChar::ParagraphSeparator) continue;
    if (!flush(i)) return false;
    out += "\r\n";
    if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') ++i;
    start = i + 1;
  }
  return flush(text.size());
}

// The message for text that a Shift-JIS list cannot hold, naming the first character it lacks.
QString RefusalMessage(const QString& text, TTextEncoding encoding) {
  QString missing;
  for (qsizetype i = 0; i < text.size(); i += missing.size()) {
    missing = text.mid(i, text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1);
    std::string ignored;
    if (!AppendListBytes(missing.toStdU16String(), encoding, ignored)) break;
  }
  const char32_t code = missing.size() > 1 ? QChar::surrogateToUcs4(missing.at(0), missing.at(1)) : missing.at(0).unicode();
  return QStringLiteral("「%1」(U+%2) はこの一覧の文字コード (Shift-JIS) にない文字のため、入力できません。"
                        "一覧のほかの文字は変わっていません。")
      .arg(missing, QString::number(code, 16).toUpper().rightJustified(4, u'0'));
}

}  // namespace

bool TMemoView::ReplaceSelection(const QString& text, TEditKind edit) {
  std::string bytes;
  if (!PlainTextBytes(text, lines_.Encoding(), bytes)) {
    // Writing the whole list anew in UTF-8 would change bytes the user never touched, and the
    // character has no bytes of its own here: the text stays as it is, and the user is told.
    emit InputRefused(RefusalMessage(text, lines_.Encoding()));
    return false;
  }
  if (bytes.empty() && anchor_ == caret_) return true;
  const TMemoPosition start = std::min(anchor_, caret_);
  const TMemoPosition end = std::max(anchor_, caret_);
  const bool insertsBreak = bytes.find("\r\n") != std::string::npos;
  // Which edits join the last step (see TEditKind): lines_ is always the text after that step.
  TStep* last = undo_.empty() ? nullptr : &undo_.back();
  bool joins = false;
  qsizetype removedUnits = 0;
  switch (edit) {
    case TEditKind::Typing:
      joins = last && last->kind == TEditKind::Typing && anchor_ == caret_ && !insertsBreak && last->joinAt == caret_ &&
              last->insertion == insertions_;
      break;
    case TEditKind::DeleteBackward:
      joins = last && last->kind == edit && last->joinAt == end;
      break;
    case TEditKind::DeleteForward:
      joins = last && last->kind == edit && last->joinAt == start;
      if (joins) removedUnits = DocumentText(lines_.Slice(start, end, "\r\n"), lines_.Encoding()).size();
      break;
    case TEditKind::Other:
      break;
  }
  if (joinNext_ && last != nullptr) joins = true, edit = TEditKind::Other;
  if (!joins) {
    undo_.push_back({{}, end, 0, {}, TEditKind::Other, {}, 0});
    if (undo_.size() > kUndoSteps) undo_.erase(undo_.begin());
    last = &undo_.back();
  } else if (edit == TEditKind::DeleteForward) {
    // What comes back with Undo now reaches past this character too.
    last->undoUnits += removedUnits;
  }
  redo_.clear();
  // What a screen reader is told: what went and what came, at the selection's start (a removal
  // of more than a screenful of units is told by its first kValueUnits).
  int at = 0;
  QString removed;
  const bool accessible = QAccessible::isActive();
  if (accessible) {
    at = AccessibleOffset(lines_, start);
    const std::uint64_t from = lines_.UnitsBefore(start.row) + static_cast<std::uint64_t>(start.column);
    const TMemoPosition cut = lines_.PositionAt(from + TMemoAccessible::kValueUnits);
    removed = ClipboardText(DocumentText(lines_.Slice(start, std::min(end, cut), "\r\n"), lines_.Encoding()));
  }
  last->changes.emplace_back();
  const TMemoPosition after = lines_.Replace(anchor_, caret_, bytes, &last->changes.back());
  // The kept layouts are those of the rows before the edit: Normal measures the new ones.
  ForgetLayouts();
  if (Normal(after) != caret_) pageY_.reset();
  anchor_ = caret_ = Normal(after);
  last->redoCaret = caret_;
  if (!bytes.empty()) ++insertions_;
  last->insertion = insertions_;
  // A step whose last part put in text that ends in no line break takes the characters typed
  // after it; a deletion takes the next one in its direction.
  // (A selection taken away by typing, or by an input method's composition, is typing too.)
  const bool endsInBreak = bytes.size() >= 2 && bytes.compare(bytes.size() - 2, 2, "\r\n") == 0;
  if (edit == TEditKind::DeleteBackward || edit == TEditKind::DeleteForward) last->kind = edit;
  else last->kind = (edit == TEditKind::Typing || !bytes.empty()) && !endsInBreak ? TEditKind::Typing : TEditKind::Other;
  last->joinAt = caret_;
  if (accessible) {
    if (!removed.isEmpty()) {
      QAccessibleTextRemoveEvent gone(this, at, removed);
      QAccessible::updateAccessibility(&gone);
    }
    if (!text.isEmpty()) {
      QAccessibleTextInsertEvent came(this, at, ClipboardText(text));
      QAccessible::updateAccessibility(&came);
    }
  }
  preferredX_ = -1;
  UpdateScrollBar();
  EnsureCaretVisible();
  ShowCaret();
  return true;
}

void TMemoView::Restore(std::vector<TStep>& from, std::vector<TStep>& to) {
  if (from.empty()) return;
  TStep step = std::move(from.back());
  from.pop_back();
  // Undo puts the caret after what came back, Redo after what went in, with nothing selected.
  if (&from == &undo_) {
    for (auto change = step.changes.rbegin(); change != step.changes.rend(); ++change) lines_.Revert(*change);
    anchor_ = caret_ = Advance(step.undoCaret, step.undoUnits, lines_);
  } else {
    for (const TMemoLines::TChange& change : step.changes) lines_.Revert(change, true);
    anchor_ = caret_ = step.redoCaret;
  }
  to.push_back(std::move(step));
  pageY_.reset();
  ForgetLayouts();
  preferredX_ = -1;
  UpdateScrollBar();
  EnsureCaretVisible();
  ShowCaret();
}

void TMemoView::Undo() { Restore(undo_, redo_); }
void TMemoView::Redo() { Restore(redo_, undo_); }

bool TMemoView::BreakBetween(TMemoPosition a, TMemoPosition b) const {
  if (b < a) std::swap(a, b);
  for (std::size_t row = a.row; row < b.row; ++row) {
    if (!lines_.IsJoined(row)) return true;
  }
  return false;
}

TMemoPosition TMemoView::Advance(TMemoPosition at, qsizetype units, const TMemoLines& lines) {
  while (true) {
    const qsizetype length = lines.Row(at.row).size();
    if (at.column + units <= length || !lines.IsJoined(at.row)) {
      at.column = std::min(length, at.column + units);
      return at;
    }
    units -= length - at.column;
    at = {at.row + 1, 0};
  }
}

void TMemoView::DeleteBy(TMove move, TEditKind edit) {
  if (anchor_ == caret_) {
    // The deletion's far end is no caret the view must show: only what stays after it is.
    const std::size_t top = FirstVisibleRow();
    const int line = firstLine_;
    Move(move, true);
    SetFirstRow(top, line);
    // Deleting a line break is a step of its own.
    if (BreakBetween(anchor_, caret_)) edit = TEditKind::Other;
  } else {
    edit = TEditKind::Other;
  }
  ReplaceSelection(QString(), edit);
}

// Backspace takes one character before the caret (both halves of an emoji, but only the accent
// of an accented letter made of two), or the line break at a line's start.
void TMemoView::DeleteBackward() {
  // At a row's start after a joint, the character is the last of the row before.
  const bool afterJoint = caret_.column == 0 && caret_.row > 0 && lines_.IsJoined(caret_.row - 1);
  if (anchor_ != caret_ || (caret_.column == 0 && !afterJoint)) {
    DeleteBy(TMove::PreviousChar, TEditKind::DeleteBackward);
    return;
  }
  const std::size_t at = afterJoint ? caret_.row - 1 : caret_.row;
  const QString row = LayoutOf(at).text();
  qsizetype column = (afterJoint ? row.size() : std::min(caret_.column, row.size())) - 1;
  if (column > 0 && row.at(column).isLowSurrogate() && row.at(column - 1).isHighSurrogate()) --column;
  anchor_ = {at, column};
  ReplaceSelection(QString(), TEditKind::DeleteBackward);
}

// ---- input ----

void TMemoView::HandlerFailed() {
  if (!OnHandlerError) throw;
  OnHandlerError(std::current_exception());
}

bool TMemoView::event(QEvent* event) try {
  if (event->type() == QEvent::ShortcutOverride && IsTextEditShortcut(*static_cast<QKeyEvent*>(event))) {
    event->accept();
    return true;
  }
  return QAbstractScrollArea::event(event);
} catch (...) {
  HandlerFailed();
  return false;
}

void TMemoView::keyPressEvent(QKeyEvent* event) try {
  static const TMoveKey kMoves[] = {
      {QKeySequence::MoveToNextChar, int(TMove::NextChar), false},
      {QKeySequence::SelectNextChar, int(TMove::NextChar), true},
      {QKeySequence::MoveToPreviousChar, int(TMove::PreviousChar), false},
      {QKeySequence::SelectPreviousChar, int(TMove::PreviousChar), true},
      {QKeySequence::MoveToNextWord, int(TMove::NextWord), false},
      {QKeySequence::SelectNextWord, int(TMove::NextWord), true},
      {QKeySequence::MoveToPreviousWord, int(TMove::PreviousWord), false},
      {QKeySequence::SelectPreviousWord, int(TMove::PreviousWord), true},
      {QKeySequence::MoveToNextLine, int(TMove::NextLine), false},
      {QKeySequence::SelectNextLine, int(TMove::NextLine), true},
      {QKeySequence::MoveToPreviousLine, int(TMove::PreviousLine), false},
      {QKeySequence::SelectPreviousLine, int(TMove::PreviousLine), true},
      {QKeySequence::MoveToNextPage, int(TMove::NextPage), false},
      {QKeySequence::SelectNextPage, int(TMove::NextPage), true},
      {QKeySequence::MoveToPreviousPage, int(TMove::PreviousPage), false},
      {QKeySequence::SelectPreviousPage, int(TMove::PreviousPage), true},
      {QKeySequence::MoveToStartOfLine, int(TMove::StartOfLine), false},
      {QKeySequence::SelectStartOfLine, int(TMove::StartOfLine), true},
      {QKeySequence::MoveToEndOfLine, int(TMove::EndOfLine), false},
      {QKeySequence::SelectEndOfLine, int(TMove::EndOfLine), true},
      {QKeySequence::MoveToStartOfBlock, int(TMove::StartOfRow), false},
      {QKeySequence::SelectStartOfBlock, int(TMove::StartOfRow), true},
      {QKeySequence::MoveToEndOfBlock, int(TMove::EndOfRow), false},
      {QKeySequence::SelectEndOfBlock, int(TMove::EndOfRow), true},
      {QKeySequence::MoveToStartOfDocument, int(TMove::Start), false},
      {QKeySequence::SelectStartOfDocument, int(TMove::Start), true},
      {QKeySequence::MoveToEndOfDocument, int(TMove::End), false},
      {QKeySequence::SelectEndOfDocument, int(TMove::End), true},
  };
  if (event->matches(QKeySequence::Copy)) {
    Copy();
    return;
  }
  if (event->matches(QKeySequence::SelectAll)) {
    SelectAll();
    return;
  }
  // Left and Right go back and forth in the order the line is written in: in a line that reads
  // from right to left, Left goes on to the next character. Without Shift they end a selection
  // at its start (Left) or end (Right), as Qt's text controls do.
  const bool left = event->matches(QKeySequence::MoveToPreviousChar) || event->matches(QKeySequence::SelectPreviousChar) ||
                    event->matches(QKeySequence::MoveToPreviousWord) || event->matches(QKeySequence::SelectPreviousWord);
  const bool right = event->matches(QKeySequence::MoveToNextChar) || event->matches(QKeySequence::SelectNextChar) ||
                     event->matches(QKeySequence::MoveToNextWord) || event->matches(QKeySequence::SelectNextWord);
  if (left || right) {
    const bool select = event->matches(QKeySequence::SelectPreviousChar) || event->matches(QKeySequence::SelectNextChar) ||
                        event->matches(QKeySequence::SelectPreviousWord) || event->matches(QKeySequence::SelectNextWord);
    const bool word = event->matches(QKeySequence::MoveToPreviousWord) || event->matches(QKeySequence::SelectPreviousWord) ||
                      event->matches(QKeySequence::MoveToNextWord) || event->matches(QKeySequence::SelectNextWord);
    const bool forward = right != RightToLeft(caret_.row);
    if (!select && !word && anchor_ != caret_) {
      preferredX_ = -1;
      MoveTo(forward ? std::max(anchor_, caret_) : std::min(anchor_, caret_), false);
      return;
    }
    Move(word ? (forward ? TMove::NextWord : TMove::PreviousWord) : (forward ? TMove::NextChar : TMove::PreviousChar),
         select);
    return;
  }
  for (const TMoveKey& binding : kMoves) {
    if (event->matches(binding.key)) {
      Move(static_cast<TMove>(binding.move), binding.select);
      return;
    }
  }
  if (event->matches(QKeySequence::Undo)) {
    Undo();
    return;
  }
  if (event->matches(QKeySequence::Redo)) {
    Redo();
    return;
  }
  if (!ChangesText(*event, anchor_ != caret_)) {
    event->ignore();
    return;
  }
  if (event->matches(QKeySequence::Paste)) {
    // An empty clipboard pastes nothing, and leaves the selection as it is.
    const QString text = QApplication::clipboard()->text();
    if (!text.isEmpty()) ReplaceSelection(text);
  } else if (event->matches(QKeySequence::Cut)) {
    Copy();
    ReplaceSelection(QString());
  } else if (event->matches(QKeySequence::Delete)) {
    DeleteBy(TMove::NextChar, TEditKind::DeleteForward);
  } else if (event->matches(QKeySequence::Backspace) ||
             (event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier))) {
    DeleteBackward();
  } else if (event->matches(QKeySequence::DeleteStartOfWord)) {
    DeleteBy(TMove::PreviousWord);
  } else if (event->matches(QKeySequence::DeleteEndOfWord)) {
    DeleteBy(TMove::NextWord);
  } else if (event->matches(QKeySequence::DeleteEndOfLine)) {
    DeleteBy(TMove::EndOfLine);
  } else if (event->matches(QKeySequence::InsertParagraphSeparator)) {
    ReplaceSelection(QStringLiteral("\n"));
  } else if (event->matches(QKeySequence::InsertLineSeparator)) {
    ReplaceSelection(QString(QChar::LineSeparator));
  } else {
    ReplaceSelection(event->text(), TEditKind::Typing);
  }
} catch (...) {
  HandlerFailed();
}

// The input method's text goes in where the caret is: a finished input (the commit string) as
// typing, and the composition under way (the pre-edit string) shown at the caret, over the
// selection, until the input method finishes or drops it.
void TMemoView::inputMethodEvent(QInputMethodEvent* event) try {
  const bool composing = !event->preeditString().isEmpty();
  if (event->replacementLength() > 0 && anchor_ == caret_) {
    // The input method takes back characters around the caret to write them anew.
    const qsizetype length = RowLength(caret_.row);
    const qsizetype from = std::clamp<qsizetype>(caret_.column + event->replacementStart(), 0, length);
    anchor_ = {caret_.row, from};
    caret_ = {caret_.row, std::clamp<qsizetype>(from + event->replacementLength(), 0, length)};
  }
  if (!event->commitString().isEmpty() || (anchor_ != caret_ && (composing || event->replacementLength() > 0))) {
    ReplaceSelection(event->commitString(), TEditKind::Typing);
  }
  preedit_ = event->preeditString();
  preeditCaret_ = static_cast<int>(preedit_.size());
  preeditFormats_.clear();
  for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
    if (attribute.type == QInputMethodEvent::Cursor) {
      preeditCaret_ = std::clamp(attribute.start, 0, static_cast<int>(preedit_.size()));
    } else if (attribute.type == QInputMethodEvent::TextFormat) {
      const QTextCharFormat format = attribute.value.value<QTextFormat>().toCharFormat();
      if (format.isValid()) preeditFormats_.append({attribute.start, attribute.length, format});
    }
  }
  if (composing && preeditFormats_.isEmpty()) {
    // An input method that gives no format still shows its composition underlined.
    QTextCharFormat underlined;
    underlined.setUnderlineStyle(QTextCharFormat::SingleUnderline);
    preeditFormats_.append({0, static_cast<int>(preedit_.size()), underlined});
  }
  ComposeChanged();
} catch (...) {
  HandlerFailed();
}

void TMemoView::ComposeChanged() {
  layouts_.erase(caret_.row);
  UpdateScrollBar();
  EnsureCaretVisible();
  ShowCaret();
  updateMicroFocus();
}

QVariant TMemoView::inputMethodQuery(Qt::InputMethodQuery query) const {
  switch (query) {
    case Qt::ImEnabled: return isEnabled();
    case Qt::ImReadOnly: return false;
    case Qt::ImCursorRectangle: return CaretRect().toAlignedRect();
    case Qt::ImCursorPosition: return static_cast<int>(caret_.column);
    case Qt::ImAnchorPosition:
      return static_cast<int>(anchor_.row == caret_.row ? anchor_.column : caret_.column);
    case Qt::ImSurroundingText: return LayoutOf(caret_.row).text();
    case Qt::ImCurrentSelection:
      return anchor_.row == caret_.row ? SelectedText() : QString();
    default: return QAbstractScrollArea::inputMethodQuery(query);
  }
}

void TMemoView::mousePressEvent(QMouseEvent* event) try {
  if (layouts_.size() > kKeptLayouts) ForgetLayouts();
  // A click ends a composition where it was, as in Qt's text controls.
  if (!preedit_.isEmpty()) QGuiApplication::inputMethod()->commit();
  if (event->button() != Qt::LeftButton) return;
  const QPoint point = event->position().toPoint();
  const TMemoPosition at = HitTest(point);
  preferredX_ = -1;
  if (tripleClickTimer_.isActive() &&
      (point - tripleClickPoint_).manhattanLength() < QApplication::startDragDistance()) {
    // A third click selects the line with its line break.
    std::size_t first = at.row;
    while (first > 0 && lines_.IsJoined(first - 1)) --first;
    std::size_t last = at.row;
    while (lines_.IsJoined(last)) ++last;
    anchor_ = {first, 0};
    caret_ = last < LastRow() ? TMemoPosition{last + 1, 0} : lines_.End();
    tripleClickTimer_.stop();
    ShowCaret();
    OfferSelection();
    return;
  }
  // A press inside the selection may start a drag of it: the selection stays until the mouse
  // moves or the button is released, as in Qt's text controls.
  if (!(event->modifiers() & Qt::ShiftModifier) && anchor_ != caret_ && std::min(anchor_, caret_) <= at &&
      at <= std::max(anchor_, caret_)) {
    mightDrag_ = true;
    mousePoint_ = point;
    return;
  }
  caret_ = at;
  if (!(event->modifiers() & Qt::ShiftModifier)) anchor_ = at;
  selecting_ = true;
  mousePoint_ = point;
  ShowCaret();
} catch (...) {
  HandlerFailed();
}

void TMemoView::mouseMoveEvent(QMouseEvent* event) try {
  if (mightDrag_ && (event->buttons() & Qt::LeftButton)) {
    if ((event->position().toPoint() - mousePoint_).manhattanLength() > QApplication::startDragDistance()) {
      mightDrag_ = false;
      StartDrag();
    }
    return;
  }
  if (!selecting_ || !(event->buttons() & Qt::LeftButton)) return;
  mousePoint_ = event->position().toPoint();
  caret_ = HitTest(mousePoint_);
  if (viewport()->rect().contains(mousePoint_))
    autoScrollTimer_.stop();
  else if (!autoScrollTimer_.isActive())
    autoScrollTimer_.start(kAutoScrollMs, this);
  ShowCaret();
} catch (...) {
  HandlerFailed();
}

void TMemoView::mouseReleaseEvent(QMouseEvent* event) try {
  if (event->button() == Qt::LeftButton && mightDrag_) {
    // A click in the selection without a drag: the caret goes there.
    mightDrag_ = false;
    MoveTo(HitTest(event->position().toPoint()), false);
    return;
  }
  if (event->button() == Qt::LeftButton && selecting_) {
    selecting_ = false;
    autoScrollTimer_.stop();
    EnsureCaretVisible();
    OfferSelection();
  } else if (event->button() == Qt::MiddleButton && QApplication::clipboard()->supportsSelection()) {
    // The selection clipboard is pasted where the middle button is released.
    const QString text = QApplication::clipboard()->text(QClipboard::Selection);
    if (text.isEmpty()) return;
    anchor_ = caret_ = HitTest(event->position().toPoint());
    ReplaceSelection(text);
  }
} catch (...) {
  HandlerFailed();
}

void TMemoView::mouseDoubleClickEvent(QMouseEvent* event) try {
  if (event->button() != Qt::LeftButton) return;
  tripleClickPoint_ = event->position().toPoint();
  tripleClickTimer_.start(QApplication::doubleClickInterval(), this);
  SelectWordAt(HitTest(tripleClickPoint_));
} catch (...) {
  HandlerFailed();
}

void TMemoView::contextMenuEvent(QContextMenuEvent* event) try {
  const bool selection = anchor_ != caret_;
  const bool canPaste = QApplication::clipboard()->mimeData() && QApplication::clipboard()->mimeData()->hasText();
  QMenu menu(this);
  QAction* undo = menu.addAction(MenuText("&Undo", QKeySequence::Undo));
  undo->setEnabled(CanUndo());
  QAction* redo = menu.addAction(MenuText("&Redo", QKeySequence::Redo));
  redo->setEnabled(CanRedo());
  menu.addSeparator();
  QAction* cut = menu.addAction(MenuText("Cu&t", QKeySequence::Cut));
  cut->setEnabled(selection);
  QAction* copy = menu.addAction(MenuText("&Copy", QKeySequence::Copy));
  copy->setEnabled(selection);
  QAction* paste = menu.addAction(MenuText("&Paste", QKeySequence::Paste));
  paste->setEnabled(canPaste);
  QAction* remove = menu.addAction(MenuText("Delete"));
  remove->setEnabled(selection);
  menu.addSeparator();
  QAction* all = menu.addAction(MenuText("Select All", QKeySequence::SelectAll));
  all->setEnabled(!lines_.IsEmpty());

  QAction* chosen = menu.exec(event->globalPos());
  if (chosen == copy) {
    Copy();
  } else if (chosen == all) {
    SelectAll();
  } else if (chosen == undo) {
    Undo();
  } else if (chosen == redo) {
    Redo();
  } else if (chosen == cut) {
    Copy();
    ReplaceSelection(QString());
  } else if (chosen == remove) {
    ReplaceSelection(QString());
  } else if (chosen == paste) {
    ReplaceSelection(QApplication::clipboard()->text());
  }
} catch (...) {
  HandlerFailed();
}

void TMemoView::dragEnterEvent(QDragEnterEvent* event) try {
  if (event->mimeData()->hasText())
    event->acceptProposedAction();
  else
    event->ignore();
} catch (...) {
  HandlerFailed();
}

void TMemoView::dragMoveEvent(QDragMoveEvent* event) try {
  if (event->mimeData()->hasText())
    event->acceptProposedAction();
  else
    event->ignore();
} catch (...) {
  HandlerFailed();
}

void TMemoView::dropEvent(QDropEvent* event) try {
  const QString text = event->mimeData()->text();
  if (text.isEmpty()) return;
  const TMemoPosition at = HitTest(event->position().toPoint());
  // Our own drag's data: a drop of the selection inside the list.
  const bool ours = dragData_ != nullptr && event->mimeData() == dragData_;
  droppedHere_ = ours;
  if (ours && event->dropAction() == Qt::MoveAction && anchor_ != caret_) {
    event->accept();
    MoveSelectionTo(at);
    return;
  }
  event->acceptProposedAction();
  anchor_ = caret_ = at;
  ReplaceSelection(text);
} catch (...) {
  HandlerFailed();
}

// As Qt's text controls drag: the selection, as the clipboard would take it, moved by default
// and copied with Ctrl (the window system's choice); moved out of the list, it goes from here.
void TMemoView::StartDrag() {
  QDrag drag(viewport());
  auto* data = new TSelectionMimeData(lines_, anchor_, caret_);
  dragData_ = data;
  drag.setMimeData(data);
  droppedHere_ = false;
  const Qt::DropAction action =
      ExecDrag ? ExecDrag(drag) : drag.exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
  dragData_ = nullptr;
  if (action == Qt::MoveAction && !droppedHere_) ReplaceSelection(QString());
  droppedHere_ = false;
}

void TMemoView::MoveSelectionTo(TMemoPosition at) {
  const TMemoPosition start = std::min(anchor_, caret_);
  const TMemoPosition end = std::max(anchor_, caret_);
  if (start <= at && at <= end) {
    // Dropped on itself: nothing moves; the caret goes to its end.
    MoveTo(end, false);
    return;
  }
  // The moved text as the list holds it (breaks and bytes of no character kept), and where the
  // drop point is once the selection has gone: a count of units, which stays while the rows
  // around the selection are cut anew.
  const QString moved = DocumentText(lines_.Slice(start, end, "\r\n"), lines_.Encoding());
  const std::uint64_t from = lines_.UnitsBefore(start.row) + static_cast<std::uint64_t>(start.column);
  const std::uint64_t to = lines_.UnitsBefore(end.row) + static_cast<std::uint64_t>(end.column);
  std::uint64_t drop = lines_.UnitsBefore(at.row) + static_cast<std::uint64_t>(at.column);
  if (drop >= to) drop -= to - from;
  ReplaceSelection(QString());
  anchor_ = caret_ = Normal(lines_.PositionAt(drop));
  joinNext_ = true;
  ReplaceSelection(moved);
  joinNext_ = false;
}

void TMemoView::focusInEvent(QFocusEvent* event) try {
  QAbstractScrollArea::focusInEvent(event);
  ShowCaret();
} catch (...) {
  HandlerFailed();
}

void TMemoView::focusOutEvent(QFocusEvent* event) try {
  QAbstractScrollArea::focusOutEvent(event);
  blinkTimer_.stop();
  cursorOn_ = false;
  viewport()->update();
} catch (...) {
  HandlerFailed();
}

void TMemoView::timerEvent(QTimerEvent* event) try {
  if (event->timerId() == blinkTimer_.timerId()) {
    cursorOn_ = !cursorOn_;
    viewport()->update();
  } else if (event->timerId() == autoScrollTimer_.timerId()) {
    // The further the mouse is beyond the edge, the faster the view follows it.
    const int spacing = std::max(1, fontMetrics().lineSpacing());
    if (mousePoint_.y() < 0)
      ScrollLines(-(1 + -mousePoint_.y() / spacing));
    else if (mousePoint_.y() >= viewport()->height())
      ScrollLines(1 + (mousePoint_.y() - viewport()->height()) / spacing);
    caret_ = HitTest(mousePoint_);
    viewport()->update();
  } else if (event->timerId() == tripleClickTimer_.timerId()) {
    tripleClickTimer_.stop();
  } else {
    QAbstractScrollArea::timerEvent(event);
  }
} catch (...) {
  HandlerFailed();
}

}  // namespace tsc
