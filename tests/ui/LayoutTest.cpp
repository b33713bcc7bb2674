// Form1's controls, keyboard behaviour and scrolling, and the result list's text model.
#include "ui/Unit1.h"

#include "tests/ui/FakeDialogs.h"

#include <QAbstractButton>
#include <QPointer>
#include <QApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

// Readable QString values in failure messages.
static void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace tsc {
namespace {

using namespace std::string_literals;
using namespace Qt::Literals::StringLiterals;

// Processes events until `done` holds or `ms` have passed.
bool WaitFor(const std::function<bool()>& done, int ms = 3000) {
  // Polls with a 10 ms wait between checks, so that events and timers run in between; with the
  // default 3000 ms it gives up after at most roughly 300 checks and returns false.
  QElapsedTimer timer;
  timer.start();
  // The condition is checked before the clock, so a condition that already holds returns true
  // without waiting at all.
  while (!done()) {
    if (timer.elapsed() > ms) return false;
    QTest::qWait(10);
  }
  return true;
}

// Each test gets a fresh window from NewForm in SetUp, and the unique_ptr destroys it when the
// fixture is torn down.
class FormTest : public ::testing::Test {
 protected:
  void SetUp() override { form = NewForm(); }

  // A window whose dialogs answer Cancel at once, so that a pressed file button returns.
  static std::unique_ptr<TForm1> NewForm() {
    auto f = std::make_unique<TForm1>();
    // The dialogs are replaced right after construction, so every FormTest starts with FakeDialogs
    // in place; QtDialogsTest below exercises the real TQtUserDialogs on its own.
    f->SetUserDialogs(std::make_unique<FakeDialogs>());
    return f;
  }

  // Keyboard tests need the window to be active so that key clicks and QApplication::focusWidget
  // reflect it; an ASSERT failing here ends only this helper, and the calling test then goes on.
  void ShowActive() {
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  }

  // May return null when nothing has focus, so callers that print its name check it first.
  static QWidget* Focused() { return QApplication::focusWidget(); }

  std::unique_ptr<TForm1> form;
};

// The expected class of each control row; ClassOf turns it into the qualified meta-object class
// name.
enum class TKind { Label, Bevel, Edit, Button, BitBtn, Memo, Chart };

// One row per control of TForm1: `name` is both its objectName and the member that `member`
// returns.
struct TControlRow {
  const char* name;
  std::function<QWidget*(TForm1&)> member;
  TKind kind;
  QRect rect;  // for labels, left and top bind; the size is the one the text takes in the font
  QString text;
  int fontPixels;  // 0: not checked (bevel, chart)
  bool boldItalic;
  int tab;  // place in the keyboard order; -1 never focused
};

// Expands to two initializers, the member's name as a string literal and a lambda returning that
// member, so each table row starts with name and accessor; the #undef after the table keeps the
// macro local.
#define CONTROL(name) #name, [](TForm1& f) -> QWidget* { return f.name; }

// Tab places run from 0 to 14 without gaps, which gives the 15 stops the Tab test expects; labels,
// bevels and the chart carry -1.
std::vector<TControlRow> ControlTable() {
  return {
      {CONTROL(Label1), TKind::Label, {16, 56, 113, 13}, u"活性化エネルギーEt"_s, 13, false, -1},
      {CONTROL(Label2), TKind::Label, {48, 80, 82, 13}, u"脱出周波数νｔ"_s, 13, false, -1},
      {CONTROL(Label3), TKind::Label, {56, 104, 78, 13}, u"全トラップ数Nt"_s, 13, false, -1},
      {CONTROL(Label4), TKind::Label, {40, 128, 93, 13}, u"測定開始温度To"_s, 13, false, -1},
      {CONTROL(Label5), TKind::Label, {24, 152, 106, 13}, u"測定終了温度Tend"_s, 13, false, -1},
      {CONTROL(Label6), TKind::Label, {56, 176, 78, 13}, u"温度上昇率β"_s, 13, false, -1},
      {CONTROL(Label7), TKind::Label, {56, 200, 73, 13}, u"試料断面積S"_s, 13, false, -1},
      {CONTROL(Label8), TKind::Label, {80, 232, 52, 13}, u"積分間隔"_s, 13, false, -1},
      {CONTROL(Bevel2), TKind::Bevel, {8, 40, 281, 305}, {}, 0, false, -1},
      {CONTROL(Label9), TKind::Label, {400, 280, 48, 16}, u"最大値"_s, 16, false, -1},
      {CONTROL(Bevel1), TKind::Bevel, {296, 272, 313, 58}, {}, 0, false, -1},
      {CONTROL(Label10), TKind::Label, {416, 24, 48, 12}, u"測定結果"_s, 12, false, -1},
      {CONTROL(Label11), TKind::Label, {184, 9, 193, 16}, u"TSC法による計算プログラム"_s, 16, false, -1},
      {CONTROL(Label12), TKind::Label, {232, 64, 27, 12}, u"（eＶ）"_s, 12, false, -1},
      {CONTROL(Label13), TKind::Label, {232, 88, 27, 12}, u"（Ｈｚ）"_s, 12, false, -1},
      {CONTROL(Label14), TKind::Label, {232, 112, 42, 12}, u"（㎝＾-2）"_s, 12, false, -1},
      {CONTROL(Label15), TKind::Label, {232, 136, 21, 12}, u"（Ｋ）"_s, 12, false, -1},
      {CONTROL(Label16), TKind::Label, {232, 160, 21, 12}, u"（Ｋ）"_s, 12, false, -1},
      {CONTROL(Label17), TKind::Label, {232, 184, 51, 12}, u"（Ｋ／min）"_s, 12, false, -1},
      {CONTROL(Label18), TKind::Label, {232, 208, 41, 12}, u"（mm^2）"_s, 12, false, -1},
      {CONTROL(Label19), TKind::Label, {232, 240, 21, 12}, u"（Ｋ）"_s, 12, false, -1},
      {CONTROL(Label20), TKind::Label, {304, 40, 42, 16}, u"Ｔ（Ｋ）"_s, 16, true, -1},
      {CONTROL(Label21), TKind::Label, {400, 40, 61, 16}, u"Ｉｔｓｃ（Ａ）"_s, 16, true, -1},
      {CONTROL(Edit1), TKind::Edit, {144, 56, 81, 20}, u"0.8"_s, 12, false, 0},
      {CONTROL(Edit2), TKind::Edit, {144, 80, 81, 20}, u"1e8"_s, 12, false, 1},
      {CONTROL(Edit3), TKind::Edit, {144, 104, 81, 20}, u"1e13"_s, 12, false, 2},
      {CONTROL(Edit4), TKind::Edit, {144, 128, 81, 20}, u"200"_s, 12, false, 3},
      {CONTROL(Edit5), TKind::Edit, {144, 152, 81, 20}, u"400"_s, 12, false, 4},
      {CONTROL(Edit6), TKind::Edit, {144, 176, 81, 20}, u"2"_s, 12, false, 5},
      {CONTROL(Edit7), TKind::Edit, {144, 200, 81, 20}, u"1"_s, 12, false, 6},
      {CONTROL(Edit8), TKind::Edit, {144, 232, 81, 20}, u"0.2"_s, 12, false, 7},
      {CONTROL(Button1), TKind::Button, {16, 272, 75, 25}, u"計算"_s, 12, false, 8},
      {CONTROL(Memo1), TKind::Memo, {304, 56, 297, 209}, u"\r\n"_s, 12, false, 9},
      {CONTROL(BitBtn1), TKind::BitBtn, {192, 272, 75, 25}, u"閉じる(&C)"_s, 12, false, 10},
      {CONTROL(Chart1), TKind::Chart, {96, 352, 400, 193}, {}, 0, false, -1},
      {CONTROL(Button2), TKind::Button, {104, 272, 75, 25}, u"CLEAR"_s, 12, false, 11},
      {CONTROL(Button3), TKind::Button, {48, 312, 75, 25}, u"ファイル保存"_s, 12, false, 12},
      {CONTROL(Button4), TKind::Button, {160, 312, 75, 25}, u"ファイルを開く"_s, 12, false, 13},
      {CONTROL(Edit9), TKind::Edit, {304, 296, 297, 20}, u""_s, 12, false, 14},
  };
}

#undef CONTROL

// Each enumerator has its case; the empty string after the switch is reached only for a value
// outside the enum, and it would then fail the STREQ.
const char* ClassOf(TKind kind) {
  switch (kind) {
    case TKind::Label: return "tsc::TLabel";
    case TKind::Bevel: return "tsc::TBevel";
    case TKind::Edit: return "tsc::TEdit";
    case TKind::Button: return "tsc::TButton";
    case TKind::BitBtn: return "tsc::TBitBtn";
    case TKind::Memo: return "tsc::TMemo";
    case TKind::Chart: return "tsc::TChart";
  }
  return "";
}

// Tries label, line edit, any button, then TMemo, and the first cast that succeeds gives the text;
// bevel and chart match none and give an empty QString, as their rows expect.
QString TextOf(QWidget* control) {
  if (auto* label = qobject_cast<QLabel*>(control)) return label->text();
  if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text();
  if (auto* button = qobject_cast<QAbstractButton*>(control)) return button->text();
  if (auto* memo = qobject_cast<TMemo*>(control)) return QString::fromStdString(memo->Text());
  return {};
}

// The controls in keyboard order.
std::vector<QWidget*> TabStops(TForm1& form) {
  // The map sorts by tab number, so the stops come out in keyboard order whatever the table order
  // is: Button2 (11), listed after Chart1, lands after BitBtn1 (10).
  std::map<int, QWidget*> byTab;
  for (const TControlRow& row : ControlTable())
    if (row.tab >= 0) byTab[row.tab] = row.member(form);
  std::vector<QWidget*> stops;
  for (const auto& [tab, control] : byTab) stops.push_back(control);
  return stops;
}

// Checks for each row the object name, that findChild finds the same widget, the meta-object
// class, geometry, text, font and focus policy.
TEST_F(FormTest, EveryControlHasItsKindPlaceTextFontAndFocusSetting) {
  for (const TControlRow& row : ControlTable()) {
    SCOPED_TRACE(row.name);
    QWidget* control = row.member(*form);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->objectName(), QString::fromLatin1(row.name));
    EXPECT_EQ(form->findChild<QWidget*>(QString::fromLatin1(row.name)), control);
    EXPECT_STREQ(control->metaObject()->className(), ClassOf(row.kind));
    // A label's size follows its text in the actual font, so only its top-left corner is compared;
    // every other control must match its whole designed rectangle.
    if (row.kind == TKind::Label)
      EXPECT_EQ(control->pos(), row.rect.topLeft());
    else
      EXPECT_EQ(control->geometry(), row.rect);
    EXPECT_EQ(TextOf(control), row.text);
    // A zero fontPixels (bevel, chart) skips all font checks, including the face check.
    if (row.fontPixels != 0) {
      EXPECT_EQ(control->font().pixelSize(), row.fontPixels);
      EXPECT_EQ(control->font().bold(), row.boldItalic);
      EXPECT_EQ(control->font().italic(), row.boldItalic);
      // The face actually used: a Japanese gothic, not a Latin-only default.
      EXPECT_TRUE(QFontInfo(control->font()).family().startsWith(u"IPA"_s))
          << QFontInfo(control->font()).family().toStdString();
    }
    // A row with tab -1 must take no focus at all; every tab stop takes focus both by Tab and by
    // click.
    const Qt::FocusPolicy focus = control->focusPolicy();
    if (row.tab < 0)
      EXPECT_EQ(focus, Qt::NoFocus);
    else
      EXPECT_EQ(focus, Qt::StrongFocus);
  }
}

TEST_F(FormTest, LabelsShowTheirWholeTextAndOverlapNoOtherControl) {
  // Bevels are left out of the overlap check because labels sit inside them: Label9 at (400, 280)
  // lies within Bevel1's 296..609 by 272..330.
  std::vector<std::pair<const char*, QWidget*>> controls;
  for (const TControlRow& row : ControlTable())
    if (row.kind != TKind::Bevel) controls.emplace_back(row.name, row.member(*form));
  for (const TControlRow& row : ControlTable()) {
    if (row.kind != TKind::Label) continue;
    SCOPED_TRACE(row.name);
    auto* label = static_cast<QLabel*>(row.member(*form));
    const QFontMetrics metrics(label->font());
    // The label must be at least as wide as its text's advance and as tall as one line, so nothing
    // is clipped.
    EXPECT_GE(label->width(), metrics.horizontalAdvance(label->text()));
    EXPECT_GE(label->height(), metrics.height());
    // Another face than the designed one may change the size a little, not grossly.
    EXPECT_LE(std::abs(label->width() - row.rect.width()), row.rect.width() / 4 + 2);
    EXPECT_LE(std::abs(label->height() - row.rect.height()), 3);
    // A label may reach a few pixels below its designed height (the column headings touch the
    // result list); those pixels go under the control below, which is created later and so lies
    // above. Within the designed height nothing overlaps.
    const QRect designed(label->pos(), QSize(label->width(), row.rect.height()));
    for (const auto& [otherName, other] : controls) {
      if (other == label) continue;
      EXPECT_FALSE(designed.intersects(other->geometry())) << "overlaps " << otherName;
      // Beyond the designed height, an overlap is allowed only with a sibling created later: later
      // children in the parent's list paint above earlier ones, so the extra pixels are hidden.
      if (label->geometry().intersects(other->geometry()) && other->parentWidget() == label->parentWidget()) {
        EXPECT_GT(label->parentWidget()->children().indexOf(other), label->parentWidget()->children().indexOf(label))
            << otherName << " lies below";
      }
    }
  }
}

TEST_F(FormTest, WindowOpensAtItsPlaceWithItsTitleColourAndDialogSettings) {
  EXPECT_EQ(form->windowTitle(), u"Form1"_s);
  EXPECT_EQ(form->font().pixelSize(), 12);
  // The window background must equal the button face colour.
  EXPECT_EQ(form->palette().color(QPalette::Window), form->palette().color(QPalette::Button));
  // The title label Label11 is drawn in magenta.
  EXPECT_EQ(form->Label11->palette().color(QPalette::WindowText), QColor(255, 0, 255));
  ShowActive();
  // Once the frame is known, the client area gives way to it.
  EXPECT_TRUE(WaitFor([&] { return form->frameGeometry() == QRect(211, 134, 635, 612); }))
      << form->frameGeometry().x() << "," << form->frameGeometry().y() << " "
      << form->frameGeometry().width() << "x" << form->frameGeometry().height();

  // The save dialog has no default extension and asks before overwriting; the open dialog adds
  // "txt", accepts a file that does not exist and starts with no name.
  EXPECT_EQ(form->SaveDialog1.kind, TFileDialog::Kind::Save);
  EXPECT_EQ(form->SaveDialog1.Filter, u"テキストファイル (*.txt)"_s);
  EXPECT_TRUE(form->SaveDialog1.DefaultExt.isEmpty());
  EXPECT_TRUE(form->SaveDialog1.OverwritePrompt);
  EXPECT_EQ(form->OpenDialog1.kind, TFileDialog::Kind::Open);
  EXPECT_EQ(form->OpenDialog1.Filter, u"テキストファイル (*.txt)"_s);
  EXPECT_EQ(form->OpenDialog1.DefaultExt, u"txt"_s);
  EXPECT_FALSE(form->OpenDialog1.FileMustExist);
  EXPECT_TRUE(form->OpenDialog1.FileName.isEmpty());
}

TEST_F(FormTest, TabWalksTheKeyboardOrderBothWaysAndSelectsEntryTexts) {
  ShowActive();
  const std::vector<QWidget*> stops = TabStops(*form);
  // Tab places 0 to 14 give 15 stops.
  ASSERT_EQ(stops.size(), 15u);
  // On activation the first stop, Edit1, has the focus with all of its text selected.
  ASSERT_EQ(Focused(), form->Edit1);
  EXPECT_EQ(form->Edit1->selectedText(), u"0.8"_s);

  // Two rounds forward, so the wrap from the last stop to the first is walked as well.
  for (std::size_t step = 1; step <= 2 * stops.size(); ++step) {
    QTest::keyClick(Focused(), Qt::Key_Tab);
    QWidget* expected = stops[step % stops.size()];
    SCOPED_TRACE(expected->objectName().toStdString() + " at step " + std::to_string(step));
    ASSERT_EQ(Focused(), expected) << "focus in " << (Focused() ? Focused()->objectName().toStdString() + " " + Focused()->metaObject()->className() : "none");
    // Entering an entry by keyboard must select its whole text.
    if (auto* edit = qobject_cast<QLineEdit*>(expected)) {
      EXPECT_EQ(edit->selectedText(), edit->text());
    }
  }
  // Step s expects index (30 - s) % 15: step 1 gives 14 (Edit9), step 15 gives 0 (Edit1), step 16
  // wraps to 14 again.
  for (std::size_t step = 1; step <= 2 * stops.size(); ++step) {
    QTest::keyClick(Focused(), Qt::Key_Backtab, Qt::ShiftModifier);
    QWidget* expected = stops[(2 * stops.size() - step) % stops.size()];
    SCOPED_TRACE(expected->objectName().toStdString() + " at step " + std::to_string(step));
    ASSERT_EQ(Focused(), expected) << "focus in " << (Focused() ? Focused()->objectName().toStdString() + " " + Focused()->metaObject()->className() : "none");
    if (auto* edit = qobject_cast<QLineEdit*>(expected)) {
      EXPECT_EQ(edit->selectedText(), edit->text());
    }
  }
}

TEST_F(FormTest, MouseClickInAnEntryPlacesTheCaretWithoutSelecting) {
  ShowActive();
  // A click at (40, 10) inside Edit3 must focus it without selecting, and Edit1, which held the
  // focus with its text selected, loses its selection.
  QTest::mouseClick(form->Edit3, Qt::LeftButton, {}, QPoint(40, 10));
  ASSERT_EQ(Focused(), form->Edit3);
  EXPECT_FALSE(form->Edit3->hasSelectedText());
  EXPECT_FALSE(form->Edit1->hasSelectedText());
}

TEST_F(FormTest, EnterInAnEntryAndEscapeAnywherePressNoButton) {
  ShowActive();
  // One spy for each of the five buttons records any click during the whole test.
  std::vector<std::unique_ptr<QSignalSpy>> spies;
  for (QAbstractButton* button : {static_cast<QAbstractButton*>(form->Button1), static_cast<QAbstractButton*>(form->Button2),
                                  static_cast<QAbstractButton*>(form->Button3), static_cast<QAbstractButton*>(form->Button4),
                                  static_cast<QAbstractButton*>(form->BitBtn1)})
    spies.push_back(std::make_unique<QSignalSpy>(button, &QAbstractButton::clicked));

  // Edit9 is included as well as the parameter entries; Return and keypad Enter are distinct keys
  // and are sent separately.
  for (QLineEdit* edit : {form->Edit1, form->Edit5, form->Edit8, form->Edit9}) {
    edit->setFocus(Qt::TabFocusReason);
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(edit, Qt::Key_Escape);
  }
  // Escape is also tried on a push button, on the close button and in the result list.
  for (QWidget* control : {static_cast<QWidget*>(form->Button1), static_cast<QWidget*>(form->BitBtn1),
                           static_cast<QWidget*>(form->Memo1)}) {
    control->setFocus(Qt::TabFocusReason);
    QTest::keyClick(control, Qt::Key_Escape);
  }
  QTest::qWait(150);  // longer than a mnemonic's animated click
  for (const auto& spy : spies) EXPECT_EQ(spy->count(), 0);
  // Escape did not close the window, and the Enter keys left Edit1's text as it was.
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->Edit1->text(), u"0.8"_s);
}

