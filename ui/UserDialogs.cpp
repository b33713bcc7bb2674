/*
 * Implements the dialogs on Qt's own widgets. The file dialog copies TFileDialog's settings into a
 * QFileDialog, keeps the default suffix in step with the chosen filter, and writes the chosen path
 * and filter back only when the user confirms. The message boxes are plain-text and
 * application-modal. Each progress object started here takes a copy of the dialogs' clock and
 * times itself from its own construction. It creates its QProgressDialog lazily from Report, and
 * only once the operation has run long enough.
 */
#include "ui/UserDialogs.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFormLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>

#include <algorithm>

#include "ui/ErrorDisplay.h"
#include "ui/chart/ImageFormat.h"

namespace tsc {

bool TQtUserDialogs::Execute(TFileDialog& dialog, QWidget* parent) {
  QFileDialog box(parent);
  box.setOption(QFileDialog::DontUseNativeDialog);
  // With FileMustExist off, a typed name of a missing file is accepted as it stands.
  box.setFileMode(dialog.FileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  if (dialog.kind == TFileDialog::Kind::Save) {
    box.setAcceptMode(QFileDialog::AcceptSave);
    // The option suppresses the prompt, so it is set to the negation of OverwritePrompt.
    box.setOption(QFileDialog::DontConfirmOverwrite, !dialog.OverwritePrompt);
  } else {
    box.setAcceptMode(QFileDialog::AcceptOpen);
  }
  // Qt wants the suffix without its dot.
  QString suffix = dialog.DefaultExt;
  if (suffix.startsWith(u'.')) suffix.remove(0, 1);
  box.setDefaultSuffix(suffix);
  const QStringList filters = dialog.Filter.isEmpty() ? QStringList() : dialog.Filter.split(QStringLiteral(";;"));
  if (!filters.isEmpty()) box.setNameFilters(filters);
  // Index 0 is what Qt shows anyway, and an index past the last filter is ignored, leaving the
  // first filter selected.
  if (dialog.FilterIndex > 0 && dialog.FilterIndex < filters.size()) box.selectNameFilter(filters[dialog.FilterIndex]);
  // "PNG 画像 (*.png)" gives "png": a typed name without a suffix takes the chosen filter's.
  const auto followFilter = [&box, &dialog](const QString& filter) {
    // Only the first "*.ext" pattern counts: "テキストファイル (*.txt *.log)" gives "txt".
    const QRegularExpressionMatch pattern = QRegularExpression(QStringLiteral("\\*\\.(\\w+)")).match(filter);
    // An empty DefaultExt means no suffix is ever added, whatever filter is chosen.
    if (!dialog.DefaultExt.isEmpty() && pattern.hasMatch()) box.setDefaultSuffix(pattern.captured(1));
  };
  // With a single filter, the suffix stays DefaultExt exactly as given.
  if (filters.size() > 1) {
    // The filter selected at the start needs its suffix before the user changes anything.
    followFilter(box.selectedNameFilter());
    // Using box as the context ends the connection when box is destroyed, before the captured
    // references to box and dialog go out of scope.
    QObject::connect(&box, &QFileDialog::filterSelected, &box, followFilter);
  }
  if (!dialog.FileName.isEmpty()) box.selectFile(dialog.FileName);

  if (box.exec() != QDialog::Accepted) return false;
  const QStringList chosen = box.selectedFiles();
  // Returning false here leaves dialog.FileName and FilterIndex untouched.
  if (chosen.isEmpty()) return false;
  dialog.FileName = chosen.front();
  // indexOf returns -1 when there are no filters, and that is clamped to 0.
  dialog.FilterIndex = std::max<int>(0, static_cast<int>(filters.indexOf(box.selectedNameFilter())));
  return true;
}

void TQtUserDialogs::ShowStopBox(QWidget* parent, const QString& text, const QString& caption) {
  QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, parent);
  // A file name or message holding "<" must show as written, never as markup.
  box.setTextFormat(Qt::PlainText);
  // All of the program's windows wait while the box shows, whether or not it has a parent.
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

// Differs from ShowStopBox only in its warning icon.
void TQtUserDialogs::ShowWarningBox(QWidget* parent, const QString& text, const QString& caption) {
  QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

bool TQtUserDialogs::AskYesNo(QWidget* parent, const QString& text, const QString& caption) {
  QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, parent);
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.button(QMessageBox::Yes)->setText(QStringLiteral("はい(&Y)"));
  box.button(QMessageBox::No)->setText(QStringLiteral("いいえ(&N)"));
  // Enter and Esc both answer No, so a stray key never confirms.
  box.setDefaultButton(QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

namespace {

// Tracks one operation's time from start_. It builds its box only on a Report made after
// kProgressAfterMs, and updates it at most once every kProgressEveryMs.
class TQtProgress : public TProgress {
 public:
  TQtProgress(QWidget* parent, const QString& caption, qint64 total, TProgressCancel cancel,
              TProgressModality modality, TQtUserDialogs::TClock clock)
      : parent_(parent),
        caption_(caption),
        total_(total),
        cancellable_(cancel == TProgressCancel::Allowed),
        modality_(modality == TProgressModality::Application ? Qt::ApplicationModal : Qt::NonModal),
        clock_(std::move(clock)),
        start_(clock_()) {}
  // QPointer::data() is null if the box was never made or was already destroyed, for instance with
  // its parent; deleting null does nothing.
  ~TQtProgress() override { delete box_.data(); }

  bool Report(qint64 done) override {
    if (cancelled_) return false;
    const qint64 now = clock_() - start_;
    // For example, with start_ at 1000: a Report at 1300 gives now 300 and returns without a box.
    // A Report at 1600 gives 600 and creates the box. A Report at 1650 is only 50 after
    // lastUpdate_ and is skipped.
    if (now < TQtUserDialogs::kProgressAfterMs || (box_ && now - lastUpdate_ < TQtUserDialogs::kProgressEveryMs))
      return true;
    lastUpdate_ = now;
    if (!box_) {
      box_ = new QProgressDialog(caption_, QStringLiteral("キャンセル"), 0, kSteps, parent_);
      box_->setWindowTitle(ApplicationTitle(QCoreApplication::applicationFilePath()));
      // Qt's window modality would block the main window too, the parent of every other window:
      // a box that leaves the main window free blocks nothing.
      box_->setWindowModality(modality_);
      // QProgressDialog would otherwise wait its own minimum duration on top of the delay already
      // applied here.
      box_->setMinimumDuration(0);
      // Reaching the maximum must neither hide nor reset the box; it stays until this object is
      // destroyed.
      box_->setAutoClose(false);
      box_->setAutoReset(false);
      if (!cancellable_) box_->setCancelButton(nullptr);
      box_->show();
    }
    // A total of zero or less shows an empty bar. For example, done 250 of total 1000 gives 0.25,
    // which is 250 of kSteps. A done beyond total is clamped to a full bar.
    const double fraction = total_ > 0 ? static_cast<double>(done) / static_cast<double>(total_) : 0;
    // A modal box's setValue also lets the box paint and take its cancel click.
    box_->setValue(static_cast<int>(std::clamp(fraction, 0.0, 1.0) * kSteps));
    QCoreApplication::processEvents();
    // An operation that must run to its end goes on whatever happens to its box.
    cancelled_ = cancellable_ && (!box_ || box_->wasCanceled());
    return !cancelled_;
  }

 private:
  static constexpr int kSteps = 1000;
  // Becomes null if the parent is destroyed first; the box is then created without a parent.
  QPointer<QWidget> parent_;
  QString caption_;
  qint64 total_;
  bool cancellable_;
  Qt::WindowModality modality_;
  TQtUserDialogs::TClock clock_;
  qint64 start_;
  qint64 lastUpdate_ = 0;
  QPointer<QProgressDialog> box_;
  bool cancelled_ = false;
};

}  // namespace

std::unique_ptr<TProgress> TQtUserDialogs::StartProgress(QWidget* parent, const QString& caption, qint64 total,
                                                         TProgressCancel cancel, TProgressModality modality) {
  return std::make_unique<TQtProgress>(parent, caption, total, cancel, modality, clock_);
}

std::optional<QSize> TQtUserDialogs::AskImageSize(QWidget* parent, QSize suggested) {
  QDialog box(parent);
  box.setWindowTitle(QStringLiteral("画像の大きさ"));
  const auto side = [&box](int value, const QString& name) {
    auto* spin = new QSpinBox(&box);
    spin->setRange(1, kMaxImageSide);
    spin->setValue(std::clamp(value, 1, kMaxImageSide));
    spin->setSuffix(QStringLiteral(" px"));
    spin->setAccessibleName(name);
    return spin;
  };
  QSpinBox* width = side(suggested.width(), QStringLiteral("幅"));
  QSpinBox* height = side(suggested.height(), QStringLiteral("高さ"));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &box);
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
  auto* form = new QFormLayout(&box);
  form->addRow(QStringLiteral("幅(&W)"), width);
  form->addRow(QStringLiteral("高さ(&H)"), height);
  form->addRow(buttons);
  if (box.exec() != QDialog::Accepted) return std::nullopt;
  return QSize(width->value(), height->value());
}

// The timer starts on the first call, so readings count milliseconds from then. Only differences
// between readings carry meaning.
qint64 TQtUserDialogs::SteadyMilliseconds() {
  static const QElapsedTimer clock = [] {
    QElapsedTimer timer;
    timer.start();
    return timer;
  }();
  return clock.elapsed();
}

}  // namespace tsc
