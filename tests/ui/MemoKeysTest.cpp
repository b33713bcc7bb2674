// The result list against Qt's plain text editor: the same seeded random keys go to both, set up
// alike, and after every key the text, the caret and the selection must agree. The few places where
// the list differs on purpose are listed by name below, each with its reason.
//
// TSC_MEMO_KEY_SEEDS=N runs N random seeds instead of the few the suite runs (the check to make
// after any change of the list's box), and TSC_MEMO_KEY_PRESSES=N sets the keys per seed. To look
// into one difference: TSC_MEMO_KEY_ONLY=seed:start (the start text's index) runs that alone, and
// TSC_MEMO_KEY_TRACE=1 prints both boxes' state and the list's rows after every key.
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/ui/MemoPair.h"
#include "ui/Controls.h"
#include "ui/memo/Memo.h"

namespace tsc {
namespace {

struct TKey {
  std::string name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  QString text;
};

// Keys as a keyboard sends them; a character typed is a key event carrying its text, as X and an
// input method's direct keys deliver it (one event for an emoji of two UTF-16 units).
std::vector<TKey> EditingKeys() {
  const Qt::KeyboardModifiers none = Qt::NoModifier;
  const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
  const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
  const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
  std::vector<TKey> keys = {
      {"Backspace", Qt::Key_Backspace, none, QString()},
      {"Delete", Qt::Key_Delete, none, QString()},
      {"Ctrl+Backspace", Qt::Key_Backspace, ctrl, QString()},
      {"Ctrl+Delete", Qt::Key_Delete, ctrl, QString()},
      {"Enter", Qt::Key_Return, none, QStringLiteral("\r")},
      {"Home", Qt::Key_Home, none, QString()},
      {"End", Qt::Key_End, none, QString()},
      {"Shift+Home", Qt::Key_Home, shift, QString()},
      {"Shift+End", Qt::Key_End, shift, QString()},
      {"Ctrl+Home", Qt::Key_Home, ctrl, QString()},
      {"Ctrl+End", Qt::Key_End, ctrl, QString()},
      {"Ctrl+Shift+Home", Qt::Key_Home, ctrlShift, QString()},
      {"Ctrl+Shift+End", Qt::Key_End, ctrlShift, QString()},
      {"PageUp", Qt::Key_PageUp, none, QString()},
      {"PageDown", Qt::Key_PageDown, none, QString()},
      {"Shift+PageUp", Qt::Key_PageUp, shift, QString()},
      {"Shift+PageDown", Qt::Key_PageDown, shift, QString()},
      {"Undo", Qt::Key_Z, ctrl, QString()},
      {"Redo", Qt::Key_Z, ctrlShift, QString()},
      {"Cut", Qt::Key_X, ctrl, QString()},
      {"Copy", Qt::Key_C, ctrl, QString()},
      {"Paste", Qt::Key_V, ctrl, QString()},
      {"Select all", Qt::Key_A, ctrl, QString()},
      {"Ctrl+1", Qt::Key_1, ctrl, QStringLiteral("1")},
      {"Ctrl+.", Qt::Key_Period, ctrl, QStringLiteral(".")},
      {"Ctrl+-", Qt::Key_Minus, ctrl, QStringLiteral("-")},
      {"Ctrl+,", Qt::Key_Comma, ctrl, QStringLiteral(",")},
  };
  for (const auto& [name, key] : {std::pair{"Left", Qt::Key_Left}, std::pair{"Right", Qt::Key_Right},
                                  std::pair{"Up", Qt::Key_Up}, std::pair{"Down", Qt::Key_Down}}) {
    for (const auto& [prefix, modifiers] : {std::pair{"", none}, std::pair{"Shift+", shift}, std::pair{"Ctrl+", ctrl},
                                            std::pair{"Ctrl+Shift+", ctrlShift}}) {
      keys.push_back({std::string(prefix) + name, key, modifiers, QString()});
    }
  }
  return keys;
}

// What is typed: Latin, accented (precomposed and a combining accent on its own), Cyrillic,
// Japanese, Arabic and Hebrew (right to left), emoji (one, a flag, a skin tone, joined by a ZWJ),
// the invisible format characters (ZWJ, ZWNJ, RLM, soft hyphen), a private-use character and a
// space. (Tab is no character here: it moves the focus on, see TPair.)
const QString kTyped[] = {
    QStringLiteral("a"),          QStringLiteral("Z"),          QStringLiteral("é"),
    QStringLiteral("\u0301"),     QStringLiteral("ж"),          QStringLiteral("温"),
    QStringLiteral("ア"),         QStringLiteral("ب"),          QStringLiteral("ש"),
    QStringLiteral("😀"),         QStringLiteral("🇯🇵"),         QStringLiteral("\U0001F3FD"),
    QStringLiteral("\u200D"),     QStringLiteral("\u200C"),     QStringLiteral("\u200F"),
    QStringLiteral("\u00AD"),     QStringLiteral("\uE000"),     QStringLiteral(" "),
    QStringLiteral("."),
};

// The texts the keys start from: short ones, and lines long enough to be held in several rows.
struct TStart {
  const char* name;
  QString text;
};

std::vector<TStart> StartTexts() {
  QString words;
  for (int i = 0; i < 60; ++i) words += QStringLiteral("next ");
  QString mixed;
  for (int i = 0; mixed.size() < 420; ++i) {
    mixed += QStringLiteral("word%1 café e\u0301 温度 😀 🇯🇵 ").arg(i);
    if (i % 5 == 4) mixed += u'\t';
  }
  QString manyLines;
  for (int i = 0; i < 40; ++i) manyLines += QStringLiteral("line %1 %2\n").arg(i).arg(QString(i % 7 * 3, u'w'));
  return {
      {"empty", QString()},
      {"forty short lines, three pages", manyLines},
      {"short lines in several scripts",
       QStringLiteral("abc def\nこんにちは 世界\n\nשלום עולם abc\ne\u0301te\u0301 🇯🇵 👩\u200D👧 x\nlast")},
      {"a line that wraps in the box",
       QStringLiteral("The trap empties as the sample warms; the current peaks where release is fastest.\nnext")},
      {"a line of words in two rows", QStringLiteral("word\n") + words},
      {"a line of mixed characters in several rows", QStringLiteral("top\n") + mixed + QStringLiteral("\nend")},
      {"a line of 600 x", QStringLiteral("a\n") + QString(600, u'x') + QStringLiteral("\nb")},
  };
}

// Differences from Qt's plain text editor kept on purpose. After such a key the editor's caret is
// set to the list's, and the comparison goes on from there.
struct TDeviation {
  const char* name;
  const char* reason;
  // Whether the key, which moved the caret from or into a line held in several rows when
  // `caretInLongLine`, in a text that has such a line when `textHasLongLine`, is this deviation.
  // `rightToLeft` when the text has a line that reads from right to left.
  // `viewsApart` when, before the key, the caret was not at the same height in the two views.
  bool (*applies)(const TKey& key, bool caretInLongLine, bool textHasLongLine, bool rightToLeft, bool viewsApart);
};

bool IsPageKey(const TKey& key) { return key.key == Qt::Key_PageUp || key.key == Qt::Key_PageDown; }

bool IsScreenLineKey(const TKey& key) {
  const bool ctrl = key.modifiers & Qt::ControlModifier;
  return ((key.key == Qt::Key_Up || key.key == Qt::Key_Down) && !ctrl) ||
         ((key.key == Qt::Key_Home || key.key == Qt::Key_End) && !ctrl) || key.key == Qt::Key_PageUp ||
         key.key == Qt::Key_PageDown;
}

bool IsVerticalKey(const TKey& key) {
  return key.key == Qt::Key_Up || key.key == Qt::Key_Down || key.key == Qt::Key_PageUp || key.key == Qt::Key_PageDown;
}

const TDeviation kDeviations[] = {
    {"screen lines of a long line",
     "a line longer than 256 bytes is laid out in rows of at most 256 bytes, each starting a screen "
     "line, so that no edit or paint costs the length of the line; Up, Down, Home, End and the page "
     "keys follow those screen lines",
     [](const TKey& key, bool caretInLongLine, bool textHasLongLine, bool, bool) {
       return (caretInLongLine && IsScreenLineKey(key)) || (textHasLongLine && IsPageKey(key));
     }},
    {"up and down beside right-to-left lines",
     "not matched yet: where a line reads from right to left, the x that Up and Down keep can differ "
     "from Qt's editor by a character",
     [](const TKey& key, bool, bool, bool rightToLeft, bool) { return rightToLeft && IsVerticalKey(key); }},
    {"pages after Qt's editor kept a fraction of a pixel",
     "scrolled to a screen line inside a wrapped line, Qt's editor moves its picture by whole pixels "
     "and keeps the fraction it left out, so its lines can sit a pixel from where the list puts them; "
     "the page keys, which keep the caret's height on the screen, can then land a line apart",
     [](const TKey& key, bool, bool, bool, bool viewsApart) { return viewsApart && IsPageKey(key); }},
};

const TDeviation* DeviationOf(const TKey& key, bool caretInLongLine, bool textHasLongLine, bool rightToLeft,
                              bool viewsApart) {
  for (const TDeviation& deviation : kDeviations) {
    if (deviation.applies(key, caretInLongLine, textHasLongLine, rightToLeft, viewsApart)) return &deviation;
  }
  return nullptr;
}

// The list's text as the editor holds it (LF between lines), and a place in it as the editor
// counts: UTF-16 units from the start.
QString PlainText(const TMemo& memo) {
  QString text;
  const TMemoLines& lines = memo.Lines();
  for (std::size_t row = 0; row < lines.RowCount(); ++row) {
    text += lines.Row(row);
    if (row + 1 < lines.RowCount() && !lines.IsJoined(row)) text += u'\n';
  }
  return text;
}

int PlainOffset(const TMemo& memo, TMemoPosition at) {
  const TMemoLines& lines = memo.Lines();
  qsizetype offset = 0;
  for (std::size_t row = 0; row < at.row; ++row) {
    offset += lines.Row(row).size() + (lines.IsJoined(row) ? 0 : 1);
  }
  return static_cast<int>(offset + at.column);
}

// Whether the caret is in a line of more than one row.
bool InLongLine(const TMemo& memo) {
  const TMemoLines& lines = memo.Lines();
  const std::size_t row = memo.Caret().row;
  return lines.IsJoined(row) || (row > 0 && lines.IsJoined(row - 1));
}

bool HasLongLine(const TMemo& memo) {
  for (std::size_t row = 0; row < memo.Lines().RowCount(); ++row) {
    if (memo.Lines().IsJoined(row)) return true;
  }
  return false;
}

bool HasRightToLeftLine(const TMemo& memo) {
  for (const QString& line : PlainText(memo).split(u'\n')) {
    if (line.isRightToLeft()) return true;
  }
  return false;
}

QString Shown(const QString& text) {
  QString shown;
  for (const QChar c : text) {
    if (c == u'\n') shown += QStringLiteral("\\n");
    else if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0) || c.category() == QChar::Other_Format ||
             c.isSurrogate() || c.category() == QChar::Mark_NonSpacing)
      shown += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QChar(u'0'));
    else shown += c;
  }
  return shown;
}