TEST_F(FormTest, EnterOrSpacePressesTheFocusedButtonOnce) {
  ShowActive();
  const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
      {Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Enter, Qt::KeypadModifier}, {Qt::Key_Space, Qt::NoModifier}};
  // The spy is made after the focus is set, so its count covers only the one key; exactly one
  // click rules out both a missed press and a double one.
  for (QPushButton* button : {form->Button1, form->Button2, form->Button3, form->Button4}) {
    for (const auto& [key, modifiers] : keys) {
      SCOPED_TRACE(button->objectName().toStdString() + " key " + std::to_string(key));
      button->setFocus(Qt::TabFocusReason);
      QSignalSpy clicked(button, &QAbstractButton::clicked);
      QTest::keyClick(button, key, modifiers);
      EXPECT_EQ(clicked.count(), 1);
    }
  }
  EXPECT_TRUE(form->isVisible());

  // Return on BitBtn1 presses it, and that press hides the window.
  form->BitBtn1->setFocus(Qt::TabFocusReason);
  QTest::keyClick(form->BitBtn1, Qt::Key_Return);
  EXPECT_FALSE(form->isVisible());
}

TEST_F(FormTest, AltCClosesTheWindowWhereverTheFocusIs) {
  const std::vector<std::function<QWidget*(TForm1&)>> focusAt = {
      [](TForm1& f) -> QWidget* { return f.Edit5; },
      [](TForm1& f) -> QWidget* { return f.Memo1; },
      [](TForm1& f) -> QWidget* { return f.Button2; },
  };
  // Each case closes the window, so each iteration builds a new one; the assignment destroys the
  // previous window.
  for (std::size_t i = 0; i < focusAt.size(); ++i) {
    SCOPED_TRACE(i);
    form = NewForm();
    ShowActive();
    QWidget* control = focusAt[i](*form);
    control->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(Focused(), control);
    QTest::keyClick(control, Qt::Key_C, Qt::AltModifier);
    // Alt+C triggers the "&C" mnemonic of BitBtn1, whose animated click arrives later, so the
    // hidden window is waited for rather than checked at once.
    EXPECT_TRUE(WaitFor([&] { return !form->isVisible(); }));
    EXPECT_EQ(form->Memo1->Text(), "\r\n");  // the key typed nothing
  }
}

