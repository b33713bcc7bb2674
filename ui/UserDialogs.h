// The one place where the window asks the user something modally: the file dialogs, the stop
// and warning boxes, a yes-or-no question and the progress box of a long operation. Commands call the seam; tests put in an answering
// fake, so no person is needed.
#pragma once

#include <QSize>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QWidget;

namespace tsc {

// Settings of one file dialog, kept by the window between shows like a dialog component.
struct TFileDialog {
  enum class Kind { Save, Open };
  Kind kind = Kind::Save;
  // Qt name filter, e.g. "テキストファイル (*.txt)"; several are separated by ";;".
  QString Filter;
  // In: the filter shown first (0 is the first). Out, after a confirmed show: the one chosen.
  int FilterIndex = 0;
  // Appended, with a dot, to a typed name that has no suffix; empty adds nothing. With several
  // filters, the suffix of the chosen filter's first pattern takes its place.
  QString DefaultExt;
  // Ask before an existing file is replaced (save only).
  bool OverwritePrompt = false;
  // Refuse a name of a file that does not exist (open only); when off, a typed missing name is
  // returned as it is.
  bool FileMustExist = false;
  // In: the proposed name. Out, after a confirmed show: the chosen file's full path.
  QString FileName;
};

// One long operation's progress, as its box shows it. Ending the object closes the box.
class TProgress {
 public:
  virtual ~TProgress() = default;
  // Tells how much of the total is done (0 … total). False once the user has cancelled; the
  // operation then ends without calling again.
  virtual bool Report(qint64 done) = 0;
};

// Whether the user may stop a long operation. One that must run to its end shows no cancel
// button, and its Report never answers false.
enum class TProgressCancel { Allowed, NotAllowed };

// Which windows wait while a progress box shows. Application: every window of the program (the
// main window's own work: a calculation, a file read or written). Modeless: none; the box stays
// over its parent window and tells and cancels, and that window keeps its own controls from
// starting a second operation (a fit, while the main window goes on being used).
enum class TProgressModality { Application, Modeless };

class TUserDialogs {
 public:
  virtual ~TUserDialogs() = default;

  // Shows `dialog` modally over `parent`. True when the user confirmed a name, which is then in
  // dialog.FileName as a full path; false on cancel or when the dialog could not be shown, with
  // dialog.FileName unchanged.
  virtual bool Execute(TFileDialog& dialog, QWidget* parent) = 0;

  // A modal box with the stop icon, `text` as plain text, `caption` as title and one OK button.
  // Modal to the whole application; `parent` (may be null) only places it.
  virtual void ShowStopBox(QWidget* parent, const QString& text, const QString& caption) = 0;

  // A modal box with the warning icon, otherwise as the stop box: for what the user should know
  // but which stopped nothing (a value refused before anything changed, a result to read with care).
  virtual void ShowWarningBox(QWidget* parent, const QString& text, const QString& caption) = 0;

  // A modal question with the buttons はい and いいえ (the default, which Esc also answers): true
  // for はい.
  virtual bool AskYesNo(QWidget* parent, const QString& text, const QString& caption) = 0;

  // Starts the progress of a long operation of `total` steps, told by `caption` (what is being
  // done, e.g. "計算しています…"). The operation calls Report as it goes, often and cheaply.
  virtual std::unique_ptr<TProgress> StartProgress(QWidget* parent, const QString& caption, qint64 total,
                                                   TProgressCancel cancel,
                                                   TProgressModality modality = TProgressModality::Application) = 0;

  // Asks modally over `parent` for the size of a picture in pixels, `suggested` offered; each side
  // 1 to kMaxImageSide (ui/chart/ImageFormat.h). None on cancel.
  virtual std::optional<QSize> AskImageSize(QWidget* parent, QSize suggested) = 0;
};

// The real dialogs: Qt's own file dialog (the platform's native dialogs may insist that an opened
// file exists) and QMessageBox.
class TQtUserDialogs : public TUserDialogs {
 public:
  // Milliseconds on a clock that never goes back; the progress boxes time themselves by it.
  using TClock = std::function<qint64()>;
  // The monotonic clock of the system.
  static qint64 SteadyMilliseconds();

  explicit TQtUserDialogs(TClock clock = SteadyMilliseconds) : clock_(std::move(clock)) {}

  bool Execute(TFileDialog& dialog, QWidget* parent) override;
  void ShowStopBox(QWidget* parent, const QString& text, const QString& caption) override;
  void ShowWarningBox(QWidget* parent, const QString& text, const QString& caption) override;
  bool AskYesNo(QWidget* parent, const QString& text, const QString& caption) override;
  // A box with `caption` as its text, a bar and, when allowed, a cancel button, under the
  // application's title.
  // It appears only once the operation has lasted kProgressAfterMs on the dialogs' clock, is modal to the whole
  // application (no other input reaches the program's windows) or, Modeless, blocks no window, and
  // is brought up to date at most every kProgressEveryMs; a Report in between only reads the clock.
  std::unique_ptr<TProgress> StartProgress(QWidget* parent, const QString& caption, qint64 total,
                                           TProgressCancel cancel,
                                           TProgressModality modality = TProgressModality::Application) override;
  // A box with the width and the height, each in a spin box, OK and キャンセル.
  std::optional<QSize> AskImageSize(QWidget* parent, QSize suggested) override;

  static constexpr qint64 kProgressAfterMs = 500;
  static constexpr qint64 kProgressEveryMs = 100;

 private:
  TClock clock_;
};

}  // namespace tsc