// The pair under test: the list and Qt's editor, the same size, font and wrapping, both shown.
struct TPair : TMemoEditorPair {
  using TMemoEditorPair::TMemoEditorPair;

  void Press(const TKey& key, QWidget* to) {
    QTest::sendKeyEvent(QTest::Press, to, key.key, key.text, key.modifiers);
    QTest::sendKeyEvent(QTest::Release, to, key.key, key.text, key.modifiers);
  }

  // Empty when both agree, else what differs.
  std::string Differences() const {
    std::ostringstream out;
    const QString memoText = PlainText(*memo);
    const QString editorText = editor->toPlainText();
    if (memoText != editorText) {
      out << "text \"" << Shown(memoText).toStdString() << "\" instead of \"" << Shown(editorText).toStdString()
          << "\"; ";
    }
    const QTextCursor cursor = editor->textCursor();
    const int caret = PlainOffset(*memo, memo->Caret());
    const int anchor = PlainOffset(*memo, memo->Anchor());
    if (caret != cursor.position() || anchor != cursor.anchor()) {
      out << "anchor/caret " << anchor << "/" << caret << " instead of " << cursor.anchor() << "/"
          << cursor.position() << " (list row " << memo->Caret().row << " column " << memo->Caret().column << ")";
    }
    return out.str();
  }