// The result list takes Return as a line break but gives Tab back to the keyboard order.
TEST_F(FormTest, EnterInTheResultListStartsALineAndTabLeavesIt) {
  ShowActive();
  QWidget* editor = form->Memo1;
  form->Memo1->setFocus(Qt::TabFocusReason);
  ASSERT_EQ(Focused(), editor);
  QTest::keyClicks(editor, "x");
  QTest::keyClick(editor, Qt::Key_Return);
  QTest::keyClicks(editor, "y");
  // The list starts as "\r\n" (see the control table), and typing x, Return and y gives two lines.
  EXPECT_EQ(form->Memo1->Text(), "x\r\ny\r\n");
  EXPECT_EQ(form->Memo1->LineCount(), 2u);
  // Anchor equal to Caret means nothing is selected after typing.
  EXPECT_EQ(form->Memo1->Anchor(), form->Memo1->Caret());

  // Tab moves on from Memo1 (place 9) to BitBtn1 (place 10) and inserts no tab character into the
  // text.
  QTest::keyClick(editor, Qt::Key_Tab);
  EXPECT_EQ(Focused(), form->BitBtn1);
  EXPECT_EQ(form->Memo1->Text(), "x\r\ny\r\n");
}

// The controls' extent is 609 by 545: Bevel1 ends at 296 + 313 = 609 and Chart1 at 352 + 193 =
// 545, so one pixel less in either direction brings in that direction's scroll bar.
TEST_F(FormTest, ScrollBarsAppearBelowTheControlsExtentAndTheControlsScroll) {
  struct TRow {
    const char* name;
    QSize client;
    bool horizontal;
    bool vertical;
  };
  const TRow rows[] = {
      {"opening size", {635, 612}, false, false},
      {"exactly the extent", {609, 545}, false, false},
      {"one pixel too narrow", {608, 600}, true, false},
      {"one pixel too low", {700, 544}, false, true},
      {"both too small", {300, 200}, true, true},
  };
  ShowActive();
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    form->resize(row.client);
    // Lets the resize and the scroll area's layout events run before the bars are inspected.
    QTest::qWait(1);
    EXPECT_EQ(form->ScrollBox()->horizontalScrollBar()->isVisible(), row.horizontal);
    EXPECT_EQ(form->ScrollBox()->verticalScrollBar()->isVisible(), row.vertical);
  }

  // With the last size 300 by 200 the vertical bar shows; scrolled to its end, the chart's top in
  // window coordinates must be its designed 352 minus the scroll value.
  QScrollBar* vertical = form->ScrollBox()->verticalScrollBar();
  vertical->setValue(vertical->maximum());
  ASSERT_GT(vertical->value(), 0);
  EXPECT_EQ(form->Chart1->mapTo(form.get(), QPoint(0, 0)).y(), 352 - vertical->value());
}

