#include "ui/memo/Memo.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <memory>

#include "ui/memo/MemoLines.h"
#include "ui/memo/MemoView.h"
#include "ui/UserDialogs.h"

namespace tsc {
namespace {

// A text opened or set of at most this size goes into the editor: there it costs no more than a
// few milliseconds.
constexpr std::size_t kEditorTextBytes = std::size_t{64} << 10;
// The view scrolls by whole rows, so it holds only text whose rows all fit the box once wrapped
// (at most about ten lines of its width); text with a longer row goes into the editor, which
// scrolls by wrapped lines.
constexpr std::size_t kViewRowBytes = 256;
// The one rule for which of the two holds a text: the view, when every row fits the box.
bool FitsTheView(std::string_view text) { return LinesAreAtMost(text, kViewRowBytes); }
// Moving a list into the editor: rows per insertion, each one progress report.
constexpr std::size_t kRowsPerInsertion = 16384;

// A row of the text is a paragraph of the editor's document, except that a row longer than this
// is held as several paragraphs, each after the first marked as the row's continuation: Qt lays
// out a paragraph as a whole, at a cost that grows with the square of a word's length, and lays
// out only the paragraphs on screen. The continuation starts a new line on screen; it is no line
// break of the text.
// The mark is a property of the paragraph's format, which undo and redo restore with it.
constexpr qsizetype kParagraphUnits = 2048;
constexpr int kContinuation = QTextFormat::UserProperty + 1;

bool IsContinuation(const QTextBlock& block) { return block.blockFormat().boolProperty(kContinuation); }

void MarkContinuation(const QTextBlock& block, bool continuation) {
  if (IsContinuation(block) == continuation) return;
  QTextCursor cursor(block);
  QTextBlockFormat format = cursor.blockFormat();
  if (continuation) format.setProperty(kContinuation, true);
  else format.clearProperty(kContinuation);
  cursor.setBlockFormat(format);
}

// Inserts document text at the cursor, cutting rows longer than kParagraphUnits into marked
// paragraphs.
void InsertRows(QTextCursor& cursor, const QString& document) {
  const qsizetype n = document.size();
  bool longRow = false;
  for (qsizetype i = 0, rowStart = 0; i < n && !longRow; ++i) {
    if (document.at(i) == QChar::ParagraphSeparator) rowStart = i + 1;
    longRow = i - rowStart >= kParagraphUnits;
  }
  const int firstBlock = cursor.blockNumber();
  // New paragraphs take the format of the one the text goes into, the mark included.
  const bool inherited = IsContinuation(cursor.block());
  if (!longRow) {
    cursor.insertText(document);
    for (QTextBlock block = cursor.document()->findBlockByNumber(firstBlock + 1);
         inherited && block.isValid() && block.blockNumber() <= cursor.blockNumber(); block = block.next()) {
      MarkContinuation(block, false);
    }
    return;
  }
  QString cut;
  cut.reserve(n + n / kParagraphUnits + 1);
  std::vector<int> continuations;
  int block = 0;
  for (qsizetype rowStart = 0; rowStart <= n;) {
    qsizetype rowEnd = document.indexOf(QChar::ParagraphSeparator, rowStart);
    if (rowEnd < 0) rowEnd = n;
    for (qsizetype at = rowStart; at < rowEnd || at == rowStart;) {
      qsizetype end = std::min(rowEnd, at + kParagraphUnits);
      // A paragraph never ends between the two halves of a surrogate pair.
      if (end < rowEnd && document.at(end).isLowSurrogate()) ++end;
      if (at != rowStart) {
        cut += QChar::ParagraphSeparator;
        continuations.push_back(++block);
      }
      cut += QStringView(document).mid(at, end - at);
      if (end == rowEnd) break;
      at = end;
    }
    if (rowEnd == n) break;
    cut += QChar::ParagraphSeparator;
    ++block;
    rowStart = rowEnd + 1;
  }
  cursor.insertText(cut);
  QTextDocument* text = cursor.document();
  if (inherited) {
    for (int number = 1; number <= block; ++number) MarkContinuation(text->findBlockByNumber(firstBlock + number), false);
  }
  for (const int number : continuations) MarkContinuation(text->findBlockByNumber(firstBlock + number), true);
}

// The document text from `from` to `to` with the continuation marks taken out: U+2029 only where
// the text has a line break.
QString RowsBetween(const QTextDocument* document, int from, int to) {
  QString out;
  for (QTextBlock block = document->findBlock(from); block.isValid() && block.position() <= to; block = block.next()) {
    if (block.position() > from && !IsContinuation(block)) out += QChar::ParagraphSeparator;
    const int start = std::max(from - block.position(), 0);
    const int end = std::min(to - block.position(), block.length() - 1);
    if (end > start) out += block.text().mid(start, end - start);
  }
  return out;
}

// The editor of the memo. Its copy puts plain text on the clipboard with LF between lines and the
// lone CR and LF given back, the same text the view's copy gives; its paste cuts a long row as
// InsertRows does.
class TMemoEditor : public QPlainTextEdit {
 public:
  using QPlainTextEdit::QPlainTextEdit;