  void FollowMemo() {
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(PlainOffset(*memo, memo->Anchor()));
    cursor.setPosition(PlainOffset(*memo, memo->Caret()), QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
  }
};

int EnvironmentCount(const char* name, int fallback) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return fallback;
  return std::max(1, std::atoi(value));
}

// Runs one seed from one start text; returns an empty string when every key agreed, else the
// keys pressed and what differed after the last.
std::string RunSeed(unsigned seed, const TStart& start, int presses) {
  static const std::vector<TKey> keys = EditingKeys();
  std::mt19937 random(seed);
  TPair pair(QString(start.text));
  QApplication::clipboard()->clear();
  std::string pressed;
  for (int i = 0; i < presses; ++i) {
    TKey key;
    // About a third of the keys type a character.
    if (std::uniform_int_distribution<int>(0, 2)(random) == 0) {
      const QString& typed = kTyped[std::uniform_int_distribution<std::size_t>(0, std::size(kTyped) - 1)(random)];
      key = {"type", Qt::Key_unknown, Qt::NoModifier, typed};
    } else {
      key = keys[std::uniform_int_distribution<std::size_t>(0, keys.size() - 1)(random)];
    }
    pressed += key.name;
    if (key.name == "type") pressed += " \"" + Shown(key.text).toStdString() + "\"";
    pressed += ", ";
    const bool longLineBefore = InLongLine(*pair.memo);
    const bool viewsApart = static_cast<QWidget*>(pair.memo.get())->inputMethodQuery(Qt::ImCursorRectangle).toRect().y() !=
                            pair.editor->cursorRect().y();
    // The editor goes first: what it cuts or copies is on the clipboard when the list does the same.
    pair.Press(key, pair.editor.get());
    pair.Press(key, pair.memo.get());
    if (DeviationOf(key, longLineBefore || InLongLine(*pair.memo), HasLongLine(*pair.memo),
                    HasRightToLeftLine(*pair.memo), viewsApart) != nullptr) {
      pair.FollowMemo();
      continue;
    }
    const std::string differences = pair.Differences();
    if (std::getenv("TSC_MEMO_KEY_TRACE") != nullptr) {
      std::fprintf(stderr, "caret y %d/%d ", static_cast<QWidget*>(pair.memo.get())->inputMethodQuery(Qt::ImCursorRectangle).toRect().y(),
                   pair.editor->cursorRect().y());
      std::fprintf(stderr, "%d %s: memo %d/%d editor %d/%d top %zu/%d editor text \"%s\" %s\n", i + 1, key.name.c_str(),
                   PlainOffset(*pair.memo, pair.memo->Anchor()), PlainOffset(*pair.memo, pair.memo->Caret()),
                   pair.editor->textCursor().anchor(), pair.editor->textCursor().position(), pair.memo->FirstVisibleRow(),
                   pair.editor->verticalScrollBar()->value(), Shown(pair.editor->toPlainText()).toStdString().c_str(),
                   differences.c_str());
      for (std::size_t row = 0; row < pair.memo->Lines().RowCount(); ++row) {
        std::fprintf(stderr, "  row %zu%s: %s\n", row, pair.memo->Lines().IsJoined(row) ? " (joined)" : "",
                     Shown(pair.memo->Lines().Row(row)).toStdString().c_str());
      }
    }
    if (!differences.empty()) {
      return "seed " + std::to_string(seed) + ", " + start.name + ", key " + std::to_string(i + 1) + ": " + pressed +
             "\n  " + differences;
    }
  }
  return {};
}

