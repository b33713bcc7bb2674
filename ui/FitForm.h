// The fit window: a non-modal window of its own that fits one measured curve (the one the main
// window shows) and reports the fit. Any number may be open at once; each closes with the main
// window.
//
// 当てはめ runs the fit on a worker thread and returns at once: the window (and the main window)
// keep answering while the fit goes on, the progress box of the dialog seam follows its starts and
// its Cancel stops it. What the window shows changes only when a fit succeeds; a failed fit shows
// tsccurve's message ("the fit failed: …") in the error box, and a cancelled one changes nothing.
#pragma once

#include <QString>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "calc/NumberFormat.h"
#include "fit/GlowFit.h"
#include "fit/MeasuredCurve.h"
#include "ui/UserDialogs.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QTableWidget;
class QTimer;

namespace tsc {

class TButton;
class TChart;
class TEdit;
class TLabel;

// A measured curve as the window opened it.
struct TMeasurement {
  QString FileName;       // full path, as opened
  TMeasuredCurve Curve;   // K, in the order of the file
};

// What a fitted peak sets in the main window's entries.
struct TPeakEntries {
  double Et = 0;    // eV
  double Nut = 0;   // Hz
  double To = 0;    // K
  double Tend = 0;  // K
};

// A fitted figure with its standard error as the table shows it: the error to two significant
// digits and the value to the same decimal place, in fixed notation from 0.001 to below 10^6 (at
// most nine decimals), otherwise with an exponent as the window writes one. A value is given to
// at most ten significant digits (an error below that, as from exact data, is written to two
// digits beside it), and to six where the error is 0. With "." as separator:
//   {1.2500123, 0.00031} gives "1.25001 ± 0.00031"      {385.0012, 0.013} gives "385.001 ± 0.013"
//   {1.9397e17, 3.21e15} gives "1.940E17 ± 3.2E15"       {7.1e-14, 0} gives "7.1E-14 ± 0"
//   {320, 4.9e-15} gives "320 ± 4.9E-15"                 {-0.001, 0.00025} gives "-0.00100 ± 0.00025"
std::string EstimateText(const TEstimate& estimate, const TNumberFormat& numbers);

// What sending fitted peak k of r sets in the entries: Et = E; Nut = the first-order frequency
// factor that puts a first-order peak of that E at the fitted Tm, (βE/(kTm²)) exp(E/(kTm)) with β
// as the fit took it (the fitted s itself for first-order kinetics; for general order, whose s is
// an effective s n0^(b-1) that a first-order calculation cannot use, the first-order peak of the
// same E and Tm); To and Tend the lowest and highest measured temperature.
TPeakEntries PeakEntriesOf(const TFitResult& r, std::size_t k, const TMeasuredCurve& curve);

class TFitForm : public QWidget {
  Q_OBJECT
 public:
  // `dialogs` answers with the main window's dialog seam each time it is needed (tests may replace
  // it); `beta` is the heating rate as entered in the main window, the fit's starting choice.
  TFitForm(TMeasurement measurement, std::function<TUserDialogs&()> dialogs, const TNumberFormat& numbers,
           double beta, QWidget* parent = nullptr);
  ~TFitForm() override;

  // Called when the user sends a fitted peak to the main window's entries.
  std::function<void(const TPeakEntries&)> OnSendPeak;

  // The controls, in the keyboard's order. The charts are made anew by each fit that succeeds.
  QComboBox* PeakCountBox = nullptr;   // 自動, 1 … kMaxFitPeaks
  QComboBox* KineticsBox = nullptr;    // first order exact, its approximation, general order
  QComboBox* BackgroundBox = nullptr;  // なし, 直線, 指数
  TEdit* BetaEdit = nullptr;
  TButton* FitButton = nullptr;
  TChart* FitChart = nullptr;
  TChart* ResidualChart = nullptr;
  QTableWidget* PeakTable = nullptr;   // one row per peak, ascending Tm
  QLabel* SummaryLabel = nullptr;      // FOM, reduced chi-square, iterations, background
  QPlainTextEdit* WarningsBox = nullptr;
  TButton* CopyReportButton = nullptr;
  TButton* SaveReportButton = nullptr;
  TButton* SavePictureButton = nullptr;
  TButton* SendPeakButton = nullptr;
  // The report is saved as text, JSON or CSV (filters in that order), the picture as PNG or SVG.
  TFileDialog SaveReportDialog;
  TFileDialog SavePictureDialog;

  // The button handlers. FitButtonClick starts the fit and returns while it runs.
  void FitButtonClick();
  void CopyReportClick();
  void SaveReportClick();
  void SavePictureClick();
  void SendPeakClick();

  // The options the controls ask for, as tsccurve takes them with the same choices. Raises
  // EConvertError for a β that is not a number and Error for one that is not above 0.
  TFitOptions ReadOptions() const;
  // True from 当てはめ until the fit has ended and its outcome is shown.
  bool Fitting() const { return worker_.joinable(); }
  // The fit the window shows; null before the first fit that succeeded.
  const TFitResult* ShownFit() const { return fit_ ? &*fit_ : nullptr; }
  const TMeasurement& Measurement() const { return measurement_; }

 private:
  struct TFitJob;

  void CreateControls();
  void SetUpKeyboard();
  TChart* NewChart(const QString& name, const QString& accessibleName);
  void SetFitting(bool fitting);
  void UpdateButtons();
  // Worker events, on the window's thread.
  void FitProgressed();
  void FitFinished();
  void ReportProgress(qint64 done);
  void ShowFit(TFitResult fit);
  bool Guard(const std::function<void()>& command);
  TUserDialogs& Dialogs() const { return dialogs_(); }

  TMeasurement measurement_;
  std::function<TUserDialogs&()> dialogs_;
  TNumberFormat numbers_;
  double beta_;
  std::optional<TFitResult> fit_;

  // The running fit: shared with its worker thread, which it outlives.
  std::shared_ptr<TFitJob> job_;
  std::thread worker_;
  std::unique_ptr<TProgress> progress_;
  std::size_t starts_ = 0;
  // Brings the progress box up to date between the starts, so that it appears and takes its
  // Cancel while a long start runs.
  QTimer* progressTimer_ = nullptr;
  qint64 progressDone_ = 0;
  bool reporting_ = false;       // inside TProgress::Report
  bool finishPending_ = false;   // the fit ended during a Report
  bool cancelled_ = false;       // the user cancelled this fit
  bool fitButtonHadFocus_ = false;
};

}  // namespace tsc