 protected:
  QMimeData* createMimeDataFromSelection() const override {
    const QTextCursor cursor = textCursor();
    auto* data = new QMimeData;
    data->setText(ClipboardText(RowsBetween(document(), cursor.selectionStart(), cursor.selectionEnd())));
    return data;
  }
  // Backspace at the start of a row's continuation, and Delete at the end of a piece that one
  // follows, take the character beyond the mark with it: the mark is no character of the text.
  void keyPressEvent(QKeyEvent* event) override {
    QTextCursor cursor = textCursor();
    const bool back = event->matches(QKeySequence::Backspace) ||
                      (event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier));
    const QTextBlock block = cursor.block();
    if (!cursor.hasSelection() && back && cursor.positionInBlock() == 0 && IsContinuation(block)) {
      cursor.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor, 2);
    } else if (!cursor.hasSelection() && event->matches(QKeySequence::Delete) &&
               cursor.positionInBlock() == block.length() - 1 && IsContinuation(block.next())) {
      cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor, 2);
    } else if (!cursor.hasSelection() && event->matches(QKeySequence::MoveToPreviousChar) &&
               cursor.positionInBlock() == 0 && IsContinuation(block)) {
      // Left and Right pass over the mark as over no character.
      cursor.movePosition(QTextCursor::PreviousCharacter, QTextCursor::MoveAnchor, 2);
      setTextCursor(cursor);
      return;
    } else if (!cursor.hasSelection() && event->matches(QKeySequence::MoveToNextChar) &&
               cursor.positionInBlock() == block.length() - 1 && IsContinuation(block.next())) {
      cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::MoveAnchor, 2);
      setTextCursor(cursor);
      return;
    } else if (event->matches(QKeySequence::InsertParagraphSeparator)) {
      // A line break starts a row of its own, never a continuation.
      QTextBlockFormat format = cursor.blockFormat();
      format.clearProperty(kContinuation);
      cursor.beginEditBlock();
      cursor.removeSelectedText();
      cursor.insertBlock(format);
      cursor.endEditBlock();
      setTextCursor(cursor);
      ensureCursorVisible();
      return;
    } else {
      QPlainTextEdit::keyPressEvent(event);
      return;
    }
    cursor.removeSelectedText();
    setTextCursor(cursor);
    ensureCursorVisible();
  }
  void insertFromMimeData(const QMimeData* source) override {
    if (source == nullptr || !source->hasText()) return;
    QString text = source->text();
    text.replace(QStringLiteral("\r\n"), QString(QChar::ParagraphSeparator));
    for (QChar& c : text) {
      if (c == u'\r' || c == u'\n') c = QChar::ParagraphSeparator;
    }
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    InsertRows(cursor, text);
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
  }
};

}  // namespace