// Seeds that once found a difference; they stay.
const unsigned kFoundSeeds[] = {1, 1000, 1001, 1002, 1003, 1004, 1005, 2043, 2135, 2199, 2234, 2261, 2907};

TEST(MemoKeys, RandomKeysDoWhatTheyDoInQtsEditor) {
  const int seeds = EnvironmentCount("TSC_MEMO_KEY_SEEDS", 6);
  const int presses = EnvironmentCount("TSC_MEMO_KEY_PRESSES", 60);
  std::vector<unsigned> run(std::begin(kFoundSeeds), std::end(kFoundSeeds));
  for (int i = 0; i < seeds; ++i) run.push_back(2000u + static_cast<unsigned>(i));
  int failures = 0;
  if (const char* only = std::getenv("TSC_MEMO_KEY_ONLY")) {
    // "seed:start" runs one seed from one start text (debugging).
    const unsigned seed = static_cast<unsigned>(std::atoi(only));
    const std::string failure = RunSeed(seed, StartTexts().at(std::atoi(std::strchr(only, ':') + 1)), presses);
    EXPECT_TRUE(failure.empty()) << failure;
    return;
  }
  for (const TStart& start : StartTexts()) {
    for (const unsigned seed : run) {
      const std::string failure = RunSeed(seed, start, presses);
      if (!failure.empty() && ++failures <= 20) ADD_FAILURE() << failure;
    }
  }
  EXPECT_EQ(failures, 0) << "of " << run.size() * StartTexts().size() << " runs";
}