TEST_F(FormTest, BevelDrawsASunkenOutlineAndNoFill) {
  ShowActive();
  const QImage image = form->Bevel1->grab().toImage();
  const QPalette& colours = form->Bevel1->palette();
  // Indexes of the last column and row of the grabbed image.
  const int right = image.width() - 1;
  const int bottom = image.height() - 1;
  const QRgb shadow = colours.color(QPalette::Dark).rgb();
  const QRgb highlight = colours.color(QPalette::Light).rgb();
  // With equal colours the edge checks below could not tell a sunken outline from a raised one.
  ASSERT_NE(shadow, highlight);
  // Left and top edges are dark and right and bottom edges are light, which draws a sunken frame;
  // the midpoint of each edge is sampled.
  EXPECT_EQ(image.pixel(0, bottom / 2), shadow);
  EXPECT_EQ(image.pixel(right / 2, 0), shadow);
  EXPECT_EQ(image.pixel(right, bottom / 2), highlight);
  EXPECT_EQ(image.pixel(right / 2, bottom), highlight);
  // Inside, the window's background shows through (left of the peak caption).
  EXPECT_EQ(image.pixel(4, 4), form->palette().color(QPalette::Window).rgb());
}

// ---- the result list's text model ----

struct TMemoRow {
  // `apply` edits a new memo; `text` and `lines` are what Text and LineCount must then report.
  const char* name;
  std::function<void(TMemo&)> apply;
  std::string text;
  std::size_t lines;
};

