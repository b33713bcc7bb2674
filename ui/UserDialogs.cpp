#include "ui/UserDialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>

#include <algorithm>

namespace tsc {

bool TQtUserDialogs::Execute(TFileDialog& dialog, QWidget* parent) {
  QFileDialog box(parent);
  box.setOption(QFileDialog::DontUseNativeDialog);
  box.setFileMode(dialog.FileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  if (dialog.kind == TFileDialog::Kind::Save) {
    box.setAcceptMode(QFileDialog::AcceptSave);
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
  if (dialog.FilterIndex > 0 && dialog.FilterIndex < filters.size()) box.selectNameFilter(filters[dialog.FilterIndex]);
  // "PNG 画像 (*.png)" gives "png": a typed name without a suffix takes the chosen filter's.
  const auto followFilter = [&box, &dialog](const QString& filter) {
    const QRegularExpressionMatch pattern = QRegularExpression(QStringLiteral("\\*\\.(\\w+)")).match(filter);
    if (!dialog.DefaultExt.isEmpty() && pattern.hasMatch()) box.setDefaultSuffix(pattern.captured(1));
  };
  if (filters.size() > 1) {
    followFilter(box.selectedNameFilter());
    QObject::connect(&box, &QFileDialog::filterSelected, &box, followFilter);
  }
  if (!dialog.FileName.isEmpty()) box.selectFile(dialog.FileName);

  if (box.exec() != QDialog::Accepted) return false;
  const QStringList chosen = box.selectedFiles();
  if (chosen.isEmpty()) return false;
  dialog.FileName = chosen.front();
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

}  // namespace tsc
