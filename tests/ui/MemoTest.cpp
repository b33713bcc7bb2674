// The result list: the lines of a calculation held as their points, texts kept byte for byte, long
// lines held in rows of the box, and the box that shows and edits them like Qt's plain text editor.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "calc/ResultText.h"
#include "calc/TscCalculator.h"
#include "tests/ui/FakeDialogs.h"
#include "tests/ui/FileBytes.h"
#include "ui/Controls.h"
#include "ui/memo/MemoLines.h"
#include "ui/memo/MemoView.h"
#include "ui/Unit1.h"

namespace tsc {
namespace {

using namespace std::string_literals;

// Equality of two long texts, reported by the first difference rather than the whole texts.
::testing::AssertionResult SameText(const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  const std::size_t from = at < 40 ? 0 : at - 40;
  return ::testing::AssertionFailure() << "lengths " << actual.size() << " and " << expected.size()
                                       << ", first difference at " << at << ": \"" << actual.substr(from, 80)
                                       << "\" instead of \"" << expected.substr(from, 80) << "\"";
}

std::vector<TCurvePoint> Curve(double interval) {
  TTscParameters p;
  p.Interval = interval;
  std::vector<TCurvePoint> points;
  TTscCalculator calculator;
  calculator.OnPoint = [&](const TCurvePoint& point) { points.push_back(point); };
  calculator.Calculate(p);
  return points;
}

// The core's result lines of points[from, to) written with `separator`, a byte above 0x7F being
// its Latin-1 character.
std::vector<std::string> ResultLines(const std::vector<TCurvePoint>& points, char separator,
                                     std::size_t from = 0, std::size_t to = SIZE_MAX) {
  const TNumberFormat format{separator, ","};
  std::vector<std::string> lines;
  for (std::size_t i = from; i < std::min(to, points.size()); ++i) {
    lines.push_back(QString::fromLatin1(ResultLine(points[i], format)).toStdString());
  }
  return lines;
}

std::string Joined(const std::vector<std::string>& lines, const std::string& lineBreak = "\r\n") {
  std::string text;
  for (const std::string& line : lines) text += line + lineBreak;
  return text;
}

// As the calculation feeds the list: in blocks.
void AppendInBlocks(TMemo& memo, const std::vector<TCurvePoint>& points, char separator,
                    std::size_t block = 65536) {
  for (std::size_t i = 0; i < points.size(); i += block) {
    const auto end = points.begin() + static_cast<std::ptrdiff_t>(std::min(points.size(), i + block));
    memo.AppendResultLines(std::vector<TCurvePoint>(points.begin() + static_cast<std::ptrdiff_t>(i), end),
                           separator);
  }
}

// More than the editor takes on SetText, in short rows.
std::string LargeText() {
  std::string text;
  for (int i = 0; text.size() < 70'000; ++i) text += "row " + std::to_string(i) + "\r\n";
  return text;
}

TEST(MemoList, CalculatedLinesReadBackAsTheResultLines) {
  TMemo golden;
  AppendInBlocks(golden, Curve(0.2), '.', 100);
  EXPECT_TRUE(SameText(golden.Text(), Golden("default_curve.txt")));

  const std::vector<TCurvePoint> points = Curve(0.0005);
  TMemo memo;
  AppendInBlocks(memo, points, '.');
  const std::string expected = Joined(ResultLines(points, '.'));
  EXPECT_TRUE(SameText(memo.Text(), expected));
  EXPECT_EQ(memo.LineCount(), points.size());

  std::string pieces;
  std::size_t calls = 0;
  memo.WriteText([&](std::string_view piece) {
    pieces.append(piece);
    ++calls;
  });
  EXPECT_TRUE(SameText(pieces, expected));
  EXPECT_GT(calls, 1u);

  EXPECT_TRUE(memo.HasText(expected));
  std::string changed = expected;
  changed[changed.size() / 2] ^= 1;
  EXPECT_FALSE(memo.HasText(changed));
  EXPECT_FALSE(memo.HasText(expected.substr(0, expected.size() - 1)));
  EXPECT_FALSE(memo.HasText(expected + "x"));
}

TEST(MemoList, EachBlockKeepsTheSeparatorItWasAppendedWith) {
  const std::vector<TCurvePoint> points = Curve(0.2);
  const std::vector<TCurvePoint> first(points.begin(), points.begin() + 500);
  const std::vector<TCurvePoint> second(points.begin() + 500, points.end());
  for (const char separator : {'.', ',', '\xb7'}) {
    SCOPED_TRACE(std::string("separator ") + separator);
    TMemo memo;
    memo.AppendResultLines(first, ',');
    memo.AppendResultLines(second, separator);
    const std::string expected = Joined(ResultLines(first, ',')) + Joined(ResultLines(second, separator));
    EXPECT_TRUE(SameText(memo.Text(), expected));
    TMemo viewed;
    viewed.AppendResultLines(points, '.');
    viewed.AppendResultLines(second, separator);
    EXPECT_EQ(viewed.Lines().Row(points.size() + 10).toStdString(), ResultLines(second, separator)[10]);
  }
}

struct TEditRow {
  const char* name;
  std::function<void(TMemo&)> apply;
  std::string text;
  std::size_t lines;
};

TEST(MemoList, AppendsAndReplacementsGiveTheTextAndLineCountOfAList) {
  const std::vector<TCurvePoint> points = {{1, 2}, {3, 0.5}};
  const std::string l1 = ResultLine(points[0], TNumberFormat());
  const std::string l2 = ResultLine(points[1], TNumberFormat());
  const std::string start = l1 + "\r\n" + l2 + "\r\n";
  const std::string large = LargeText();
  const auto largeLines = static_cast<std::size_t>(std::count(large.begin(), large.end(), '\n'));
  const std::string longLine(600, 'x');
  const TEditRow rows[] = {
      {"the points alone", [](TMemo&) {}, start, 2},
      {"a line after the points", [](TMemo& m) { m.AppendLine("a"); }, start + "a\r\n", 3},
      {"a block of lines", [](TMemo& m) { m.AppendLines({"x", "", "y"}); }, start + "x\r\n\r\ny\r\n", 5},
      {"a line holding a break", [](TMemo& m) { m.AppendLine("a\r\nb"); }, start + "a\r\nb\r\n", 4},
      {"lone CR and LF stay inside their line", [](TMemo& m) { m.AppendLine("a\rb\nc"); }, start + "a\rb\nc\r\n", 3},
      {"points after points", [&](TMemo& m) { m.AppendResultLines({points[0]}, '.'); }, start + l1 + "\r\n", 3},
      {"a line longer than a row of the box", [&](TMemo& m) { m.AppendLine(longLine); },
       start + longLine + "\r\n", 3},
      {"clear", [](TMemo& m) { m.Clear(); }, "", 0},
      {"clear, then points", [&](TMemo& m) { m.Clear(); m.AppendResultLines({points[1]}, '.'); }, l2 + "\r\n", 1},
      {"large text without a final break, then points",
       [&](TMemo& m) { m.SetText(large + "tail"); m.AppendResultLines({points[0]}, '.'); },
       large + "tail\r\n" + l1 + "\r\n", largeLines + 2},
      {"large text ending in a lone CR, then a line",
       [&](TMemo& m) { m.SetText(large + "t\r"); m.AppendLine("b"); }, large + "t\r\r\nb\r\n", largeLines + 2},
      {"large text, characters the editor reserves and bytes that are not UTF-8",
       [&](TMemo& m) { m.SetText(large + "a\u2029b\xff"); }, large + "a\u2029b\xff", largeLines + 1},
      {"large text with a long row", [&](TMemo& m) { m.SetText(large + longLine); },
       large + longLine, largeLines + 1},
      {"a long line without a break, then points",
       [&](TMemo& m) { m.SetText(longLine); m.AppendResultLines({points[0]}, '.'); }, longLine + "\r\n" + l1 + "\r\n", 2},
      {"typed text, then points", [&](TMemo& m) { m.SetText("typed"); m.AppendResultLines({points[0]}, '.'); },
       "typed\r\n" + l1 + "\r\n", 2},
  };
  for (const TEditRow& row : rows) {
    SCOPED_TRACE(row.name);
    TMemo memo;
    memo.AppendResultLines(points, '.');
    row.apply(memo);
    EXPECT_TRUE(SameText(memo.Text(), row.text));
    EXPECT_EQ(memo.LineCount(), row.lines);
  }
}

TEST(MemoList, EveryTextIsKeptExactlyShortLargeAndInLongLines) {
  const std::string large = LargeText();
  const std::string texts[] = {
      "plain",
      "\xff\xfe",                  // bytes that are never UTF-8
      "a\xe3\x81",                 // a sequence cut short
      "\xed\xa0\x80",              // a surrogate
      "\xc0\xaf",                  // an overlong form
      "\xf4\x90\x80\x80",          // beyond U+10FFFF
      "\xef\xbb\xbf" "bom",        // a byte-order mark
      "\xf0\x9f\x98\x80",          // outside the BMP
      "\uFFFE\uFDEF\uFDD4",        // noncharacters the screen does not reserve
      "\uFDD0\uFDD1\uFDD2\uFDD3\u2029",
      "a\0b"s,
      "a\rb\nc\n\r",
      "\x89\xb7\x93\x78 \x83\x74",  // Shift-JIS
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    // Repeated into a line of many rows, the rows are cut between its characters.
    std::string line;
    while (line.size() < 3 * kRowBytes) line += text;
    for (const std::string& whole : {text, text + large, large + text, line, line + "\r\n" + line + "x"}) {
      TMemo memo;
      memo.SetText(whole);
      EXPECT_TRUE(SameText(memo.Text(), whole));
      EXPECT_TRUE(memo.HasText(whole));
    }
  }
}

// A long line is held in rows of at most kRowBytes, cut after a space where one is near and
// never inside a character; its rows read as the line, and it stays one line.
TEST(MemoList, ALongLineIsHeldInRowsThatReadAsTheLine) {
  std::string words;
  for (int i = 0; words.size() < 5000; ++i) words += "word" + std::to_string(i) + " ";
  const struct {
    const char* name;
    std::string line;
    TTextEncoding encoding;
  } cases[] = {
      {"one word", std::string(5000, 'w'), TTextEncoding::Utf8},
      {"words", words, TTextEncoding::Utf8},
      {"Japanese in UTF-8", [] { std::string s; while (s.size() < 5000) s += "温度"; return s; }(), TTextEncoding::Utf8},
      {"Japanese in Shift-JIS, with an ASCII letter shifting the pairs",
       [] { std::string s = "a"; while (s.size() < 5000) s += "\x89\xb7\x93\x78"; return s; }(), TTextEncoding::ShiftJis},
      {"bytes that make no character", [] { std::string s; while (s.size() < 5000) s += "\x80\x80\x80\x80\x80\xe3\x81"; return s; }(),
       TTextEncoding::Utf8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TMemoLines lines;
    lines.SetEncoding(c.encoding);
    lines.AppendText("a\r\n" + c.line + "\r\nb");
    EXPECT_EQ(lines.LineCount(), 3u);
    EXPECT_EQ(lines.Text(), "a\r\n" + c.line + "\r\nb");
    ASSERT_GT(lines.RowCount(), 3 + c.line.size() / kRowBytes - 1);
    QString joined;
    for (std::size_t row = 1; row + 1 < lines.RowCount(); ++row) {
      const std::string bytes = ListBytes(lines.Row(row), c.encoding);
      EXPECT_LE(bytes.size(), kRowBytes) << row;
      EXPECT_EQ(lines.IsJoined(row), row + 2 < lines.RowCount()) << row;
      if (c.name == std::string("words") && row + 2 < lines.RowCount()) {
        EXPECT_TRUE(bytes.ends_with(' ')) << row;
      }
      joined += lines.Row(row);
    }
    EXPECT_EQ(joined, DocumentText(c.line, c.encoding));
    EXPECT_EQ(lines.Slice({1, 0}, {lines.RowCount() - 1, 0}, "\n"), c.line + "\n");
  }
}

// An edit replaces bytes of the text, whatever blocks its ends fall in; a copy taken before keeps
// the text as it was.
TEST(MemoList, ReplaceChangesExactlyTheBytesBetweenItsEnds) {
  const std::vector<TCurvePoint> points = {{200, 1e-12}, {200.5, 2.5e-12}, {201, 3e-12}, {201.5, 4e-12}, {202, 5e-12}};
  const std::vector<std::string> results = ResultLines(points, '.');
  // Rows 0-2 points, 3-5 text, 6-7 points, 8 the text's tail.
  const std::string text = Joined({results[0], results[1], results[2]}) + "t0\r\nt1\r\nt2\r\n" +
                           Joined({results[3], results[4]}) + "tail";
  const auto fill = [&](TMemoLines& lines) {
    lines.AppendPoints({points[0], points[1], points[2]}, '.');
    lines.AppendText("t0\r\nt1\r\nt2");
    lines.AppendPoints({points[3], points[4]}, '.');
    lines.AppendText("tail");
  };
  const auto offset = [&](TMemoPosition at) {
    std::size_t from = 0;
    for (std::size_t row = 0; row < at.row; ++row) {
      from = text.find("\r\n", from);
      if (from == std::string::npos) return text.size();
      from += 2;
    }
    return from + static_cast<std::size_t>(at.column);
  };
  const struct {
    const char* name;
    TMemoPosition from;
    TMemoPosition to;
    std::string inserted;
  } cases[] = {
      {"a character inside a point's row", {1, 4}, {1, 4}, "x"},
      {"from a point's row into the text", {1, 2}, {4, 1}, ""},
      {"from the text into the tail", {5, 1}, {8, 2}, "y"},
      {"exactly the text's rows", {3, 0}, {6, 0}, ""},
      {"line breaks at the start", {0, 0}, {0, 0}, "a\r\nb\r\n"},
      {"after the tail", {8, 4}, {8, 4}, "\r\nz"},
      {"everything, given in reverse", {8, 4}, {0, 0}, ""},
      {"a selection ending past the end", {7, 0}, {99, 0}, "end"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TMemoLines lines;
    fill(lines);
    ASSERT_EQ(lines.Text(), text);
    const TMemoLines before = lines;
    lines.Replace(c.from, c.to, c.inserted);
    const std::size_t a = offset(std::min(c.from, c.to));
    const std::size_t b = offset(std::max(c.from, c.to));
    std::string expected = text;
    expected.replace(a, b - a, c.inserted);
    EXPECT_EQ(lines.Text(), expected);
    const auto breaks = static_cast<std::size_t>(std::count(expected.begin(), expected.end(), '\n'));
    EXPECT_EQ(lines.RowCount(), breaks + 1);
    EXPECT_EQ(lines.LineCount(), breaks + (expected.ends_with("\r\n") || expected.empty() ? 0 : 1));
    std::string rows;
    for (std::size_t row = 0; row < lines.RowCount(); ++row) {
      rows += lines.Row(row).toStdString() + (row + 1 < lines.RowCount() ? "\r\n" : "");
    }
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(before.Text(), text);
  }
}

// Random edits of texts with long lines, in both encodings, against the text as plain bytes: each
// Replace changes exactly the bytes between its ends, gives back the place after what went in,
// and leaves every row at most kRowBytes, no joined row empty and the last row unjoined.
TEST(MemoList, RandomEditsOfLongLinesAgreeWithTheBytes) {
  struct TPieces {
    TTextEncoding encoding;
    std::vector<std::string> pieces;  // each a whole character or line break
  };
  const TPieces sources[] = {
      {TTextEncoding::Utf8, {"x", " ", "\r\n", "温", "\xff", "\r", "\n", "\xe3\x81"}},
      {TTextEncoding::ShiftJis, {"x", " ", "\r\n", "\x89\xb7", "\x93\x78", "\xb1", "\r", "\xff"}},
  };
  std::mt19937 random(20261216);
  const auto pick = [&random](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  for (const TPieces& source : sources) {
    SCOPED_TRACE(source.encoding == TTextEncoding::Utf8 ? "UTF-8" : "Shift-JIS");
    // Text of `n` pieces; a run of one character makes a line far longer than a row.
    const auto text = [&](std::size_t n) {
      std::string out;
      while (n-- > 0) {
        const std::string& piece = source.pieces[pick(source.pieces.size())];
        out += pick(8) == 0 ? [&] { std::string run; for (std::size_t k = pick(400); k-- > 0;) run += piece == "\r\n" ? "y" : piece; return run; }() : piece;
      }
      return out;
    };
    std::string model = text(600);
    TMemoLines lines;
    lines.SetEncoding(source.encoding);
    lines.AppendText(model);
    // The byte offset of a place, from the rows as they read.
    const auto offsetOf = [&](TMemoPosition at) {
      std::size_t offset = 0;
      for (std::size_t row = 0; row < at.row; ++row) {
        offset += ListBytes(lines.Row(row), source.encoding).size() + (lines.IsJoined(row) ? 0 : 2);
      }
      return offset + ListBytes(lines.Row(at.row).left(at.column), source.encoding).size();
    };
    const auto place = [&] {
      const std::size_t row = pick(lines.RowCount());
      return TMemoPosition{row, static_cast<qsizetype>(pick(static_cast<std::size_t>(lines.Row(row).size()) + 1))};
    };
    for (int step = 0; step < 300; ++step) {
      SCOPED_TRACE(step);
      TMemoPosition from = place();
      TMemoPosition to = pick(3) == 0 ? from : place();
      if (to < from) std::swap(from, to);
      const std::string inserted = pick(4) == 0 ? "" : text(1 + pick(pick(5) == 0 ? 200 : 3));
      const std::size_t a = offsetOf(from);
      const std::size_t b = offsetOf(to);
      const TMemoPosition after = lines.Replace(from, to, inserted);
      model.replace(a, b - a, inserted);
      ASSERT_TRUE(SameText(lines.Text(), model));
      // After what went in; a character it makes with the bytes after it (a lone CR before an LF)
      // puts the place before that character.
      const std::size_t end = a + inserted.size();
      EXPECT_LE(offsetOf(after), end);
      EXPECT_LT(end - std::min(end, offsetOf(after)), 4u);
      std::size_t breaks = 0;
      for (std::size_t at = model.find("\r\n"); at != std::string::npos; at = model.find("\r\n", at + 2)) ++breaks;
      EXPECT_EQ(lines.LineCount(), breaks + (model.ends_with("\r\n") || model.empty() ? 0 : 1));
      for (std::size_t row = 0; row < lines.RowCount(); ++row) {
        const std::size_t bytes = ListBytes(lines.Row(row), source.encoding).size();
        ASSERT_LE(bytes, kRowBytes) << row;
        if (lines.IsJoined(row)) {
          ASSERT_GT(bytes, 0u) << row;
        }
      }
      EXPECT_FALSE(lines.IsJoined(lines.RowCount() - 1));
    }
  }
}

// ---- the view on screen ----

class ShownMemo : public ::testing::Test {
 protected:
  // A memo of Memo1's size and font, shown.
  static std::unique_ptr<TMemo> NewMemo() {
    auto memo = std::make_unique<TMemo>();
    memo->setFont(JapaneseGothicFont(kWindowFontPixels));
    memo->resize(297, 209);
    memo->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(memo.get()));
    return memo;
  }
  // Qt's plain text editor holding `lines`, each followed by a line break, set up as the list's
  // box: the reference for how the box looks, scrolls and wraps. Its caret follows the text, so
  // it shows the end.
  static std::unique_ptr<QPlainTextEdit> ReferenceEditor(const std::vector<std::string>& lines) {
    auto editor = std::make_unique<QPlainTextEdit>();
    editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    editor->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    editor->setFont(JapaneseGothicFont(kWindowFontPixels));
    editor->resize(297, 209);
    editor->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    QString text;
    for (const std::string& line : lines) text += QString::fromStdString(line) + u'\n';
    editor->setPlainText(text);
    editor->moveCursor(QTextCursor::End);
    return editor;
  }
  static std::string Differs(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return "sizes differ";
    int count = 0;
    QPoint first(-1, -1);
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x)
        if (a.pixel(x, y) != b.pixel(x, y) && count++ == 0) first = QPoint(x, y);
    if (count == 0) return {};
    return std::to_string(count) + " pixels differ, first at " + std::to_string(first.x()) + "," +
           std::to_string(first.y());
  }
};

TEST_F(ShownMemo, PaintsAndScrollsLikeTheEditor) {
  const std::vector<TCurvePoint> points = Curve(0.5);
  const std::vector<std::string> lines = ResultLines(points, '.');
  auto viewed = NewMemo();
  AppendInBlocks(*viewed, points, '.', 64);
  auto edited = ReferenceEditor(lines);
  QScrollBar* viewBar = viewed->verticalScrollBar();
  QScrollBar* editBar = edited->verticalScrollBar();
  EXPECT_EQ(viewBar->maximum(), editBar->maximum());
  EXPECT_EQ(viewBar->pageStep(), editBar->pageStep());
  EXPECT_EQ(viewBar->value(), viewBar->maximum());  // both follow the appended lines

  QTextDocument* document = edited->document();
  const auto positionOf = [document](TMemoPosition at) {
    return document->findBlockByNumber(int(at.row)).position() + int(at.column);
  };
  QTextCursor cursor = edited->textCursor();
  const struct {
    const char* name;
    int scroll;
    TMemoPosition anchor;
    TMemoPosition caret;
  } cases[] = {
      {"top", 0, {}, {}},
      {"middle, with a selection over rows", 150, {152, 3}, {157, 9}},
      {"selection ending at a row's start", 150, {151, 0}, {154, 0}},
      {"end", viewBar->maximum(), {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    viewed->SetSelection(c.anchor, c.caret);
    cursor.setPosition(positionOf(c.anchor));
    cursor.setPosition(positionOf(c.caret), QTextCursor::KeepAnchor);
    edited->setTextCursor(cursor);
    viewBar->setValue(c.scroll);
    editBar->setValue(c.scroll);
    EXPECT_EQ(viewed->FirstVisibleRow(), std::size_t(c.scroll));
    viewed->clearFocus();
    edited->clearFocus();
    EXPECT_EQ(Differs(viewed->grab().toImage(), edited->grab().toImage()), "");
    // With the focus: the caret, and the selection in the active colours.
    const auto focused = [](QWidget& box) {
      box.activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(&box));
      box.setFocus();
      EXPECT_TRUE(box.hasFocus());
      return box.grab().toImage();
    };
    const QImage focusedView = focused(*viewed);
    EXPECT_EQ(Differs(focusedView, focused(*edited)), "");
  }
}

TEST_F(ShownMemo, WrapsARowTooWideForTheBox) {
  std::vector<std::string> rows;
  for (int i = 0; i < 10000; ++i) rows.push_back(i == 1 ? "200.0" + std::string(60, ' ') + "wrapped " + std::string(30, 'w') : "row " + std::to_string(i));
  auto viewed = NewMemo();
  viewed->SetText(Joined(rows));
  auto edited = ReferenceEditor(rows);
  edited->verticalScrollBar()->setValue(0);
  EXPECT_EQ(Differs(viewed->viewport()->grab().toImage(), edited->viewport()->grab().toImage()), "");
  EXPECT_TRUE(SameText(viewed->Text(), Joined(rows)));
}

TEST_F(ShownMemo, AMillionRowsScrolledToTheEndShowTheLastRows) {
  const std::vector<TCurvePoint> points = Curve(0.0002);
  ASSERT_GE(points.size(), 1'000'000u);
  auto view = NewMemo();
  AppendInBlocks(*view, points, '.');
  view->verticalScrollBar()->setValue(0);
  view->setFocus();
  QTest::keyClick(view.get(), Qt::Key_End, Qt::ControlModifier);
  const std::size_t rows = points.size() + 1;  // and the empty row after the last break
  EXPECT_EQ(view->Caret(), (TMemoPosition{rows - 1, 0}));
  const std::size_t page = static_cast<std::size_t>(view->verticalScrollBar()->pageStep());
  ASSERT_GT(page, 5u);
  EXPECT_EQ(view->FirstVisibleRow(), rows - page);
  EXPECT_EQ(view->Lines().Row(view->FirstVisibleRow()).toStdString(),
            ResultLines(points, '.', points.size() - page + 1, points.size() - page + 2).at(0));

  // What is painted is what the editor shows at the end of the same last rows.
  auto edited = ReferenceEditor(ResultLines(points, '.', points.size() - 40));
  view->clearFocus();
  EXPECT_EQ(Differs(view->viewport()->grab().toImage(), edited->viewport()->grab().toImage()), "");
}

TEST_F(ShownMemo, SelectionsOverManyRowsAreCopiedWithLineBreaks) {
  const std::vector<TCurvePoint> points = Curve(0.002);
  const std::vector<std::string> lines = ResultLines(points, '.');
  auto memo = NewMemo();
  AppendInBlocks(*memo, points, '.', 4096);
  TMemoView* view = memo.get();
  view->setFocus();
  QClipboard* clipboard = QApplication::clipboard();

  // Keyboard: from the fourth character of the first row, three pages down and to the row's end.
  QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
  for (int i = 0; i < 3; ++i) QTest::keyClick(view, Qt::Key_Right);
  for (int i = 0; i < 3; ++i) QTest::keyClick(view, Qt::Key_PageDown, Qt::ShiftModifier);
  QTest::keyClick(view, Qt::Key_End, Qt::ShiftModifier);
  const std::size_t last = view->Caret().row;
  ASSERT_GT(last, 30u);
  EXPECT_EQ(view->Anchor(), (TMemoPosition{0, 3}));
  EXPECT_EQ(view->Caret().column, qsizetype(lines[last].size()));
  QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
  std::string expected = lines[0].substr(3) + "\n";
  for (std::size_t i = 1; i < last; ++i) expected += lines[i] + "\n";
  expected += lines[last];
  EXPECT_EQ(clipboard->text().toStdString(), expected);

  // Everything: each row with its line break.
  QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(view, Qt::Key_Insert, Qt::ControlModifier);
  EXPECT_TRUE(SameText(clipboard->text().toStdString(), Joined(lines, "\n")));

  // Mouse: from the left edge of a row to beyond the end of a row further down (with nothing
  // selected, since a press inside the selection would drag it).
  view->SetSelection({0, 0}, {0, 0});
  view->verticalScrollBar()->setValue(1000);
  QWidget* viewport = view->viewport();
  QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(1, 3));
  QTest::mouseMove(viewport, QPoint(viewport->width() - 2, viewport->height() - 8));
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(viewport->width() - 2, viewport->height() - 8));
  const std::size_t end = view->Caret().row;
  EXPECT_EQ(view->Anchor(), (TMemoPosition{1000, 0}));
  ASSERT_GT(end, 1005u);
  EXPECT_EQ(view->Caret().column, qsizetype(lines[end].size()));
  QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
  expected.clear();
  for (std::size_t i = 1000; i < end; ++i) expected += lines[i] + "\n";
  EXPECT_EQ(clipboard->text().toStdString(), expected + lines[end]);
}

// Offset of a place in text of ASCII rows joined by CR LF.
std::size_t OffsetOf(const std::vector<std::string>& lines, TMemoPosition at) {
  std::size_t offset = 0;
  for (std::size_t i = 0; i < at.row; ++i) offset += lines[i].size() + 2;
  return offset + static_cast<std::size_t>(at.column);
}

TEST_F(ShownMemo, EditsInAListChangeOnlyTheirPlaceAndUndoTakesThemBack) {
  const std::vector<TCurvePoint> points = Curve(0.02);
  const std::vector<std::string> lines = ResultLines(points, '.');
  const std::string text = Joined(lines);
  const TMemoPosition end{lines.size(), 0};
  const auto replaced = [&](TMemoPosition a, TMemoPosition b, const std::string& with) {
    const std::size_t from = OffsetOf(lines, std::min(a, b));
    return text.substr(0, from) + with + text.substr(OffsetOf(lines, std::max(a, b)));
  };
  const auto compose = [](QWidget* w, const QString& preedit, const QString& commit) {
    QInputMethodEvent composing(preedit, {});
    QCoreApplication::sendEvent(w, &composing);
    QInputMethodEvent committed;
    committed.setCommitString(commit);
    QCoreApplication::sendEvent(w, &committed);
  };
  const struct {
    const char* name;
    TMemoPosition anchor;
    TMemoPosition caret;
    std::function<void(QWidget*)> input;
    std::string expected;
  } cases[] = {
      {"a typed character goes in at the caret", {5005, 3}, {5005, 3}, [](QWidget* w) { QTest::keyClicks(w, "x"); },
       replaced({5005, 3}, {5005, 3}, "x")},
      {"characters typed in a row are one step of Undo", {40, 2}, {40, 2},
       [](QWidget* w) { QTest::keyClicks(w, "abc"); }, replaced({40, 2}, {40, 2}, "abc")},
      {"typing replaces a selection over rows", {5, 3}, {9, 2}, [](QWidget* w) { QTest::keyClicks(w, "y"); },
       replaced({5, 3}, {9, 2}, "y")},
      {"a selection made upwards", {12, 4}, {11, 1}, [](QWidget* w) { QTest::keyClicks(w, "z"); },
       replaced({11, 1}, {12, 4}, "z")},
      {"Enter splits the row", {7, 5}, {7, 5}, [](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); },
       replaced({7, 5}, {7, 5}, "\r\n")},
      {"Backspace at a row's start joins it to the row before", {8, 0}, {8, 0},
       [](QWidget* w) { QTest::keyClick(w, Qt::Key_Backspace); }, replaced({7, qsizetype(lines[7].size())}, {8, 0}, "")},
      {"Delete at the end changes nothing", end, end, [](QWidget* w) { QTest::keyClick(w, Qt::Key_Delete); }, text},
      {"paste", {3, 1}, {3, 1},
       [](QWidget* w) {
         QApplication::clipboard()->setText("p\nq");
         QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
       },
       replaced({3, 1}, {3, 1}, "p\r\nq")},
      {"a composition of the input method, committed over a selection", {20, 1}, {20, 4},
       [&](QWidget* w) { compose(w, QStringLiteral("おんど"), QStringLiteral("温度")); },
       replaced({20, 1}, {20, 4}, "温度")},
  };
  // The list as a calculation leaves it, and as Open leaves a large file.
  const std::function<void(TMemo&)> sources[] = {
      [&](TMemo& m) { AppendInBlocks(m, points, '.', 3000); },
      [&](TMemo& m) { m.SetText(text); },
  };
  for (const auto& fill : sources) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      auto memo = NewMemo();
      fill(*memo);
      memo->SetSelection(c.anchor, c.caret);
      memo->setFocus();
      c.input(memo.get());
      EXPECT_TRUE(SameText(memo->Text(), c.expected));
      EXPECT_EQ(memo->LineCount(), std::size_t(std::count(c.expected.begin(), c.expected.end(), '\n')));
      EXPECT_TRUE(memo->hasFocus());
      QTest::keyClick(memo.get(), Qt::Key_Z, Qt::ControlModifier);
      EXPECT_TRUE(SameText(memo->Text(), text));
      QTest::keyClick(memo.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
      EXPECT_TRUE(SameText(memo->Text(), c.expected));
    }
  }
}

// The input method's composition is shown at the caret, over the selection, and is no part of the
// text until it is committed; dropped, it leaves the text as it was.
TEST_F(ShownMemo, ACompositionIsShownAtTheCaretUntilCommitted) {
  auto memo = NewMemo();
  AppendInBlocks(*memo, Curve(0.2), '.', 300);
  const std::string text = memo->Text();
  memo->SetSelection({2, 3}, {2, 3});
  memo->setFocus();
  const QImage before = memo->viewport()->grab().toImage();
  QInputMethodEvent composing(QStringLiteral("おんど"), {});
  QCoreApplication::sendEvent(memo.get(), &composing);
  EXPECT_EQ(memo->Composition(), QStringLiteral("おんど"));
  EXPECT_EQ(memo->Text(), text);
  EXPECT_NE(Differs(memo->viewport()->grab().toImage(), before), "");
  const QRect caret = static_cast<QWidget*>(memo.get())->inputMethodQuery(Qt::ImCursorRectangle).toRect();
  EXPECT_GT(caret.left(), QFontMetrics(memo->font()).horizontalAdvance(QStringLiteral("200おんど")));

  QInputMethodEvent dropped;
  QCoreApplication::sendEvent(memo.get(), &dropped);
  EXPECT_TRUE(memo->Composition().isEmpty());
  EXPECT_EQ(memo->Text(), text);
  EXPECT_EQ(Differs(memo->viewport()->grab().toImage(), before), "");
}

// Where a place in a text is shown: the row holding the first `letter`, and its column there.
TMemoPosition PlaceOf(const TMemoLines& lines, char letter) {
  for (std::size_t row = 0; row < lines.RowCount(); ++row) {
    const qsizetype column = lines.Row(row).indexOf(QChar(letter));
    if (column >= 0) return {row, column};
  }
  return lines.End();
}

// A line far longer than the box is held in many rows; none of its edits may add or lose a line
// break, and none costs more than the rows it touches.
TEST_F(ShownMemo, EditsInAVeryLongLineKeepItOneLine) {
  // Letters mark places in the line: A at 1000, B at 2048, C at 3003, D at 4000, E at 4500.
  std::string row(5000, 'x');
  for (const auto& [letter, at] : {std::pair{'A', 1000}, {'B', 2048}, {'C', 3003}, {'D', 4000}, {'E', 4500}}) {
    row[static_cast<std::size_t>(at)] = letter;
  }
  const std::string text = "a\r\n" + row + "\r\nb";
  const auto with = [&](char at, std::size_t removed, const std::string& inserted) {
    std::string edited = text;
    return edited.replace(text.find(at) - removed, removed, inserted);
  };
  const struct {
    const char* name;
    char from;
    char to;
    std::function<void(TMemo&)> input;
    std::string expected;
  } cases[] = {
      {"nothing", 'A', 'A', [](TMemo&) {}, text},
      {"Enter", 'C', 'C', [](TMemo& m) { QTest::keyClick(&m, Qt::Key_Return); }, with('C', 0, "\r\n")},
      {"a character typed", 'E', 'E', [](TMemo& m) { QTest::keyClicks(&m, "y"); }, with('E', 0, "y")},
      {"a selection over the line's rows deleted", 'A', 'D', [](TMemo& m) { QTest::keyClick(&m, Qt::Key_Delete); },
       text.substr(0, text.find('A')) + text.substr(text.find('D'))},
      {"Backspace", 'B', 'B', [](TMemo& m) { QTest::keyClick(&m, Qt::Key_Backspace); }, with('B', 1, "")},
      {"Delete after Left", 'B', 'B',
       [](TMemo& m) {
         QTest::keyClick(&m, Qt::Key_Left);
         QTest::keyClick(&m, Qt::Key_Delete);
       },
       with('B', 1, "")},
      // At a joint, where B's row goes on in the next: the text expected is made below.
      {"Backspace at the start of a row that goes on from the one before", 'J', 'J',
       [](TMemo& m) { QTest::keyClick(&m, Qt::Key_Backspace); }, ""},
      {"Delete at the end of a row that goes on in the next", 'K', 'K',
       [](TMemo& m) { QTest::keyClick(&m, Qt::Key_Delete); }, ""},
      {"a long line pasted", 'A', 'A',
       [](TMemo& m) {
         QApplication::clipboard()->setText(QString(7000, u'p') + "\nq");
         QTest::keyClick(&m, Qt::Key_V, Qt::ControlModifier);
       },
       with('A', 0, std::string(7000, 'p') + "\r\nq")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto memo = NewMemo();
    memo->SetText(text);
    const TMemoLines& lines = memo->Lines();
    std::string expected = c.expected;
    if (c.from == 'J' || c.from == 'K') {
      // The row after B's, its first byte in the text, and its length.
      const std::size_t row = PlaceOf(lines, 'B').row + 1;
      ASSERT_TRUE(lines.IsJoined(row - 1) && lines.IsJoined(row));
      std::size_t start = 0;
      for (std::size_t r = 0; r < row; ++r) start += ListBytes(lines.Row(r), lines.Encoding()).size() + (lines.IsJoined(r) ? 0 : 2);
      const qsizetype length = lines.Row(row).size();
      const TMemoPosition at{row, c.from == 'J' ? 0 : length};
      memo->SetSelection(at, at);
      expected = text;
      expected.erase(c.from == 'J' ? start - 1 : start + static_cast<std::size_t>(length), 1);
    } else {
      memo->SetSelection(PlaceOf(lines, c.from), PlaceOf(lines, c.to));
    }
    memo->setFocus();
    c.input(*memo);
    EXPECT_TRUE(SameText(memo->Text(), expected));
    EXPECT_EQ(memo->LineCount(), std::size_t(std::count(expected.begin(), expected.end(), '\n')) + 1);
    QTest::keyClick(memo.get(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(memo.get(), Qt::Key_C, Qt::ControlModifier);
    QString copied = QApplication::clipboard()->text();
    copied.replace(u'\n', QStringLiteral("\r\n"));
    EXPECT_TRUE(SameText(copied.toStdString(), expected));
    while (memo->CanUndo()) memo->Undo();
    EXPECT_TRUE(SameText(memo->Text(), text));
    while (memo->CanRedo()) memo->Redo();
    EXPECT_TRUE(SameText(memo->Text(), expected));
  }
}

// The caret passes over the joints of a long line as over no character: Right and Left take one
// character a press, Down and Up one screen line, and none of them stops twice at a place.
TEST_F(ShownMemo, TheCaretWalksThroughALongLineOneStepAPress) {
  std::string line;
  for (int i = 0; line.size() < 3000; ++i) line += i % 9 == 0 ? "温度 " : "x";
  auto memo = NewMemo();
  memo->SetText(line);
  memo->setFocus();
  const std::size_t characters = static_cast<std::size_t>(DocumentText(line, TTextEncoding::Utf8).size());
  const TMemoPosition end = memo->Lines().End();
  const auto walk = [&](Qt::Key key, TMemoPosition from, TMemoPosition to) {
    memo->SetSelection(from, from);
    std::size_t presses = 0;
    for (TMemoPosition before = memo->Caret(); memo->Caret() != to && presses <= characters; ++presses) {
      QTest::keyClick(memo.get(), key);
      const TMemoPosition now = memo->Caret();
      const bool forward = key == Qt::Key_Right || key == Qt::Key_Down;
      EXPECT_TRUE(forward ? before < now : now < before) << presses;
      if (forward ? !(before < now) : !(now < before)) break;
      before = now;
    }
    return presses;
  };
  EXPECT_EQ(walk(Qt::Key_Right, {0, 0}, end), characters);
  EXPECT_EQ(walk(Qt::Key_Left, end, {0, 0}), characters);
  const std::size_t down = walk(Qt::Key_Down, {0, 0}, {end.row, memo->Caret().column});
  EXPECT_GT(down, memo->Lines().RowCount());  // each row has more than one screen line
  EXPECT_LT(walk(Qt::Key_Up, memo->Caret(), {0, memo->Caret().column}), characters);
}

// A character that code page 932 lacks, typed or pasted into a Shift-JIS list, is refused with a
// message: writing the list anew in UTF-8 would change every byte the user never touched (a
// Latin-1 file read as Shift-JIS: "\xe9\x73" is a character there, and would be saved as e9 a7 b8).
TEST_F(ShownMemo, ACharacterAShiftJisListLacksIsRefusedAndNothingChanges) {
  const std::string sjis = "\x89\xb7\x93\x78\r\n" + std::string(600, 'x') + "\r\nT";
  const std::string latin1 = "caf\xe9 na\xefve r\xe9sum\xe9";
  for (const std::string& text : {sjis, latin1}) {
    auto memo = NewMemo();
    memo->SetText(text);
    ASSERT_EQ(memo->Lines().Encoding(), TTextEncoding::ShiftJis);
    QStringList refusals;
    QObject::connect(memo.get(), &TMemoView::InputRefused, [&](const QString& m) { refusals << m; });
    memo->SetSelection(memo->Lines().End(), memo->Lines().End());
    memo->setFocus();
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("µ"));
    QCoreApplication::sendEvent(memo.get(), &typed);
    EXPECT_EQ(memo->Text(), text);
    ASSERT_EQ(refusals.size(), 1);
    EXPECT_TRUE(refusals[0].contains(QStringLiteral("「µ」(U+00B5)"))) << refusals[0].toStdString();
    // A paste holding such a character goes in not at all; one that fits goes in alone.
    QApplication::clipboard()->setText(QStringLiteral("温度µ"));
    QTest::keyClick(memo.get(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(memo->Text(), text);
    EXPECT_EQ(refusals.size(), 2);
    QKeyEvent fits(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("温"));
    QCoreApplication::sendEvent(memo.get(), &fits);
    EXPECT_EQ(memo->Text(), text + "\x89\xb7");
    EXPECT_FALSE(memo->CanRedo());
  }
}

// ---- in the window ----

class MemoInTheWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    form = std::make_unique<TForm1>();
    auto fake = std::make_unique<FakeDialogs>();
    dialogs = fake.get();
    form->SetUserDialogs(std::move(fake));
  }
  std::string Save(const char* name) {
    const QString path = folder.filePath(name);
    dialogs->answers.push_back(path);
    form->Button3->click();
    return ReadBytes(path);
  }

  QTemporaryDir folder;
  std::unique_ptr<TForm1> form;
  FakeDialogs* dialogs = nullptr;
};

// A screen reader hears each of the eight entries and the peak box by the name of its label.
TEST_F(MemoInTheWindow, EachEntryIsNamedAfterItsLabel) {
  const std::pair<TEdit*, const char16_t*> entries[] = {
      {form->Edit1, u"活性化エネルギーEt"}, {form->Edit2, u"脱出周波数νｔ"}, {form->Edit3, u"全トラップ数Nt"},
      {form->Edit4, u"測定開始温度To"},     {form->Edit5, u"測定終了温度Tend"}, {form->Edit6, u"温度上昇率β"},
      {form->Edit7, u"試料断面積S"},        {form->Edit8, u"積分間隔"},        {form->Edit9, u"最大値"},
  };
  for (const auto& [edit, label] : entries) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(edit);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), QString::fromUtf16(label)) << edit->objectName().toStdString();
  }
}

