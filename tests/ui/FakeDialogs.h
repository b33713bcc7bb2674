// Answers the window's dialogs and records its message boxes, so commands run without a person.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QFileInfo>

#include <deque>
#include <memory>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "calc/ResultText.h"
#include "ui/Application.h"
#include "ui/Unit1.h"
#include "ui/UserDialogs.h"

namespace tsc {

class FakeDialogs : public TUserDialogs {
 public:
  enum class BoxKind { Stop, Warning, Question };
  struct Box {
    QString text;
    QString caption;
    BoxKind kind = BoxKind::Stop;
  };

  // File names the next dialogs confirm, in order; std::nullopt cancels. No answer left: cancel.
  std::deque<std::optional<QString>> answers;
  // Every dialog as it was when shown.
  std::vector<TFileDialog> shown;
  std::vector<Box> boxes;
  // Runs while a box is up (the window's state at that moment can be checked here).
  std::function<void()> whileBoxShows;
  // The answers to the next yes-or-no questions, in order, true for はい. None left: いいえ.
  std::deque<bool> yesNoAnswers;
  // Runs as a confirmed file dialog closes, after the name was chosen and before it is used.
  std::function<void()> whenConfirmed;
  // The filter a confirmed dialog reports as chosen; none leaves the one it was shown with.
  std::optional<int> chosenFilter;
  // A save dialog with OverwritePrompt asks before it confirms the name of an existing file, as
  // the real one does: the answers to that question, in order, true to replace. With none left it
  // replaces, so that tests of other things need not answer. After a no the dialog stays open and
  // takes the next of `answers`, as a person picks another name or cancels.
  std::deque<bool> replaceAnswers;
  // The names that question was asked about, in order.
  std::vector<QString> replaceQuestions;

  // Dialogs are the window's: shown on its thread only, whatever runs on a worker meanwhile.
  static void ExpectWindowThread() {
    EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread()) << "a dialog off the window's thread";
  }

  bool Execute(TFileDialog& dialog, QWidget*) override {
    ExpectWindowThread();
    shown.push_back(dialog);
    std::optional<QString> answer;
    for (;;) {
      if (answers.empty()) return false;
      answer = answers.front();
      answers.pop_front();
      if (!answer) return false;
      const QFileInfo chosen(*answer);
      if (dialog.kind != TFileDialog::Kind::Save || !dialog.OverwritePrompt || !chosen.exists() || chosen.isDir()) break;
      replaceQuestions.push_back(*answer);
      const bool replace = replaceAnswers.empty() || replaceAnswers.front();
      if (!replaceAnswers.empty()) replaceAnswers.pop_front();
      if (replace) break;
    }
    dialog.FileName = *answer;
    if (chosenFilter) dialog.FilterIndex = *chosenFilter;
    if (whenConfirmed) whenConfirmed();
    return true;
  }
  void ShowStopBox(QWidget*, const QString& text, const QString& caption) override {
    ExpectWindowThread();
    boxes.push_back({text, caption, BoxKind::Stop});
    if (whileBoxShows) whileBoxShows();
  }
  void ShowWarningBox(QWidget*, const QString& text, const QString& caption) override {
    ExpectWindowThread();
    boxes.push_back({text, caption, BoxKind::Warning});
    if (whileBoxShows) whileBoxShows();
  }
  bool AskYesNo(QWidget*, const QString& text, const QString& caption) override {
    ExpectWindowThread();
    boxes.push_back({text, caption, BoxKind::Question});
    if (whileBoxShows) whileBoxShows();
    const bool yes = !yesNoAnswers.empty() && yesNoAnswers.front();
    if (!yesNoAnswers.empty()) yesNoAnswers.pop_front();
    return yes;
  }

  struct Progress {
    QString caption;
    qint64 total;
    TProgressCancel cancel;
    std::vector<qint64> reports;  // the done of every report, in order
    TProgressModality modality = TProgressModality::Application;
  };
  // Every progress started, in order.
  std::vector<Progress> progresses;
  // The report of each progress (1 for its first) at which the user cancels; 0 never cancels. A
  // progress that allows no cancel is never cancelled.
  std::size_t cancelAtReport = 0;

  // The sizes the next questions for a picture's size answer, in order; std::nullopt cancels. No
  // answer left: the suggested size. The suggested sizes, in order.
  std::deque<std::optional<QSize>> sizeAnswers;
  std::vector<QSize> sizeQuestions;

  std::optional<QSize> AskImageSize(QWidget*, QSize suggested) override {
    ExpectWindowThread();
    sizeQuestions.push_back(suggested);
    if (sizeAnswers.empty()) return suggested;
    const std::optional<QSize> answer = sizeAnswers.front();
    sizeAnswers.pop_front();
    return answer;
  }

  std::unique_ptr<TProgress> StartProgress(QWidget*, const QString& caption, qint64 total, TProgressCancel cancel,
                                           TProgressModality modality = TProgressModality::Application) override {
    ExpectWindowThread();
    progresses.push_back({caption, total, cancel, {}, modality});
    return std::make_unique<FakeProgress>(*this, progresses.size() - 1);
  }

 private:
  class FakeProgress : public TProgress {
   public:
    FakeProgress(FakeDialogs& owner, std::size_t index) : owner_(owner), index_(index) {}
    bool Report(qint64 done) override {
      ExpectWindowThread();
      Progress& progress = owner_.progresses[index_];
      progress.reports.push_back(done);
      return progress.cancel == TProgressCancel::NotAllowed || owner_.cancelAtReport == 0 ||
             progress.reports.size() < owner_.cancelAtReport;
    }

   private:
    FakeDialogs& owner_;
    std::size_t index_;
  };
};

// A fresh window per test whose dialogs are answered by a FakeDialogs, with the "." separator.
class FormWithFakeDialogs : public ::testing::Test {
 protected:
  FormWithFakeDialogs() {
    auto fake = std::make_unique<FakeDialogs>();
    dialogs = fake.get();
    form.SetUserDialogs(std::move(fake));
    // The application's guard shows what escapes an event handler with the same fake.
    if (TApplication* app = TApplication::Instance()) app->SetUserDialogs(dialogs);
  }
  ~FormWithFakeDialogs() override {
    if (TApplication* app = TApplication::Instance()) app->SetUserDialogs(nullptr);
  }

  TForm1 form;
  FakeDialogs* dialogs = nullptr;
};

}  // namespace tsc
