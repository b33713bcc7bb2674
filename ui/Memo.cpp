#include "ui/Memo.h"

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

// UTF-8 text with CR LF breaks → the document's raw text.
QString ToDocumentText(std::string_view text) {
  const QString in = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  QString out;
  out.reserve(in.size());
  for (qsizetype i = 0; i < in.size(); ++i) {
    const char16_t c = in[i].unicode();
    if (c == u'\r' && i + 1 < in.size() && in[i + 1] == u'\n') {
      out += QChar(kBreak);
      ++i;
    } else if (c == u'\r') {
      out += QChar(kLoneCr);
    } else if (c == u'\n') {
      out += QChar(kLoneLf);
    } else if (IsReserved(c)) {
      out += QChar(QChar::ReplacementCharacter);
    } else {
      out += QChar(c);
    }
  }
  return out;
}

// The document's raw text → UTF-8 text with CR LF breaks.
std::string FromDocumentText(const QString& raw) {
  QString out;
  out.reserve(raw.size() + raw.count(QChar(kBreak)));
  for (const QChar ch : raw) {
    switch (ch.unicode()) {
      case kBreak: out += u"\r\n"; break;
      case kLoneCr: out += u'\r'; break;
      case kLoneLf: out += u'\n'; break;
      default: out += ch; break;
    }
  }
  const QByteArray utf8 = out.toUtf8();
  return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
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