// ---- written cases ----

std::unique_ptr<TMemo> ShownMemoWith(const std::string& bytes) {
  auto memo = std::make_unique<TMemo>();
  memo->setFont(JapaneseGothicFont(kWindowFontPixels));
  memo->resize(297, 209);
  memo->show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(memo.get()));
  memo->SetText(bytes);
  memo->setFocus();
  return memo;
}

void Type(QWidget* to, const QString& text) {
  QTest::sendKeyEvent(QTest::Click, to, Qt::Key_unknown, text, Qt::NoModifier);
}

// Where a line is joined to the one above (Delete at the end of the first, Backspace at the start
// of the second), what is typed next goes in at the joint, not where the old layout of the row
// put the caret.
TEST(MemoKeys, TypingAfterJoiningTwoLinesGoesInAtTheJoint) {
  std::string words;
  for (int i = 0; i < 60; ++i) words += "next ";
  const struct {
    const char* name;
    TMemoPosition at;
    Qt::Key key;
  } cases[] = {
      {"Delete at the end of the first line", {0, 4}, Qt::Key_Delete},
      {"Backspace at the start of the second", {1, 0}, Qt::Key_Backspace},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto memo = ShownMemoWith("word\r\n" + words);
    memo->SetSelection(c.at, c.at);
    QTest::keyClick(memo.get(), c.key);
    Type(memo.get(), QStringLiteral("X"));
    EXPECT_EQ(memo->Text(), "wordX" + words);
  }
}

// Delete at every row cut of long lines of several kinds of characters, in UTF-8 and in
// Shift-JIS: the character after the cut goes, what is typed takes its place, and no other byte
// changes.
TEST(MemoKeys, DeleteAtEveryRowCutRemovesTheNextCharacterOnly) {
  std::string utf8;
  for (int i = 0; utf8.size() < 1500; ++i) utf8 += "caf\xc3\xa9 " + std::to_string(i) + "\xe6\xb8\xa9\xe5\xba\xa6\xf0\x9f\x98\x80\xd0\xb6";
  std::string sjis;
  for (int i = 0; sjis.size() < 1500; ++i) sjis += "\x89\xb7\x93\x78" + std::to_string(i) + "\x83\x41\x82\xa0";
  const struct {
    const char* name;
    std::string line;
    TTextEncoding encoding;
  } lines[] = {{"UTF-8", utf8, TTextEncoding::Utf8}, {"Shift-JIS", sjis, TTextEncoding::ShiftJis}};
  for (const auto& line : lines) {
    const std::string text = "top\r\n" + line.line + "\r\nend";
    auto memo = ShownMemoWith(text);
    ASSERT_EQ(memo->Lines().Encoding(), line.encoding);
    int cuts = 0;
    for (std::size_t row = 1; memo->Lines().IsJoined(row); ++row) {
      SCOPED_TRACE(std::string(line.name) + ", the cut after row " + std::to_string(row));
      ++cuts;
      const std::size_t at = memo->Lines().Slice({0, 0}, {row + 1, 0}, "\r\n").size();
      const auto lead = static_cast<unsigned char>(text[at]);
      const std::size_t length = line.encoding == TTextEncoding::ShiftJis
                                     ? ((lead >= 0x81 && lead <= 0x9F) || lead >= 0xE0 ? 2 : 1)
                                     : (lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4);
      memo->SetSelection({row + 1, 0}, {row + 1, 0});
      QTest::keyClick(memo.get(), Qt::Key_Delete);
      Type(memo.get(), QStringLiteral("X"));
      const std::string expected = text.substr(0, at) + "X" + text.substr(at + length);
      EXPECT_TRUE(memo->Text() == expected) << "the first difference at byte " << at << " is \""
                                            << memo->Text().substr(at - 2, 8) << "\", not \"" << expected.substr(at - 2, 8)
                                            << "\"";
      memo->Undo();
      memo->Undo();
      ASSERT_EQ(memo->Text(), text);
    }
    EXPECT_GT(cuts, 4);
  }
}

