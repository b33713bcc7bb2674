// What a screen reader gets from the result list, against what it gets from Qt's plain text
// editor holding the same text with the same caret: the same counts, offsets, pieces of text and
// boundaries; and edits through the interface that go the list's own way (Undo, encoding).
#include <QAccessible>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/ui/MemoPair.h"
#include "ui/Controls.h"
#include "ui/memo/Memo.h"

namespace tsc {
namespace {

struct TAccessiblePair : TMemoEditorPair {
  using TMemoEditorPair::TMemoEditorPair;

  QAccessibleTextInterface* Memo() const { return QAccessible::queryAccessibleInterface(memo.get())->textInterface(); }
  QAccessibleTextInterface* Editor() const {
    return QAccessible::queryAccessibleInterface(editor.get())->textInterface();
  }
  // The same selection in both, from anchor to caret offsets (set in the editor, read back in
  // the list through its own interface).
  void Select(int anchor, int caret) {
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(anchor);
    cursor.setPosition(caret, QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
    Memo()->setSelection(0, anchor, caret);
  }
};

const char* BoundaryName(QAccessible::TextBoundaryType type) {
  switch (type) {
    case QAccessible::CharBoundary: return "character";
    case QAccessible::WordBoundary: return "word";
    case QAccessible::SentenceBoundary: return "sentence";
    case QAccessible::ParagraphBoundary: return "paragraph";
    case QAccessible::LineBoundary: return "screen line";
    case QAccessible::NoBoundary: return "no boundary";
  }
  return "?";
}

// Short texts in several scripts, a line that wraps in the box, an empty line and an empty text,
// and lines longer than a row, whose words and sentences go on over the rows' joints. (Screen
// lines are left out there: each row of such a line starts a screen line of its own.)
const QString kLongProse = [] {
  QString text;
  for (int i = 0; text.size() < 900; ++i) {
    text += QStringLiteral("Sentence %1 tells how the trap empties, how the current rises and falls, and why. ").arg(i);
  }
  return text;
}();
const struct {
  const char* name;
  QString text;
  bool screenLines = true;
} kTexts[] = {
    {"empty", QString()},
    {"lines in several scripts",
     QStringLiteral("abc def. Next one\nこんにちは 世界。次\n\nשלום עולם abc\ne\u0301te\u0301 🇯🇵 👩\u200D👧 x\nlast")},
    {"a line that wraps in the box",
     QStringLiteral("The trap empties as the sample warms; the current peaks where release is fastest. Then it "
                    "falls.\nnext")},
    {"a text ending in a line break", QStringLiteral("one two\n")},
    {"lines longer than a row", kLongProse + QStringLiteral("\n") + QString(600, u'x') + QStringLiteral(" end.\nlast"), false},
};

TEST(MemoAccessible, AnswersAsQtsEditorDoesForTheSameTextAndCaret) {
  for (const auto& c : kTexts) {
    SCOPED_TRACE(c.name);
    TAccessiblePair pair(c.text);
    ASSERT_NE(pair.Memo(), nullptr);
    EXPECT_NE(QAccessible::queryAccessibleInterface(pair.memo.get())->editableTextInterface(), nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(pair.memo.get())->role(), QAccessible::EditableText);
    const int count = pair.Editor()->characterCount();
    ASSERT_EQ(pair.Memo()->characterCount(), count);
    EXPECT_EQ(pair.Memo()->text(0, count), pair.Editor()->text(0, count));
    for (int offset = 0; offset <= count; ++offset) {
      SCOPED_TRACE("offset " + std::to_string(offset));
      // A selection from here to the end, and the caret here.
      pair.Select(count, offset);
      EXPECT_EQ(pair.Memo()->cursorPosition(), pair.Editor()->cursorPosition());
      EXPECT_EQ(pair.Memo()->selectionCount(), pair.Editor()->selectionCount());
      int memoStart = -1, memoEnd = -1, editorStart = -1, editorEnd = -1;
      pair.Memo()->selection(0, &memoStart, &memoEnd);
      pair.Editor()->selection(0, &editorStart, &editorEnd);
      EXPECT_EQ(std::pair(memoStart, memoEnd), std::pair(editorStart, editorEnd));
      EXPECT_EQ(pair.Memo()->text(offset, std::min(count, offset + 3)), pair.Editor()->text(offset, std::min(count, offset + 3)));
      for (const QAccessible::TextBoundaryType type :
           {QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::SentenceBoundary,
            QAccessible::ParagraphBoundary, QAccessible::LineBoundary, QAccessible::NoBoundary}) {
        if (type == QAccessible::LineBoundary && !c.screenLines) continue;
        SCOPED_TRACE(BoundaryName(type));
        const auto compare = [&](const char* what, auto ask) {
          int ms = -1, me = -1, es = -1, ee = -1;
          const QString memoText = ask(pair.Memo(), &ms, &me);
          const QString editorText = ask(pair.Editor(), &es, &ee);
          EXPECT_EQ(memoText, editorText) << what;
          EXPECT_EQ(std::pair(ms, me), std::pair(es, ee)) << what;
        };
        compare("at", [&](QAccessibleTextInterface* i, int* s, int* e) { return i->textAtOffset(offset, type, s, e); });
        compare("before", [&](QAccessibleTextInterface* i, int* s, int* e) { return i->textBeforeOffset(offset, type, s, e); });
        compare("after", [&](QAccessibleTextInterface* i, int* s, int* e) { return i->textAfterOffset(offset, type, s, e); });
      }
    }
  }
}

// Edits through the interface change the text as in Qt's editor, and Undo takes each back. (An
// offset inside an emoji is left out: Qt's editor can then cut it in half, and the list, which
// holds its text as bytes, keeps characters whole.)
TEST(MemoAccessible, EditsGoThroughTheListsEditPath) {
  const QString text = QStringLiteral("abc def\nこんにちは\nlast");
  TAccessiblePair pair(text);
  const struct {
    const char* name;
    std::function<void(QAccessibleEditableTextInterface*)> edit;
  } edits[] = {
      {"insert in the first line", [](QAccessibleEditableTextInterface* i) { i->insertText(3, QStringLiteral("X😀")); }},
      {"delete over a line break", [](QAccessibleEditableTextInterface* i) { i->deleteText(6, 11); }},
      {"replace with two lines", [](QAccessibleEditableTextInterface* i) { i->replaceText(1, 4, QStringLiteral("1\n2")); }},
      {"insert at the end", [](QAccessibleEditableTextInterface* i) { i->insertText(16, QStringLiteral("!")); }},
  };
  for (const auto& e : edits) {
    SCOPED_TRACE(e.name);
    const QString before = pair.Memo()->text(0, pair.Memo()->characterCount());
    e.edit(QAccessible::queryAccessibleInterface(pair.memo.get())->editableTextInterface());
    e.edit(QAccessible::queryAccessibleInterface(pair.editor.get())->editableTextInterface());
    EXPECT_EQ(pair.Memo()->text(0, pair.Memo()->characterCount()), pair.editor->toPlainText());
    pair.memo->Undo();
    EXPECT_EQ(pair.Memo()->text(0, pair.Memo()->characterCount()), before);
    pair.memo->Redo();
  }
}

// A character the list's encoding lacks is refused, as when typed: nothing changes, the user is
// told, and the selection stays.
TEST(MemoAccessible, AnInsertTheEncodingCannotHoldChangesNothing) {
  auto memo = std::make_unique<TMemo>();
  memo->SetText("\x89\xb7\x93\x78\r\nabc");  // 温度 in Shift-JIS
  QSignalSpy refused(memo.get(), &TMemoView::InputRefused);
  memo->SetSelection({1, 1}, {1, 2});
  QAccessible::queryAccessibleInterface(memo.get())->editableTextInterface()->insertText(0, QStringLiteral("😀"));
  EXPECT_EQ(memo->Text(), "\x89\xb7\x93\x78\r\nabc");
  EXPECT_EQ(refused.count(), 1);
  EXPECT_EQ(memo->Anchor(), (TMemoPosition{1, 1}));
  EXPECT_EQ(memo->Caret(), (TMemoPosition{1, 2}));
  EXPECT_FALSE(memo->CanUndo());
}

// Offsets in a list of calculated lines, a long line held in rows and more calculated lines,
// enough for several threads to count them, checked against the text itself: the line starts,
// the caret at the end, and back from offsets to places.
TEST(MemoAccessible, OffsetsCountTheWholeTextsUnits) {
  std::vector<TCurvePoint> points;
  for (int i = 0; i < 300; ++i) points.push_back({100.0 + i * 0.37, 1e-12 * (i + 1)});
  std::vector<TCurvePoint> more;
  for (int i = 0; i < 200000; ++i) more.push_back({-50 + i * 0.05, i % 7 == 0 ? 0.0 : 2.5e-7 / (i + 3)});
  TMemo memo;
  memo.AppendResultLines(points, '.');
  memo.AppendLine(std::string(700, 'x') + " caf\xc3\xa9 \xf0\x9f\x98\x80");
  memo.AppendResultLines(more, ',');
  const QString whole = QString::fromUtf8(memo.Text()).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(&memo)->textInterface();
  ASSERT_EQ(text->characterCount(), whole.size());
  EXPECT_EQ(text->cursorPosition(), whole.size());
  for (int offset = 0; offset <= whole.size(); offset += offset < 20000 ? 97 : 9973) {
    SCOPED_TRACE(offset);
    EXPECT_EQ(text->text(offset, std::min<int>(whole.size(), offset + 40)), whole.mid(offset, 40));
    text->setCursorPosition(offset);
    EXPECT_EQ(text->cursorPosition(), offset);
    int start = 0, end = 0;
    const QString line = text->textAtOffset(offset, QAccessible::ParagraphBoundary, &start, &end);
    const int lineStart = offset == 0 ? 0 : static_cast<int>(whole.lastIndexOf(u'\n', offset - 1)) + 1;
    EXPECT_EQ(start, lineStart);
    EXPECT_EQ(line, whole.mid(lineStart, end - lineStart));
  }
}

}  // namespace
}  // namespace tsc
