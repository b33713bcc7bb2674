// tsccalc: the window program. Opens Form1 and runs until it is closed.
#include "ui/Unit1.h"

#include <QApplication>
#include <QFileInfo>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QFileInfo(QCoreApplication::applicationFilePath()).fileName());

  tsc::TForm1 form;
  form.show();
  QApplication::exec();
  return 0;
}