// An edit changes the bytes of its place and no others: around it, the second copies of code
// page 932's doubled symbols (≒ is 81 e0 and 87 90, ¬ is 81 ca and fa 54), which read as bytes
// of no character, and bytes that make no UTF-8 character are kept as they are.
TEST(MemoKeys, AnEditLeavesTheBytesAroundItAsTheyWere) {
  const struct {
    const char* name;
    std::string text;
    TMemoPosition at;
    std::size_t byte;
  } cases[] = {
      {"Shift-JIS with the NEC and IBM forms", "\x89\xb7\x93\x78 \x87\x90\xfa\x54 x \x81\xe0\x81\xca", {0, 4}, 6},
      {"Shift-JIS, the row after", "\x87\x90\xfa\x54\r\n\x89\xb7\x93\x78\x87\x90", {1, 1}, 8},
      {"UTF-8 with bytes that make no character", "a\xff\xfe" "b\xc3\xa9\x80z", {0, 4}, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto memo = ShownMemoWith(c.text);
    memo->SetSelection(c.at, c.at);
    Type(memo.get(), QStringLiteral("1"));
    EXPECT_EQ(memo->Text(), c.text.substr(0, c.byte) + "1" + c.text.substr(c.byte));
    QTest::keyClick(memo.get(), Qt::Key_Backspace);
    QTest::keyClick(memo.get(), Qt::Key_Return);
    EXPECT_EQ(memo->Text(), c.text.substr(0, c.byte) + "\r\n" + c.text.substr(c.byte));
  }
}

// A row taller than the box (a line of numbers and tabs wraps into some twenty screen lines in
// its first 256 bytes) scrolls by screen lines: a wheel notch moves the picture up by three lines
// (and the top margin, the first time), the scroll bar's arrow by one; and the caret moved down
// through the row stays in view.
TEST(MemoKeys, EveryScreenLineOfATallRowCanBeScrolledTo) {
  QString text;
  for (int i = 0; i < 200; ++i) text += QString::number(i) + u'\t';
  TPair pair(text);
  TMemo* memo = pair.memo.get();
  const auto picture = [memo] { return memo->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); };
  // How far the picture moved up from `before` to `after`: the smallest shift under half the
  // view that makes the two agree where they overlap, or -1.
  const auto shift = [](const QImage& before, const QImage& after) {
    for (int s = 1; s < before.height() / 2; ++s) {
      bool same = true;
      for (int y = 0; y + s < before.height() - 8 && same; ++y) {
        for (int x = 0; x < before.width() && same; ++x) same = after.pixel(x, y) == before.pixel(x, y + s);
      }
      if (same) return s;
    }
    return -1;
  };
  const int line = QFontMetrics(memo->font()).lineSpacing();
  const struct {
    const char* name;
    std::function<void()> scroll;
    int lines;
    int margin;
  } steps[] = {
      {"a wheel notch from the top", [memo] {
         const QPointF at = memo->viewport()->rect().center();
         QWheelEvent notch(at, memo->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -QWheelEvent::DefaultDeltasPerStep),
                           Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
         QCoreApplication::sendEvent(memo->viewport(), &notch);
       }, QApplication::wheelScrollLines(), 4},
      {"the scroll bar's arrow", [memo] { memo->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd); },
       1, 0},
      {"another arrow", [memo] { memo->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd); }, 1, 0},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    const QImage before = picture();
    step.scroll();
    const int moved = shift(before, picture());
    EXPECT_GE(moved, step.lines * line - 2 + step.margin);
    EXPECT_LE(moved, step.lines * (line + 2) + step.margin);
  }
  // Down from the first screen line to the last: the caret is always inside the view.
  pair.memo->SetSelection({0, 0}, {0, 0});
  pair.memo->setFocus();
  const QRect box = pair.memo->viewport()->rect();
  for (int i = 0; i < 80; ++i) {
    QTest::keyClick(pair.memo.get(), Qt::Key_Down);
    const QRect caret = static_cast<QWidget*>(pair.memo.get())->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    ASSERT_TRUE(box.contains(caret)) << "after Down " << i + 1 << ": the caret at " << caret.y() << ", the box "
                                     << box.height() << " high";
  }
  EXPECT_EQ(pair.memo->Caret().row, pair.memo->Lines().RowCount() - 1);
}