// A character that the opened Shift-JIS list lacks is refused in the window with the stop box,
// and the list is as it was.
TEST_F(MemoInTheWindow, ARefusedCharacterIsToldInTheStopBox) {
  const std::string latin1 = "caf\xe9 na\xefve r\xe9sum\xe9\r\n";
  form->Memo1->SetText(latin1);
  form->Memo1->SetSelection({0, 3}, {0, 3});
  QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("µ"));
  QCoreApplication::sendEvent(form->Memo1, &typed);
  EXPECT_EQ(form->Memo1->Text(), latin1);
  ASSERT_EQ(dialogs->boxes.size(), 1u);
  EXPECT_TRUE(dialogs->boxes[0].text.contains(QStringLiteral("µ")));
}

// A file with a NUL inside is opened up to it, and the user is told before anything is lost:
// what follows the NUL is not in the list, and a Save would not write it.
TEST_F(MemoInTheWindow, OpeningAFileWithANulSaysWhatALaterSaveLoses) {
  const struct {
    const char* name;
    std::string bytes;
    std::string shown;
    bool told;
  } cases[] = {
      {"a NUL in the middle", "a\r\nb\0c\r\n"s, "a\r\nb", true},
      {"a NUL as the last byte", "a\r\n\0"s, "a\r\n", true},
      {"no NUL", "a\r\nb", "a\r\nb", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs->boxes.clear();
    const QString path = folder.filePath(QStringLiteral("nul.txt"));
    WriteBytes(path, c.bytes);
    dialogs->answers.push_back(path);
    form->Button4->click();
    EXPECT_EQ(form->Memo1->Text(), c.shown);
    ASSERT_EQ(dialogs->boxes.size(), c.told ? 1u : 0u);
    if (c.told) {
      EXPECT_TRUE(dialogs->boxes[0].text.contains(QStringLiteral("NUL")));
    }
  }
}

TEST_F(MemoInTheWindow, SaveAfterAnUndoneEditIsByteForByteTheCalculatedList) {
  form->show();
  form->Edit8->setText("0.002");
  form->Button1->click();
  const std::string calculated = Save("calculated.txt");
  EXPECT_TRUE(SameText(calculated, Joined(ResultLines(Curve(0.002), '.'))));
  EXPECT_TRUE(SameText(Save("saved again.txt"), calculated));

  const std::pair<const char*, std::function<void(QWidget*)>> undo[] = {
      {"Backspace", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Backspace); }},
      {"Ctrl+Z", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Z, Qt::ControlModifier); }},
  };
  for (const auto& [name, input] : undo) {
    SCOPED_TRACE(name);
    form->Button1->click();
    QTest::keyClicks(form->Memo1, "q");
    input(form->Memo1);
    EXPECT_TRUE(SameText(Save("edited.txt"), calculated));
  }

  // A large file opened is shown, and saved back as it was.
  form->Button2->click();
  dialogs->answers.push_back(folder.filePath("calculated.txt"));
  form->Button4->click();
  EXPECT_EQ(form->Memo1->LineCount(), Curve(0.002).size());
  EXPECT_TRUE(SameText(Save("reopened.txt"), calculated));
  EXPECT_TRUE(dialogs->boxes.empty());
}