// Only CR LF breaks a line, and a final break adds none: "\r\n\r\nb\r\n" holds the lines "", ""
// and "b", so 3.
TEST(MemoTest, TextAndLineCountFollowTheEditsLikeALineList) {
  const std::string longLine(5000, 'x');
  // The s suffix keeps the embedded NUL in the string; a plain literal converted to std::string
  // would stop at the NUL.
  const std::string keptExactly = "温度\u00a0T\tA\0B\u2028C"s;
  // In the lone-CR row, "a\r" keeps its CR inside line a, so AppendLine first adds a break, giving
  // "a\r\r\nb\r\n" with 2 lines.
  const TMemoRow rows[] = {
      {"new memo is empty", [](TMemo&) {}, "", 0},
      {"one empty line", [](TMemo& m) { m.SetText("\r\n"); }, "\r\n", 1},
      {"one line without a break", [](TMemo& m) { m.SetText("a"); }, "a", 1},
      {"two lines, the last without a break", [](TMemo& m) { m.SetText("a\r\nb"); }, "a\r\nb", 2},
      {"final break adds no line", [](TMemo& m) { m.SetText("a\r\n"); }, "a\r\n", 1},
      {"empty lines in between count", [](TMemo& m) { m.SetText("\r\n\r\nb\r\n"); }, "\r\n\r\nb\r\n", 3},
      {"clear after the empty line", [](TMemo& m) { m.SetText("\r\n"); m.Clear(); }, "", 0},
      {"append to empty", [](TMemo& m) { m.AppendLine("a"); }, "a\r\n", 1},
      {"append an empty line to empty", [](TMemo& m) { m.AppendLine(""); }, "\r\n", 1},
      {"append two empty lines", [](TMemo& m) { m.AppendLine(""); m.AppendLine(""); }, "\r\n\r\n", 2},
      {"append after the start's empty line", [](TMemo& m) { m.SetText("\r\n"); m.AppendLine("a"); }, "\r\na\r\n", 2},
      {"append after a final break", [](TMemo& m) { m.SetText("a\r\n"); m.AppendLine("b"); }, "a\r\nb\r\n", 2},
      {"append after a line without a break", [](TMemo& m) { m.SetText("a"); m.AppendLine("b"); }, "a\r\nb\r\n", 2},
      {"append after clear", [](TMemo& m) { m.SetText("a\r\nb"); m.Clear(); m.AppendLine("c"); }, "c\r\n", 1},
      {"append a line holding a break", [](TMemo& m) { m.AppendLine("a\r\nb"); }, "a\r\nb\r\n", 2},
      {"append a block", [](TMemo& m) { m.SetText("x"); m.AppendLines({"a", "", "b"}); }, "x\r\na\r\n\r\nb\r\n", 4},
      {"append an empty block", [](TMemo& m) { m.SetText("x"); m.AppendLines({}); }, "x", 1},
      {"block after line", [](TMemo& m) { m.AppendLine("a"); m.AppendLines({"b"}); m.AppendLine("c"); }, "a\r\nb\r\nc\r\n", 3},
      {"lone LF and CR stay inside their line", [](TMemo& m) { m.SetText("a\nb\rc"); }, "a\nb\rc", 1},
      {"CR before CR LF", [](TMemo& m) { m.SetText("a\r\r\nb"); }, "a\r\r\nb", 2},
      {"LF CR is no break", [](TMemo& m) { m.SetText("a\n\rb"); }, "a\n\rb", 1},
      {"text ending in a lone CR gets a break before an appended line",
       [](TMemo& m) { m.SetText("a\r"); m.AppendLine("b"); }, "a\r\r\nb\r\n", 2},
      {"no-break space, tab, NUL and line separator kept",
       [&](TMemo& m) { m.SetText(keptExactly); }, keptExactly, 1},
      {"characters the editor reserves are kept",
       [](TMemo& m) { m.SetText("a\u2029b\uFDD0c\uFDD3"); }, "a\u2029b\uFDD0c\uFDD3", 1},
      {"bytes that are not UTF-8 are kept", [](TMemo& m) { m.SetText("a\xff"); }, "a\xff", 1},
      {"a long line stays one line", [&](TMemo& m) { m.SetText(longLine); }, longLine, 1},
      {"set text replaces everything", [](TMemo& m) { m.AppendLine("a"); m.SetText("b"); }, "b", 1},
  };
  // Each row gets a new memo, so no row depends on an earlier one.
  for (const TMemoRow& row : rows) {
    SCOPED_TRACE(row.name);
    TMemo memo;
    row.apply(memo);
    EXPECT_EQ(memo.Text(), row.text);
    EXPECT_EQ(memo.LineCount(), row.lines);
  }
}

