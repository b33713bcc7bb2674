// tsccalc: the window program. Opens Form1 and runs until it is closed; the exit code is 0, also
// after an error at start-up, which the error display shows.
#include <memory>

#include "calc/ResultText.h"
#include "ui/Application.h"
#include "ui/Unit1.h"

int main(int argc, char** argv) {
  // The number texts follow the user's numeric locale from the start.
  tsc::SetDecimalSeparator(tsc::DecimalSeparatorFromLocale());
  tsc::SetThousandsSeparator(tsc::ThousandsSeparatorFromLocale());

  tsc::TApplication app(argc, argv);
  std::unique_ptr<tsc::TForm1> form;
  tsc::RunGuarded(app.UserDialogs(), nullptr, [&] {
    form = std::make_unique<tsc::TForm1>();
    form->show();
    tsc::TApplication::exec();
  });
  return 0;
}
