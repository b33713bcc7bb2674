#include "ui/Memo.h"

#include "calc/ResultText.h"

#include <QFocusEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

namespace tsc {
namespace {

// In the editor's document a paragraph end is the CR LF line break. A CR or LF standing alone would
// end a paragraph too if inserted as it is, so each is stored as a noncharacter of its own.
// U+FDD0 and U+FDD1 are taken by QTextDocument as frame marks, hence the next two.
constexpr char16_t kBreak = 0x2029;   // QChar::ParagraphSeparator
constexpr char16_t kLoneCr = 0xFDD2;
constexpr char16_t kLoneLf = 0xFDD3;

bool IsReserved(char16_t c) { return c == kBreak || (c >= 0xFDD0 && c <= kLoneLf); }

// UTF-8 text with CR LF breaks → the document's raw text. Bytes that are not UTF-8 are decoded
// first (to U+FFFD), so no break can come out of them.
QString ToDocumentText(std::string_view text) {
  const QString in = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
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

}  // namespace

TMemo::TMemo(QWidget* parent) : QWidget(parent), editor_(new QPlainTextEdit(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(editor_);

  editor_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  editor_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  editor_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // Like an edit control: break at a space, and inside a word only when it alone is too wide.
  editor_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  editor_->setTabChangesFocus(true);
  editor_->setFocusPolicy(Qt::StrongFocus);
  // Only the editor is a tab stop. No focus proxy: Qt 6.4 would then treat the memo itself as a
  // tab stop at its own place in the focus chain, apart from where the editor was put.
  setFocusPolicy(Qt::NoFocus);
}

void TMemo::focusInEvent(QFocusEvent* event) { editor_->setFocus(event->reason()); }

void TMemo::Clear() { editor_->clear(); }

void TMemo::AppendLine(std::string_view line) {
  QString block = ToDocumentText(line);
  block += QChar(kBreak);
  AppendDocumentText(block);
}

void TMemo::AppendLines(const std::vector<std::string>& lines) {
  if (lines.empty()) return;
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
  // Result lines are ASCII: one Latin-1 pass into the document's own text form.
  std::string block;
  block.resize(points.size() * (kMaxResultLineLength + 1));
  std::size_t used = 0;
  for (const TCurvePoint& point : points) {
    used += WriteResultLine(point, separator, block.data() + used);
    block[used++] = '\n';
  }
  QString text = QString::fromLatin1(block.data(), static_cast<qsizetype>(used));
  text.replace(QLatin1Char('\n'), QChar(kBreak));
  AppendDocumentText(text);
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

std::string TMemo::Text() const { return FromDocumentText(editor_->document()->toRawText()); }

void TMemo::SetText(std::string_view text) { editor_->setPlainText(ToDocumentText(text)); }

std::size_t TMemo::LineCount() const {
  const QTextDocument* document = editor_->document();
  const auto blocks = static_cast<std::size_t>(document->blockCount());
  // A final empty paragraph is what follows the last CR LF: no line of its own.
  return document->lastBlock().length() == 1 ? blocks - 1 : blocks;
}

}  // namespace tsc