// "x" gains a break before the block (3 bytes), and each of the 20000 lines adds its length plus 2
// bytes for CR LF, giving 20001 lines.
TEST(MemoTest, AppendLinesAddsEveryLine) {
  TMemo memo;
  memo.SetText("x");
  std::vector<std::string> lines(20000, "200.0           1.23456789012345E-10");
  memo.AppendLines(lines);
  EXPECT_EQ(memo.LineCount(), 20001u);
  EXPECT_EQ(memo.Text().size(), 3 + 20000 * (lines[0].size() + 2));
}

TEST(MemoTest, AppendedLinesScrollIntoViewAndLongLinesWrapOnScreenOnly) {
  TMemo memo;
  // The same size as Memo1's designed rectangle.
  memo.resize(297, 209);
  memo.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&memo));
  for (int i = 0; i < 200; ++i) memo.AppendLine("line " + std::to_string(i));
  QScrollBar* vertical = memo.verticalScrollBar();
  // After 200 appended lines the list must scroll and stay at its end, showing the last line.
  EXPECT_GT(vertical->maximum(), 0);
  EXPECT_EQ(vertical->value(), vertical->maximum());

  // A line of over 400 characters stays one line of text; it wraps on screen, so no horizontal
  // scroll bar appears.
  const std::string longLine = "200.0" + std::string(400, ' ') + "1.23456789012345E-10";
  memo.SetText(longLine);
  EXPECT_EQ(memo.Text(), longLine);
  EXPECT_EQ(memo.LineCount(), 1u);
  EXPECT_FALSE(memo.horizontalScrollBar()->isVisible());
}