TEST_F(MemoInTheWindow, TheListIsOneTabStopInTheKeyboardOrder) {
  form->show();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  form->Button1->click();
  TMemo* memo = form->Memo1;
  const auto focused = [] { return QApplication::focusWidget(); };

  form->Button1->setFocus(Qt::TabFocusReason);
  QTest::keyClick(focused(), Qt::Key_Tab);
  EXPECT_EQ(focused(), memo);
  EXPECT_FALSE(memo->Anchor() != memo->Caret());  // tabbing in selects nothing
  QTest::keyClick(focused(), Qt::Key_Tab);
  EXPECT_EQ(focused(), form->BitBtn1);
  QTest::keyClick(focused(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(focused(), memo);

  // Enter starts a new line in the list; a composition keeps the place and the focus.
  const std::size_t lines = memo->LineCount();
  QTest::keyClick(memo, Qt::Key_Return);
  EXPECT_EQ(memo->LineCount(), lines + 1);
  QInputMethodEvent composing(QStringLiteral("か"), {});
  QCoreApplication::sendEvent(memo, &composing);
  EXPECT_EQ(focused(), memo);
  QTest::keyClick(focused(), Qt::Key_Tab);
  EXPECT_EQ(focused(), form->BitBtn1);
  QTest::keyClick(focused(), Qt::Key_Backtab, Qt::ShiftModifier);
  QTest::keyClick(focused(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(focused(), form->Button1);
}

}  // namespace
}  // namespace tsc