TMemo::TMemo(QWidget* parent) : QWidget(parent), editor_(new TMemoEditor(this)), view_(new TMemoView(this)) {
  editor_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  editor_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  editor_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // Like an edit control: break at a space, and inside a word only when it alone is too wide.
  editor_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  editor_->setTabChangesFocus(true);
  editor_->setFocusPolicy(Qt::StrongFocus);
  view_->SetTextLayout(editor_->document()->defaultTextOption(), editor_->document()->documentMargin());
  view_->BecomeEditable = [this]() -> QPlainTextEdit* { return MakeEditable() ? editor_ : nullptr; };
  view_->hide();
  // Only the editor or the view is a tab stop. No focus proxy: Qt 6.4 would then treat the memo
  // itself as a tab stop at its own place in the focus chain, apart from where the editor was put.
  setFocusPolicy(Qt::NoFocus);
}

QWidget* TMemo::FocusWidget() const {
  if (viewing_) return view_;
  return editor_;
}

void TMemo::focusInEvent(QFocusEvent* event) { FocusWidget()->setFocus(event->reason()); }

void TMemo::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  editor_->setGeometry(rect());
  view_->setGeometry(rect());
}

void TMemo::Show(QWidget* shown) {
  QWidget* hidden = shown == view_ ? static_cast<QWidget*>(editor_) : view_;
  viewing_ = shown == view_;
  if (hidden->isHidden()) return;
  // The focus, or the place it returns to when the window is activated again.
  const bool hadFocus = hidden == window()->focusWidget();
  // The shown one goes right after the hidden one in the focus chain; tabbing passes over hidden
  // widgets, so the memo keeps its place in the keyboard order.
  QWidget::setTabOrder(hidden, shown);
  shown->show();
  if (hadFocus) shown->setFocus(Qt::OtherFocusReason);
  hidden->hide();
}

void TMemo::Clear() {
  encoding_ = TTextEncoding::Utf8;
  view_->SetLines({});
  editor_->clear();
  Show(editor_);
}

void TMemo::AppendLine(std::string_view line) { AppendLines({std::string(line)}); }

void TMemo::AppendLines(const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  if (viewing_) {
    std::string text;
    for (const std::string& line : lines) {
      text += line;
      text += "\r\n";
    }
    if (FitsTheView(text)) {
      view_->AppendText(std::move(text));
      return;
    }
    MoveToEditor(false);
  }
  std::size_t bytes = 0;
  for (const std::string& line : lines) bytes += line.size() + 1;
  QString block;
  block.reserve(static_cast<qsizetype>(bytes));
  for (const std::string& line : lines) {
    block += DocumentText(line, encoding_);
    block += QChar(QChar::ParagraphSeparator);
  }
  AppendDocumentText(block);
}

void TMemo::AppendResultLines(const std::vector<TCurvePoint>& points, char separator) {
  if (points.empty()) return;
  if (!viewing_) {
    TMemoLines lines;
    if (!editor_->document()->isEmpty()) {
      std::string text = Text();
      if (!FitsTheView(text)) {
        // Text with long rows stays in the editor, and the lines go after it there.
        TMemoLines appended;
        appended.AppendPoints(points, separator);
        AppendDocumentText(DocumentText(appended.Text(), encoding_));
        return;
      }
      lines.AppendText(std::move(text));
      lines.SetEncoding(encoding_);
    }
    HoldInView(std::move(lines));
  }
  view_->AppendPoints(points, separator);
}

void TMemo::HoldInView(TMemoLines lines) {
  view_->SetLines(std::move(lines));
  editor_->clear();
  Show(view_);
}

void TMemo::AppendDocumentText(const QString& lines) {
  QTextDocument* document = editor_->document();
  const bool endsInBreak = document->blockCount() > 1 && document->lastBlock().length() == 1;
  QString block;
  if (!document->isEmpty() && !endsInBreak) block += QChar(QChar::ParagraphSeparator);
  block += lines;

  // Appends made by the program are not undoable; this also keeps the undo stack from holding a
  // second copy of a long list.
  document->setUndoRedoEnabled(false);
  QTextCursor cursor(document);
  cursor.movePosition(QTextCursor::End);
  InsertRows(cursor, block);
  document->setUndoRedoEnabled(true);
  // The caret follows the new text and the view scrolls to it.
  editor_->setTextCursor(cursor);
}

std::string TMemo::Text() const {
  if (viewing_) return view_->Lines().Text();
  const QTextDocument* document = editor_->document();
  return ListBytes(RowsBetween(document, 0, document->characterCount() - 1), encoding_);
}