// ---- the real dialogs behind the seam ----

// Answers the modal windows that open while it lives: the first with `answer`; any later one,
// and the first again if it stays open, is recorded and rejected, so a question that should not
// come cannot hang the test.
class TModalAnswerer {
 public:
  // The modal window on top. Without an active window (off-screen, under load) Qt may not report
  // one as active, so any shown modal dialog counts, the newest first.
  static QWidget* TopModal() {
    if (QWidget* active = QApplication::activeModalWidget()) return active;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
      if ((*it)->isVisible() && (*it)->isModal()) return *it;
    }
    return nullptr;
  }

  // A 10 ms timer looks for a modal window; a modal dialog's exec runs a nested event loop that
  // still fires this timer, which is how the answer reaches a blocking call.
  explicit TModalAnswerer(std::function<void(QWidget*)> answer) : answer_(std::move(answer)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget* modal = TopModal();
      if (!modal) return;
      if (!answered_) {
        // The first modal found is remembered; any modal on a later tick, including this one still
        // open, is recorded in `unexpected` and rejected if it is a QDialog.
        answered_ = modal;
        // Queued, so that this timer can fire again inside a box that the answer may open.
        QMetaObject::invokeMethod(modal, [this, modal] { answer_(modal); }, Qt::QueuedConnection);
        return;
      }
      unexpected.push_back(modal == answered_ ? std::string("the answered dialog stayed open")
                                              : modal->metaObject()->className());
      // A modal that is not a QDialog can only be recorded, not closed.
      if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    });
    timer_.start(10);
  }
  // Class names of unwanted modals, or a note that the answered one stayed open; tests expect it
  // to stay empty.
  std::vector<std::string> unexpected;

 private:
  std::function<void(QWidget*)> answer_;
  QPointer<QWidget> answered_;
  // Declared last, so it is destroyed first and stops firing before `answer_` goes away.
  QTimer timer_;
};

class QtDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    // Qt's file dialog keeps its state in the user's settings; keep them in a folder that lasts
    // as long as the test program.
    static QTemporaryDir settings;
    ASSERT_TRUE(settings.isValid());
    // Both the native and the INI user-scope settings point into that folder.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
  }
  // Full path of `name` inside this test's own folder.
  QString PathOf(const QString& name) const { return QDir(folder.path()).filePath(name); }

  // A new folder for each test, removed with its files when the fixture is destroyed.
  QTemporaryDir folder;
  TQtUserDialogs dialogs;
};

// Types `name` into the file dialog's name box and confirms, as a user would.
void TypeAndConfirm(QWidget* modal, const QString& name) {
  auto* dialog = qobject_cast<QFileDialog*>(modal);
  ASSERT_NE(dialog, nullptr);
  // If the box is missing, the ASSERT ends only this helper; the dialog then stays open and the
  // answerer records and rejects it.
  auto* nameBox = dialog->findChild<QLineEdit*>(u"fileNameEdit"_s);
  ASSERT_NE(nameBox, nullptr);
  nameBox->setText(name);
  static_cast<QDialog*>(dialog)->accept();  // QFileDialog's own accept() checks the name
}

TEST_F(QtDialogsTest, FileDialogsReturnTheTypedNameAsAFullPathWithoutAsking) {
  struct TRow {
    const char* name;
    TFileDialog::Kind kind;
    QString defaultExt;
    QString existing;  // a file made beforehand, or empty
    QString typed;
    QString returned;
  };
  // `returned` is a name inside the test folder; the first row shows that without a default
  // extension "data" comes back as typed.
  const TRow rows[] = {
      {"save keeps a name without extension", TFileDialog::Kind::Save, u""_s, u""_s, u"data"_s, u"data"_s},
      {"save replaces an existing file without a question", TFileDialog::Kind::Save, u""_s, u"old.txt"_s,
       u"old.txt"_s, u"old.txt"_s},
      {"open returns the name of a missing file", TFileDialog::Kind::Open, u"txt"_s, u""_s, u"missing.txt"_s,
       u"missing.txt"_s},
      {"open returns an existing file", TFileDialog::Kind::Open, u"txt"_s, u"there.txt"_s, u"there.txt"_s,
       u"there.txt"_s},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    // Opening for writing creates an empty file, which QFile closes when it leaves the scope.
    if (!row.existing.isEmpty()) {
      QFile file(PathOf(row.existing));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    TFileDialog dialog;
    dialog.kind = row.kind;
    dialog.Filter = u"テキストファイル (*.txt)"_s;
    dialog.DefaultExt = row.defaultExt;
    // The expected result is PathOf the typed bare name, so that name must come back resolved
    // against the folder of this proposed path.
    dialog.FileName = PathOf(u"proposed.txt"_s);
    // One answerer per row; it is destroyed at the end of the iteration, stopping its timer before
    // the next row.
    TModalAnswerer answerer([&](QWidget* modal) { TypeAndConfirm(modal, row.typed); });
    EXPECT_TRUE(dialogs.Execute(dialog, nullptr));
    EXPECT_EQ(dialog.FileName, PathOf(row.returned));
    // gtest evaluates the streamed message only on failure, so front() is reached only when the
    // vector is not empty.
    EXPECT_TRUE(answerer.unexpected.empty()) << answerer.unexpected.front();
  }
}

TEST_F(QtDialogsTest, CancelLeavesTheFileNameAsItWas) {
  TFileDialog dialog;
  dialog.kind = TFileDialog::Kind::Open;
  dialog.FileName = PathOf(u"proposed.txt"_s);
  TModalAnswerer answerer([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
  // Execute reports the cancel with false.
  EXPECT_FALSE(dialogs.Execute(dialog, nullptr));
  EXPECT_EQ(dialog.FileName, PathOf(u"proposed.txt"_s));
}

TEST_F(QtDialogsTest, StopBoxShowsItsTextAsWrittenWithTheStopIconAndOneOkButton) {
  // The defaults differ from the expected values, so a box that was never answered fails every
  // check below.
  QString text, caption;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  std::size_t buttons = 0;
  Qt::WindowModality modality = Qt::NonModal;
  TModalAnswerer answerer([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    // qt_msgbox_label is the object name of QMessageBox's text label.
    text = box->findChild<QLabel*>(u"qt_msgbox_label"_s)->text();
    caption = box->windowTitle();
    icon = box->icon();
    buttons = box->buttons().size();
    modality = box->windowModality();
    box->accept();
  });
  // The text holds markup-like tags so that rich-text rendering would show up as a changed label
  // text.
  dialogs.ShowStopBox(nullptr, u"ファイル <b>a.txt</b> は開けません."_s, u"Tsccalc"_s);
  EXPECT_EQ(caption, u"Tsccalc"_s);
  EXPECT_EQ(icon, QMessageBox::Critical);
  EXPECT_EQ(buttons, 1u);
  EXPECT_EQ(modality, Qt::ApplicationModal);
  // Shown as plain text: the markup-like part stays as written.
  EXPECT_EQ(text, u"ファイル <b>a.txt</b> は開けません."_s);
}

}  // namespace
}  // namespace tsc
