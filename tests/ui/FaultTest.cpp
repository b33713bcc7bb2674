// Real faults around the window's commands: files that change under the command, hostile entries.
// Each gives a message, loses nothing the user had, and leaves the window working.
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QStyleHints>
#include <QEvent>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <exception>
#include <functional>
#include <fstream>
#include <memory>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "calc/Errors.h"
#include "calc/ResultText.h"
#include "tests/ui/FakeDialogs.h"
#include "tests/ui/FileBytes.h"
#include "resultfile/ResultFile.h"
#include "ui/Unit1.h"

namespace tsc {
namespace {

class Faults : public FormWithFakeDialogs {
 protected:
  void SetUp() override { ASSERT_TRUE(folder.isValid()); }
  // The window still computes the default curve after the fault.
  void ExpectWindowWorks() {
    const std::size_t boxes = dialogs->boxes.size();
    form.Edit1->setText("0.8");
    form.Button1->click();
    EXPECT_EQ(dialogs->boxes.size(), boxes);
    EXPECT_EQ(form.Memo1->LineCount(), 1001u);
  }
  QString Path(const char* name) { return folder.filePath(name); }

  QTemporaryDir folder;
};

TEST_F(Faults, FileChangedBetweenTheDialogAndTheLoad) {
  const struct {
    const char* name;
    std::function<void(const QString&)> change;
  } changes[] = {
      {"deleted", [](const QString& p) { QFile::remove(p); }},
      {"replaced by a folder", [](const QString& p) { QFile::remove(p); QDir().mkdir(p); }},
      {"replaced by a FIFO", [](const QString& p) { QFile::remove(p); ::mkfifo(p.toLocal8Bit(), 0600); }},
  };
  for (const auto& c : changes) {
    const QString path = Path(c.name);
    WriteBytes(path, "text\r\n");
    dialogs->whenConfirmed = [&] { c.change(path); };
    dialogs->answers.push_back(path);
    form.Button4->click();
    ASSERT_FALSE(dialogs->boxes.empty()) << c.name;
    EXPECT_EQ(dialogs->boxes.back().text.toStdString(), "ファイル " + path.toStdString() + " は開けません.");
    EXPECT_EQ(form.Memo1->Text(), "\r\n") << c.name;
  }
  dialogs->whenConfirmed = nullptr;
  ExpectWindowWorks();
}

TEST_F(Faults, FileGrowingWhileItIsRead) {
  const QString path = Path("growing.txt");
  std::string initial;
  for (int i = 0; i < 200000; ++i) initial += "line of text\n";
  WriteBytes(path, initial);
  std::atomic<bool> stop = false;
  std::thread writer([&] {
    std::ofstream out(path.toStdString(), std::ios::binary | std::ios::app);
    while (!stop) out << "more\n" << std::flush;
  });
  dialogs->answers.push_back(path);
  form.Button4->click();
  stop = true;
  writer.join();
  EXPECT_TRUE(dialogs->boxes.empty());
  // What was shown is the start of the file as it was read: never a byte that was not there.
  const std::string shown = form.Memo1->Text();
  const std::string final = NormalizeLineBreaks(ReadBytes(path));
  EXPECT_EQ(shown.substr(0, NormalizeLineBreaks(initial).size()), NormalizeLineBreaks(initial));
  EXPECT_EQ(final.substr(0, shown.size()), shown);
}

TEST_F(Faults, HostileEntries) {
  std::vector<std::string> texts = {std::string(1 << 20, '1'), "1" + std::string(1 << 20, '0') + "x"};
  for (int c = 1; c < 32; ++c) texts.push_back("0" + std::string(1, static_cast<char>(c)) + "8");
  texts.push_back("0\x7f" "8");
  texts.push_back("0.8\xef\xbc\x90");  // a full-width digit after the number
  for (const std::string& text : texts) {
    form.Edit1->setText(QString::fromStdString(text));
    const QString held = form.Edit1->text();  // an entry may drop characters it cannot hold
    const std::size_t boxes = dialogs->boxes.size();
    form.Button1->click();
    ASSERT_EQ(dialogs->boxes.size(), boxes + 1) << "entry of " << text.size() << " bytes";
    const QString shown = dialogs->boxes.back().text;
    if (held.size() < 200) {
      EXPECT_EQ(shown, "'" + held + "' は浮動小数点数ではありません.");
    } else {
      // The box shows both ends of a long entry, and how much lies between them.
      EXPECT_TRUE(shown.startsWith("'" + held.left(63) + "…\n（" + QString::number(held.size() - 111) + " 文字省略）"));
      EXPECT_TRUE(shown.endsWith("…" + held.right(48) + "' は浮動小数点数ではありません."));
    }
    EXPECT_EQ(form.Memo1->Text(), "\r\n");
  }
  ExpectWindowWorks();
}

// Qt lays a line's text out again at every paint; a long entry with the focus keeps its caret lit
// rather than blinking, so that the idle window does nothing. The blink comes back for short texts
// and for the other controls.
TEST_F(Faults, ALongEntryWithTheFocusDoesNotBlink) {
  QStyleHints* hints = QGuiApplication::styleHints();
  const int blink = hints->cursorFlashTime();
  ASSERT_GT(blink, 0);
  form.show();
  QApplication::setActiveWindow(&form);
  const QString longText(TEdit::kSteadyCaretLength + 1, '1');
  const struct {
    const char* name;
    std::function<void()> step;
    bool blinks;
  } steps[] = {
      {"short entry focused", [&] { form.Edit1->setFocus(); }, true},
      {"long text pasted", [&] { form.Edit1->setText(longText); }, false},
      {"focus to another entry", [&] { form.Edit2->setFocus(); }, true},
      {"focus back", [&] { form.Edit1->setFocus(); }, false},
      {"focus to the result list", [&] { form.Memo1->setFocus(); }, true},
      {"focus back again", [&] { form.Edit1->setFocus(); }, false},
      {"text made short", [&] { form.Edit1->setText("0.8"); }, true},
  };
  for (const auto& s : steps) {
    s.step();
    EXPECT_EQ(hints->cursorFlashTime(), s.blinks ? blink : 0) << s.name;
  }
}

// An entry takes at most TEdit::kMaxTextLength characters: a paste or key that would make its text
// longer is refused as a whole (not cut short: the start of a long number is another number),
// with a box that says so, and the entry keeps what it had.
TEST_F(Faults, AnEntryRefusesAChangeBeyondItsLimit) {
  constexpr qsizetype kMax = TEdit::kMaxTextLength;
  const struct {
    const char* name;
    QString before;    // the entry's text, its caret at the end
    bool selectAll;    // the paste replaces the whole text
    QString typed;     // pasted through the clipboard, or one key when a single character
    bool refused;
  } cases[] = {
      {"paste of exactly the limit over the text", "0.8", true, QString(kMax, '1'), false},
      {"paste of one more than the limit", "0.8", true, QString(kMax + 1, '1'), true},
      {"paste at the end, one past the limit", "0.8", false, QString(kMax - 2, '1'), true},
      {"paste of three million characters", "0.8", true, QString(3'000'001, '1'), true},
      {"paste of a long number whose start is a number", "0.8", true, "1" + QString(kMax, '0') + "e-99999", true},
      {"key typed into a full entry", QString(kMax, '2'), false, "1", true},
  };
  form.show();
  QApplication::setActiveWindow(&form);
  for (const auto& c : cases) {
    form.Edit1->setText(c.before);
    form.Edit1->setFocus();
    form.Edit1->end(false);
    if (c.selectAll) form.Edit1->selectAll();
    const std::size_t boxes = dialogs->boxes.size();
    if (c.typed.size() == 1) {
      QTest::keyClick(form.Edit1, c.typed[0].toLatin1());
    } else {
      QGuiApplication::clipboard()->setText(c.typed);
      QTest::keySequence(form.Edit1, QKeySequence::Paste);
    }
    QCoreApplication::processEvents();
    if (!c.refused) {
      EXPECT_EQ(form.Edit1->text(), c.selectAll ? c.typed : c.before + c.typed) << c.name;
      EXPECT_EQ(dialogs->boxes.size(), boxes) << c.name;
      continue;
    }
    EXPECT_EQ(form.Edit1->text(), c.before) << c.name;
    ASSERT_EQ(dialogs->boxes.size(), boxes + 1) << c.name;
    EXPECT_EQ(dialogs->boxes.back().text, QString("入力欄に入る文字は %1 文字までです。それを越える入力は取り消しました。")
                                              .arg(kMax))
        << c.name;
  }
  // A text the program sets is kept up to one character beyond the limit, without a box.
  const std::size_t boxes = dialogs->boxes.size();
  const QString edit2 = form.Edit2->text();
  form.Edit2->setText(QString(kMax + 5, '1'));
  QCoreApplication::processEvents();
  EXPECT_EQ(form.Edit2->text().size(), kMax + 1);
  EXPECT_EQ(dialogs->boxes.size(), boxes);
  form.Edit2->setText(edit2);
  ExpectWindowWorks();
}

// What escapes an event handler outside any command reaches the application's guard, which shows
// it through the dialog seam (here the test's fake, never a real box).
TEST_F(Faults, AnErrorEscapingAnEventHandlerIsShownThroughTheSeam) {
  class Failing : public QObject {
   public:
    bool event(QEvent* e) override {
      if (e->type() == QEvent::User) throw std::runtime_error("handler failed");
      if (e->type() == QEvent::User + 1) throw 42;
      return QObject::event(e);
    }
  } failing;
  QEvent known(QEvent::User);
  QEvent unknown(static_cast<QEvent::Type>(QEvent::User + 1));
  EXPECT_FALSE(QCoreApplication::sendEvent(&failing, &known));
  EXPECT_FALSE(QCoreApplication::sendEvent(&failing, &unknown));
  ASSERT_EQ(dialogs->boxes.size(), 2u);
  EXPECT_EQ(dialogs->boxes[0].text, QString("handler failed."));
  EXPECT_EQ(dialogs->boxes[1].text, QString("不明なエラー."));
  ExpectWindowWorks();
}

// The chart and the list catch what escapes their event handlers themselves; the window shows it
// through the seam as the application's guard would, and stays usable.
TEST_F(Faults, AnErrorEscapingAChartOrListHandlerIsShownThroughTheSeam) {
  const struct {
    const char* name;
    std::function<void(std::exception_ptr)>& sink;
  } widgets[] = {{"Chart1", form.Chart1->OnHandlerError}, {"Memo1", form.Memo1->OnHandlerError}};
  for (const auto& w : widgets) {
    SCOPED_TRACE(w.name);
    ASSERT_TRUE(w.sink);
    dialogs->boxes.clear();
    w.sink(std::make_exception_ptr(std::runtime_error("handler failed")));
    w.sink(std::make_exception_ptr(42));
    w.sink(std::make_exception_ptr(EAbort()));
    ASSERT_EQ(dialogs->boxes.size(), 2u);
    EXPECT_EQ(dialogs->boxes[0].text, QString("handler failed."));
    EXPECT_EQ(dialogs->boxes[1].text, QString("不明なエラー."));
  }
  ExpectWindowWorks();
}

// What escapes a handler of the window or of one of its controls stops at that handler: the
// window's error display shows it, and nothing reaches the application's guard. Each case makes
// the dialog seam raise once, in the middle of a handler run by an event as a person would run it.
TEST_F(Faults, AnErrorStopsAtTheHandlerItEscapes) {
  FakeDialogs guard;  // the application's guard: it must show nothing
  TApplication::Instance()->SetUserDialogs(&guard);
  form.show();
  QApplication::setActiveWindow(&form);
  const auto once = [](std::function<void()> raise) {
    return [raise = std::move(raise), raised = false]() mutable {
      if (!std::exchange(raised, true)) raise();
    };
  };
  const struct {
    const char* name;
    std::function<void()> act;
    std::vector<QString> boxes;  // every box the window shows, in order
  } cases[] = {
      {"Open's dialog raises what is no standard exception, after a click",
       [&] {
         dialogs->whenConfirmed = once([] { throw 42; });
         dialogs->answers.push_back(Path("a.txt"));
         QTest::mouseClick(form.Button4, Qt::LeftButton);
       },
       {"不明なエラー."}},
      {"Save's dialog runs out of memory, after Return on the button",
       [&] {
         dialogs->whenConfirmed = once([] { throw std::bad_alloc(); });
         dialogs->answers.push_back(Path("b.txt"));
         form.Button3->setFocus();
         QTest::keyClick(form.Button3, Qt::Key_Return);
       },
       {"メモリが足りません."}},
      {"the picture's dialog fails, after the menu item's shortcut",
       [&] {
         dialogs->whenConfirmed = once([] { throw std::runtime_error("dialog failed"); });
         dialogs->answers.push_back(Path("c.png"));
         form.Edit2->setFocus();
         QTest::keyClick(form.Edit2, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
       },
       {"dialog failed."}},
      {"the box that tells of an entry's refused key fails",
       [&] {
         dialogs->whileBoxShows = once([] { throw std::runtime_error("box failed"); });
         form.Edit1->setText(QString(TEdit::kMaxTextLength, '2'));
         form.Edit1->setFocus();
         form.Edit1->end(false);
         QTest::keyClick(form.Edit1, '1');
         QCoreApplication::processEvents();
       },
       {QString("入力欄に入る文字は %1 文字までです。それを越える入力は取り消しました。").arg(TEdit::kMaxTextLength),
        "box failed."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs->boxes.clear();
    EXPECT_NO_THROW(c.act());
    std::vector<std::string> shown, expected;
    for (const FakeDialogs::Box& box : dialogs->boxes) shown.push_back(box.text.toStdString());
    for (const QString& text : c.boxes) expected.push_back(text.toStdString());
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(guard.boxes.empty());
    dialogs->whenConfirmed = nullptr;
    dialogs->whileBoxShows = nullptr;
  }
  form.Edit1->setText("0.8");
  ExpectWindowWorks();
}

}  // namespace
}  // namespace tsc