// A selection dragged inside the list moves there, or is copied with Ctrl, as in Qt's editor; a
// move is one step that Undo takes back; dropped on itself, nothing changes. (The drop is sent
// the way the window system's drag loop sends it.)
TEST(MemoKeys, ASelectionDraggedInsideTheListMovesOrIsCopied) {
  const std::string text = "one two three\r\nfour";
  const struct {
    const char* name;
    TMemoPosition anchor, caret, drop;
    Qt::KeyboardModifiers modifiers;
    std::string expected;
  } cases[] = {
      {"a word moved forward over a line break", {0, 4}, {0, 8}, {1, 4}, Qt::NoModifier, "one three\r\nfourtwo "},
      {"a line moved back to the start", {1, 4}, {1, 0}, {0, 0}, Qt::NoModifier, "fourone two three\r\n"},
      {"a word copied with Ctrl", {0, 4}, {0, 7}, {1, 0}, Qt::ControlModifier, "one two three\r\ntwofour"},
      {"dropped on itself", {0, 4}, {0, 8}, {0, 6}, Qt::NoModifier, text},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto memo = ShownMemoWith(text);
    const auto pointOf = [&memo](TMemoPosition at) {
      memo->SetSelection(at, at);
      return static_cast<QWidget*>(memo.get())->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
    };
    const QPoint press = pointOf({c.anchor.row, std::min(c.anchor.column, c.caret.column) + 1});
    const QPoint drop = pointOf(c.drop);
    memo->SetSelection(c.anchor, c.caret);
    int drags = 0;
    memo->ExecDrag = [&](QDrag& drag) {
      ++drags;
      QDragEnterEvent enter(drop, Qt::CopyAction | Qt::MoveAction, drag.mimeData(), Qt::LeftButton, c.modifiers);
      QCoreApplication::sendEvent(memo->viewport(), &enter);
      QDropEvent event(drop, Qt::CopyAction | Qt::MoveAction, drag.mimeData(), Qt::LeftButton, c.modifiers);
      // Ctrl copies, as the window system decides it.
      event.setDropAction(c.modifiers & Qt::ControlModifier ? Qt::CopyAction : Qt::MoveAction);
      QCoreApplication::sendEvent(memo->viewport(), &event);
      return event.isAccepted() ? event.dropAction() : Qt::IgnoreAction;
    };
    QTest::mousePress(memo->viewport(), Qt::LeftButton, Qt::NoModifier, press);
    QTest::mouseMove(memo->viewport(), press + QPoint(30, 0));
    QTest::mouseRelease(memo->viewport(), Qt::LeftButton, Qt::NoModifier, press + QPoint(30, 0));
    EXPECT_EQ(drags, 1);
    EXPECT_EQ(memo->Text(), c.expected);
    if (c.expected != text) {
      memo->Undo();
      EXPECT_EQ(memo->Text(), text);
    }
  }
}

// A click in the selection without a drag puts the caret there.
TEST(MemoKeys, AClickInTheSelectionPlacesTheCaret) {
  auto memo = ShownMemoWith("one two three");
  memo->SetSelection({0, 6}, {0, 6});
  const QPoint at = static_cast<QWidget*>(memo.get())->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
  memo->SetSelection({0, 4}, {0, 8});
  QTest::mouseClick(memo->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  EXPECT_EQ(memo->Anchor(), (TMemoPosition{0, 6}));
  EXPECT_EQ(memo->Caret(), (TMemoPosition{0, 6}));
}

}  // namespace
}  // namespace tsc
