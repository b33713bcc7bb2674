// Form1, the program's one window: the entry panel, the result list, the peak box and the chart,
// with the handlers behind its buttons.
#pragma once

#include "ui/Controls.h"
#include "ui/memo/Memo.h"
#include "ui/chart/TscChart.h"
#include "ui/UserDialogs.h"

#include <QKeySequence>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

#include "calc/NumberFormat.h"
#include "calc/TscCalculator.h"
#include "fit/FitFigures.h"

class QAction;
class QScrollArea;

namespace tsc {

// The digits of the factor that draws a calculated curve over a measured one.
inline constexpr int kCurveScaleDigits = 2;
// That factor, to kCurveScaleDigits digits as the legend writes it: the measured value at the
// temperature of the calculated curve's largest point `top` (linearly between the measured points
// around it) over top.I; where the measurement has no positive value there, its largest value over
// top.I. 1 when top.I is not above 0 or the measurement has no positive value. A curve whose peak
// lies on the measured peak thus meets it at its top; one beside it shows how far.
double CurveScaleOnto(const TFastLineSeries& measured, const TCurvePoint& top);

class TForm1 : public QWidget {
  Q_OBJECT
 public:
  // Outer size of the window, frame and title bar included, and where its outer top-left corner
  // opens on the screen.
  static constexpr int kOuterWidth = 635;
  static constexpr int kOuterHeight = 612;
  static constexpr int kLeft = 211;
  static constexpr int kTop = 134;
  // The controls' extent (right edge of Bevel1, bottom edge of Chart1): a client area smaller than
  // this shows scroll bars.
  static constexpr int kContentWidth = 609;
  static constexpr int kContentHeight = 545;

  // `numbers` is how the window writes and reads every number: its entries, result lines, peak
  // box and chart labels.
  explicit TForm1(QWidget* parent = nullptr, const TNumberFormat& numbers = TNumberFormat());
  ~TForm1() override;

  // The controls, each under its own name; places are relative to the client area's top-left.
  TLabel* Label1 = nullptr;
  TLabel* Label2 = nullptr;
  TLabel* Label3 = nullptr;
  TLabel* Label4 = nullptr;
  TLabel* Label5 = nullptr;
  TLabel* Label6 = nullptr;
  TLabel* Label7 = nullptr;
  TLabel* Label8 = nullptr;
  TBevel* Bevel2 = nullptr;
  TLabel* Label9 = nullptr;
  TBevel* Bevel1 = nullptr;
  TLabel* Label10 = nullptr;
  TLabel* Label11 = nullptr;
  TLabel* Label12 = nullptr;
  TLabel* Label13 = nullptr;
  TLabel* Label14 = nullptr;
  TLabel* Label15 = nullptr;
  TLabel* Label16 = nullptr;
  TLabel* Label17 = nullptr;
  TLabel* Label18 = nullptr;
  TLabel* Label19 = nullptr;
  TLabel* Label20 = nullptr;
  TLabel* Label21 = nullptr;
  TEdit* Edit1 = nullptr;
  TEdit* Edit2 = nullptr;
  TEdit* Edit3 = nullptr;
  TEdit* Edit4 = nullptr;
  TEdit* Edit5 = nullptr;
  TEdit* Edit6 = nullptr;
  TEdit* Edit7 = nullptr;
  TEdit* Edit8 = nullptr;
  TButton* Button1 = nullptr;
  TMemo* Memo1 = nullptr;
  TBitBtn* BitBtn1 = nullptr;
  TChart* Chart1 = nullptr;
  TFastLineSeries* Series1 = nullptr;  // Chart1's curve
  TButton* Button2 = nullptr;
  TButton* Button3 = nullptr;
  TButton* Button4 = nullptr;
  TEdit* Edit9 = nullptr;
  TFileDialog SaveDialog1;
  TFileDialog OpenDialog1;
  // Chart1's menu items, the two picture ones window-wide on Ctrl+Shift+S and Ctrl+Shift+C since
  // the chart never takes the focus; the picture is saved through SaveDialog2 (PNG or SVG), the
  // series' points through SaveDialog3 (CSV). CopyReport1 is enabled while there is a last
  // calculation to report on: from the first 計算 until CLEAR.
  QAction* SaveImage1 = nullptr;
  QAction* CopyImage1 = nullptr;
  QAction* SaveCsv1 = nullptr;
  QAction* CopyReport1 = nullptr;
  TFileDialog SaveDialog2;
  TFileDialog SaveDialog3;
  // Chart1's menu items for a measured curve, after a separator, each window-wide on its key:
  // OpenMeasured1 (Ctrl+Shift+O) opens one through OpenDialog2, drawn as points over whatever the
  // chart shows; ClearMeasured1 (Ctrl+Shift+D) removes it and FitMeasured1 (Ctrl+Shift+F) opens a
  // fit window for it, both enabled only while one is shown. CLEAR removes it too.
  QAction* OpenMeasured1 = nullptr;
  QAction* ClearMeasured1 = nullptr;
  QAction* FitMeasured1 = nullptr;
  // AnalyseMeasured1 (no key) opens an analysis window for it, enabled as FitMeasured1 is.
  QAction* AnalyseMeasured1 = nullptr;
  // Not in the menu: Shift+F10 and the menu key, window-wide, open Chart1's menu over the chart,
  // so that its items are found and reached from the keyboard while the chart takes no focus.
  QAction* ChartMenuKey1 = nullptr;
  // What Chart1's tooltip and accessible description say of reaching its menu.
  static QString ChartMenuHint();
  TFileDialog OpenDialog2;
  // Files of more bytes are refused as measured curves: about two million points, twenty times
  // the largest measurement the fit window is made for, read on a worker thread in well under a
  // second.
  static constexpr std::uint64_t kMaxMeasuredFileBytes = std::uint64_t{64} << 20;

