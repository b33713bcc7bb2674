// tsccalc: the window program. Opens Form1 and runs until it is closed; the exit code is 0, also
// after an error at start-up, which the error display shows. `--help` and `--version` print their
// text and exit without opening the window (and need no display); any other arguments go to Qt.
#include <QDir>
#include <QIcon>

#include <memory>
#include <string_view>

#include "app/ProgramText.h"
#include "calc/ResultText.h"
#include "ui/Application.h"
#include "ui/Unit1.h"

namespace {

constexpr const char* kUsage = R"(Usage: tsccalc [--help | --version]

Opens the window of the thermally stimulated current (TSC) calculator, in Japanese. Enter the
trap's activation energy Et, its escape frequency, the total trap number, the start and end
temperatures, the temperature rise rate, the sample cross-section and the integration interval,
then press 計算: the window lists every point of the curve of one trap level emptying by
first-order kinetics under linear heating, plots it and shows its peak in the 最大値 box.
ファイル保存 writes the result list to a text file and ファイルを開く loads one back;
CLEAR empties the list and the chart.

Measured curves, fitting and analysis are in the chart's menu: right-click the chart, or press
Shift+F10 or the menu key anywhere in the window. 測定曲線を開く… (Ctrl+Shift+O) draws a
measured curve (.csv, .txt or .dat: temperature in K and intensity, a point a line) over the
chart; 曲線の当てはめ… (Ctrl+Shift+F) fits glow peaks to it in a window of its own, which sends a
chosen peak back to the entries (Et, νt, β, To, Tend and the interval), so that 計算 draws it
over the measurement, scaled onto it (the factor is in the legend); 曲線の解析… runs the initial
rise, the Bucci plot and the other analyses. A fit runs without blocking the main window. The
same fits and analyses run from the command line: tsccurve --fit, tsccurve --analyse.

Options:
  -h, --help     print this help and exit
  --version      print the version and exit
Other arguments are read by Qt (for example -platform offscreen).

Exit status: 0 when the window is closed, also after an error that the window has shown.
)";

QIcon ProgramIcon() {
  QIcon icon;
  const QDir sizes(QStringLiteral(":/icons"));
  for (const QString& name : sizes.entryList(QDir::Files)) icon.addFile(sizes.filePath(name));
  return icon;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") return tsc::PrintProgramText("tsccalc", kUsage);
  }
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--version") return tsc::PrintProgramText("tsccalc", "tsccalc " TSC_VERSION "\n");
  }

  // The window's numbers follow the user's numeric locale.
  const tsc::TNumberFormat numbers = tsc::NumberFormatFromLocale();

  tsc::TApplication app(argc, argv);
  // The desktop matches the window to its menu entry and icon by this name (on Wayland; on X11
  // by the window class, which is the program's name).
  tsc::TApplication::setDesktopFileName(QStringLiteral(TSC_APP_ID));
  tsc::TApplication::setWindowIcon(ProgramIcon());
  std::unique_ptr<tsc::TForm1> form;
  tsc::RunGuarded(app.UserDialogs(), nullptr, [&] {
    form = std::make_unique<tsc::TForm1>(nullptr, numbers);
    form->show();
    tsc::TApplication::exec();
  });
  return 0;
}
