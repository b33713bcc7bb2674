#include "ui/FitForm.h"

#include <utility>

namespace tsc {

TFitForm::TFitForm(TMeasurement measurement, std::function<TUserDialogs&()> dialogs, const TNumberFormat& numbers,
                   double beta, QWidget* parent)
    : QWidget(parent, Qt::Window),
      measurement_(std::move(measurement)),
      dialogs_(std::move(dialogs)),
      numbers_(numbers),
      beta_(beta) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("曲線の当てはめ"));
}

TFitForm::~TFitForm() = default;

}  // namespace tsc
