#include "ui/Memo.h"

#include <QElapsedTimer>
#include <QFocusEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <memory>

#include "ui/MemoLines.h"
#include "ui/MemoView.h"

namespace tsc {
namespace {

// A text opened or set of at most this size goes into the editor: there it costs no more than a
// few milliseconds.
constexpr std::size_t kEditorTextBytes = std::size_t{64} << 10;
// The view scrolls by whole rows, so it holds only text whose rows all fit the box once wrapped
// (at most about ten lines of its width); text with a longer row goes into the editor, which
// scrolls by wrapped lines.
constexpr std::size_t kViewRowBytes = 256;
// Moving a list into the editor: rows per insertion, and when the progress box comes up.
constexpr std::size_t kRowsPerInsertion = 16384;
constexpr qint64 kProgressAfterMs = 500;
constexpr qint64 kProgressEveryMs = 100;

// The editor of the memo. Its copy puts plain text on the clipboard with LF between lines and the
// lone CR and LF given back, the same text the view's copy gives.
class TMemoEditor : public QPlainTextEdit {
 public:
  using QPlainTextEdit::QPlainTextEdit;

 protected:
  QMimeData* createMimeDataFromSelection() const override {
    auto* data = new QMimeData;
    data->setText(ClipboardText(textCursor().selectedText()));
    return data;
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
    if (LinesAreAtMost(text, kViewRowBytes)) {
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
      if (!LinesAreAtMost(text, kViewRowBytes)) {
        // Text with long rows stays in the editor, and the lines go after it there.
        TMemoLines appended;
        appended.AppendPoints(points, separator);
        AppendDocumentText(DocumentText(appended.Text(), encoding_));
        return;
      }
      lines.AppendText(std::move(text));
      lines.SetEncoding(encoding_);
    }
    view_->SetLines(std::move(lines));
    editor_->clear();
    Show(view_);
  }
  view_->AppendPoints(points, separator);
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
  cursor.insertText(block);
  document->setUndoRedoEnabled(true);
  // The caret follows the new text and the view scrolls to it.
  editor_->setTextCursor(cursor);
}

std::string TMemo::Text() const {
  if (viewing_) return view_->Lines().Text();
  return ListBytes(editor_->document()->toRawText(), encoding_);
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
  if (text.size() > kEditorTextBytes) {
    if (LinesAreAtMost(text, kViewRowBytes)) {
      TMemoLines lines;
      lines.AppendText(std::move(text));
      lines.SetEncoding(encoding_);
      view_->SetLines(std::move(lines));
      editor_->clear();
      Show(view_);
      return;
    }
  }
  view_->SetLines({});
  editor_->setPlainText(DocumentText(text, encoding_));
  Show(editor_);
}

std::size_t TMemo::LineCount() const {
  if (viewing_) return view_->Lines().LineCount();
  const QTextDocument* document = editor_->document();
  const auto blocks = static_cast<std::size_t>(document->blockCount());
  // A final empty paragraph is what follows the last CR LF: no line of its own.
  return document->lastBlock().length() == 1 ? blocks - 1 : blocks;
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

  QElapsedTimer clock;
  clock.start();
  qint64 lastUpdate = 0;
  std::unique_ptr<QProgressDialog> progress;
  QTextCursor end(document);
  for (std::size_t first = 0; first < rows; first += kRowsPerInsertion) {
    const std::size_t last = std::min(rows, first + kRowsPerInsertion);
    // The rows with their CR LF breaks, which become paragraph ends.
    end.movePosition(QTextCursor::End);
    end.insertText(DocumentText(lines.Slice({first, 0}, {last, 0}, "\r\n"), lines.Encoding()));

    const qint64 now = clock.elapsed();
    if (last == rows || now < kProgressAfterMs || now - lastUpdate < kProgressEveryMs) continue;
    lastUpdate = now;
    if (!progress) {
      progress = std::make_unique<QProgressDialog>(QStringLiteral("編集できるように準備しています…"),
                                                   QStringLiteral("キャンセル"), 0, 1000, this);
      progress->setWindowTitle(QStringLiteral("測定結果"));
      progress->setWindowModality(Qt::ApplicationModal);
      progress->setMinimumDuration(0);
      progress->setAutoClose(false);
      progress->setAutoReset(false);
      if (!cancellable) progress->setCancelButton(nullptr);
      progress->show();
    }
    // Modal: setValue also lets the box paint and take its cancel click.
    progress->setValue(static_cast<int>(static_cast<double>(last) / static_cast<double>(rows) * 1000));
    if (progress->wasCanceled()) {
      editor_->clear();
      document->setUndoRedoEnabled(true);
      return false;
    }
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