void TMemo::WriteText(const std::function<void(std::string_view)>& sink) const {
  if (viewing_) {
    view_->Lines().Write([&sink](std::string_view piece) {
      sink(piece);
      return true;
    });
    return;
  }
  const std::string text = Text();
  if (!text.empty()) sink(text);
}

bool TMemo::HasText(std::string_view text) const {
  if (!viewing_) return Text() == text;
  std::size_t matched = 0;
  const bool same = view_->Lines().Write([&](std::string_view piece) {
    if (text.substr(matched, piece.size()) != piece) return false;
    matched += piece.size();
    return true;
  });
  return same && matched == text.size();
}

void TMemo::SetText(std::string text) {
  encoding_ = DetectEncoding(text);
  if (text.size() > kEditorTextBytes && FitsTheView(text)) {
    TMemoLines lines;
    lines.AppendText(std::move(text));
    lines.SetEncoding(encoding_);
    HoldInView(std::move(lines));
    return;
  }
  view_->SetLines({});
  editor_->clear();
  QTextDocument* document = editor_->document();
  document->setUndoRedoEnabled(false);
  QTextCursor cursor(document);
  InsertRows(cursor, DocumentText(text, encoding_));
  document->setUndoRedoEnabled(true);
  editor_->moveCursor(QTextCursor::Start);
  Show(editor_);
}

std::size_t TMemo::LineCount() const {
  if (viewing_) return view_->Lines().LineCount();
  const QTextDocument* document = editor_->document();
  auto blocks = static_cast<std::size_t>(document->blockCount());
  for (QTextBlock block = document->firstBlock(); block.isValid(); block = block.next()) {
    if (IsContinuation(block)) --blocks;
  }
  // A final empty paragraph is what follows the last CR LF: no line of its own.
  return document->lastBlock().length() == 1 && !IsContinuation(document->lastBlock()) ? blocks - 1 : blocks;
}

bool TMemo::MakeEditable() { return MoveToEditor(true); }

bool TMemo::MoveToEditor(bool cancellable) {
  if (!viewing_) return true;
  if (converting_) return false;
  const QScopedValueRollback busy(converting_, true);
  const TMemoLines& lines = view_->Lines();
  const std::size_t rows = lines.RowCount();
  QTextDocument* document = editor_->document();
  editor_->clear();
  document->setUndoRedoEnabled(false);

  std::unique_ptr<TProgress> progress;
  if (dialogs_) {
    progress = dialogs_->StartProgress(this, QStringLiteral("編集できるように準備しています…"),
                                       static_cast<qint64>(rows),
                                       cancellable ? TProgressCancel::Allowed : TProgressCancel::NotAllowed);
  }
  QTextCursor end(document);
  for (std::size_t first = 0; first < rows; first += kRowsPerInsertion) {
    const std::size_t last = std::min(rows, first + kRowsPerInsertion);
    // The rows with their CR LF breaks, which become paragraph ends.
    end.movePosition(QTextCursor::End);
    InsertRows(end, DocumentText(lines.Slice({first, 0}, {last, 0}, "\r\n"), lines.Encoding()));
    if (last == rows || !progress || progress->Report(static_cast<qint64>(last))) continue;
    editor_->clear();
    document->setUndoRedoEnabled(true);
    return false;
  }
  document->setUndoRedoEnabled(true);
  encoding_ = lines.Encoding();

  const auto positionOf = [document](TMemoPosition at) {
    const QTextBlock block = document->findBlockByNumber(static_cast<int>(at.row));
    return block.position() + static_cast<int>(std::clamp<qsizetype>(at.column, 0, block.length() - 1));
  };
  QTextCursor cursor(document);
  cursor.setPosition(positionOf(view_->Anchor()));
  cursor.setPosition(positionOf(view_->Caret()), QTextCursor::KeepAnchor);
  editor_->setTextCursor(cursor);
  const int firstRow = static_cast<int>(view_->FirstVisibleRow());
  Show(editor_);
  editor_->verticalScrollBar()->setValue(firstRow);
  view_->SetLines({});
  return true;
}

}  // namespace tsc