  // The window's calculation settings; its Imax is the running maximum behind the peak box. Each
  // 計算 runs on a worker thread with a calculator of its own that starts from this Imax.
  TTscCalculator Calculator;

  // Every modal dialog and message box of the window goes through this seam. The window starts
  // with the real one (TQtUserDialogs); tests put in a fake. A null argument is ignored.
  void SetUserDialogs(std::unique_ptr<TUserDialogs> dialogs);
  TUserDialogs& UserDialogs() const { return *userDialogs_; }

  const TNumberFormat& NumberFormat() const { return numberFormat_; }

  // The scrolling client area that holds the controls.
  QScrollArea* ScrollBox() const { return scrollBox_; }

  // Creation handler: runs once, at the end of the constructor, before the window is first shown.
  void FormCreate();
  // Button handlers, run by a press of Button1 … Button4 (click, or Enter or Space with the focus).
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Button4Click();
  // Menu item handlers, run by the chart's menu or their shortcuts.
  void SaveImage1Click();
  void CopyImage1Click();
  void SaveCsv1Click();
  void CopyReport1Click();
  void OpenMeasured1Click();
  void ClearMeasured1Click();
  void FitMeasured1Click();
  void AnalyseMeasured1Click();
  // Writes a fitted peak into Edit1 (Et), Edit2 (νt), Edit4 (To), Edit5 (Tend), Edit6 (β) and
  // Edit8 (the interval, when one is sent) as short numbers, so that 計算 draws its curve over the
  // measurement; every fit window sends its peaks here. The chart's calculated points go and the
  // peak box is emptied, its running maximum starting over: the next 計算 draws the sent peak alone
  // over the measurement and shows its own maximum. The result list and the measured curve stay.
  void SetPeakEntries(const TPeakEntries& peak);
  // The measured curve the chart shows; none before one is opened and after it is removed.
  const std::optional<TMeasurement>& Measurement() const { return measurement_; }
  // Run when an entry refused a change that would have made its text too long.
  void EditTextRefused();

  // The entry texts of Edit1 … Edit8 as parameters; the first that is not a number raises.
  TTscParameters ReadEntries() const;

 protected:
  void showEvent(QShowEvent* event) override;
  // Closing the window closes its fit windows first, each of which asks before it loses a fit or
  // conditions no report saved; where one stays open, so does this window.
  void closeEvent(QCloseEvent* event) override;

 private:
  void SetUpWindow();
  void CreateLabels();
  void CreateBevels();
  void CreateEntries();
  void CreateButtons();
  void CreateMemo();
  void CreateChart();
  void CreateChartMenu();
  void CreateMeasuredMenu();
  // One item of Chart1's menu: the member that holds it, its object name, caption, shortcut
  // (empty: none; it works from any control of the window) and handler.
  struct TChartMenuItem {
    QAction* TForm1::*action;
    const char* name;
    const char16_t* caption;
    QKeySequence key;
    void (TForm1::*handler)();
  };
  // Adds the items to Chart1's menu in their order.
  void AddChartMenuItems(std::initializer_list<TChartMenuItem> items);
  void SetUpDialogs();
  void SetUpKeyboardOrder();
  void ConnectHandlers();
  void FitOuterSize();

  // Runs a command inside the guard: what escapes it is shown by the error display.
  bool Guard(const std::function<void()>& command);
  // What escapes an event handler of the window or of one of its controls, shown as the
  // application's guard shows it.
  void ShowHandlerError(std::exception_ptr error);
  void Calculate();
  void ClearResults();
  void SaveResults();
  void OpenResults();
  void SaveChartImage();
  void CopyChartImage();
  void SaveChartCsv();
  void CopyPeakReport();
  void SetLastCalculation(std::optional<TTscParameters> parameters);
  void OpenMeasuredCurve();
  void ClearMeasuredCurve();
  // While a measured curve is shown, Chart1 draws Series1 scaled onto it (CurveScaleOnto), the
  // factor in its legend row; otherwise as it is.
  void ScaleCurveOntoMeasured();
  void OpenFitForm();
  void OpenAnalysisForm();
  double EnteredBeta() const;

  TNumberFormat numberFormat_;
  QScrollArea* scrollBox_ = nullptr;
  QWidget* content_ = nullptr;
  std::unique_ptr<TUserDialogs> userDialogs_;
  // The last calculation's entries and how many of its points reached the list and the chart (it
  // may have been cancelled or ended by an error); its points are computed again for its peak
  // report rather than kept a second time. None before the first calculation and after CLEAR.
  struct TLastCalculation {
    TTscParameters parameters;
    std::size_t points = 0;
    std::optional<TCurvePoint> top;  // its largest point taken, the first of equals
  };
  std::optional<TLastCalculation> lastCalculation_;
  std::optional<TMeasurement> measurement_;
  TFastLineSeries* measuredSeries_ = nullptr;  // Chart1's series of measurement_
  int frameFitTries_ = 0;
  bool frameFitted_ = false;
};

}  // namespace tsc
