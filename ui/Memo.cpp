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

// In the editor's document a paragraph end is the CR LF line break. A CR or LF standing alone would
// end a paragraph too if inserted as it is, so each is stored as a noncharacter of its own.
// U+FDD0 and U+FDD1 are taken by QTextDocument as frame marks, hence the next two.
constexpr char16_t kBreak = 0x2029;   // QChar::ParagraphSeparator
constexpr char16_t kLoneCr = 0xFDD2;
constexpr char16_t kLoneLf = 0xFDD3;

bool IsReserved(char16_t c) { return c == kBreak || (c >= 0xFDD0 && c <= kLoneLf); }

// UTF-16 text with CR LF breaks → the document's raw text.
QString ToDocumentText(const QString& in) {
  QString out(in.size(), Qt::Uninitialized);
  const QChar* from = in.constData();
  const QChar* const end = from + in.size();
  QChar* to = out.data();
  for (; from != end; ++from) {
    const char16_t c = from->unicode();
    if (c == u'\r' && from + 1 != end && from[1] == u'\n') {
      *to++ = QChar(kBreak);
      ++from;
    } else if (c == u'\r') {
      *to++ = QChar(kLoneCr);
    } else if (c == u'\n') {
      *to++ = QChar(kLoneLf);
    } else if (IsReserved(c)) {
      *to++ = QChar(QChar::ReplacementCharacter);
    } else {
      *to++ = *from;
    }
  }
  out.truncate(to - out.constData());
  return out;
}

// UTF-8 text → the document's raw text. Bytes that are not UTF-8 are decoded first (to U+FFFD), so
// no break can come out of them; a byte-order mark at the start is dropped.
QString ToDocumentText(std::string_view text) {
  return ToDocumentText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

// The document's raw text → UTF-8 text with CR LF breaks. Works on the UTF-8 bytes: the three
// marks have three-byte forms that nothing else contains.
std::string FromDocumentText(const QString& raw) {
  const QByteArray utf8 = raw.toUtf8();
  const auto* from = reinterpret_cast<const unsigned char*>(utf8.constData());
  const auto* const end = from + utf8.size();
  std::string out;
  out.reserve(static_cast<std::size_t>(utf8.size()));
  while (from != end) {
    // U+2029 is E2 80 A9; U+FDD2 and U+FDD3 are EF B7 92 and EF B7 93.
    if (end - from >= 3 && from[0] == 0xE2 && from[1] == 0x80 && from[2] == 0xA9) {
      out += "\r\n";
      from += 3;
    } else if (end - from >= 3 && from[0] == 0xEF && from[1] == 0xB7 && (from[2] == 0x92 || from[2] == 0x93)) {
      out += from[2] == 0x92 ? '\r' : '\n';
      from += 3;
    } else {
      out += static_cast<char>(*from++);
    }
  }
  return out;
}

// The editor of the memo. Its copy puts plain text on the clipboard with LF between lines and the
// lone CR and LF given back, the same text the view's copy gives.
class TMemoEditor : public QPlainTextEdit {
 public:
  using QPlainTextEdit::QPlainTextEdit;

 protected:
  QMimeData* createMimeDataFromSelection() const override {
    QString text = textCursor().selectedText();
    for (QChar& c : text) {
      if (c == QChar(kBreak) || c == QChar(kLoneLf)) c = u'\n';
      else if (c == QChar(kLoneCr)) c = u'\r';
    }
    auto* data = new QMimeData;
    data->setText(text);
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
      text += MemoText(line);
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
    block += ToDocumentText(line);
    block += QChar(kBreak);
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
        AppendDocumentText(ToDocumentText(appended.Text()));
        return;
      }
      lines.AppendText(std::move(text));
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
  if (!document->isEmpty() && !endsInBreak) block += QChar(kBreak);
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
  return FromDocumentText(editor_->document()->toRawText());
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
  if (text.size() > kEditorTextBytes) {
    text = MemoText(std::move(text));
    if (LinesAreAtMost(text, kViewRowBytes)) {
      TMemoLines lines;
      lines.AppendText(std::move(text));
      view_->SetLines(std::move(lines));
      editor_->clear();
      Show(view_);
      return;
    }
  }
  view_->SetLines({});
  editor_->setPlainText(ToDocumentText(text));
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
    end.insertText(ToDocumentText(DecodeUtf8(lines.Slice({first, 0}, {last, 0}, "\r\n"))));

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
