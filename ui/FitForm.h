// The fit window: a non-modal window of its own that fits one measured curve (the one the main
// window shows) and reports the fit. Any number may be open at once; each closes with the main
// window.
//
// 当てはめ runs the fit on a worker thread and returns at once: the window (and the main window)
// keep answering while the fit goes on, the progress box of the dialog seam follows its starts and
// its Cancel stops it. What the window shows changes only when a fit succeeds; a failed fit says
// why in Japanese in the error box, and a cancelled one changes nothing.
//
// The fit is steered by the conditions table (FitConditions.h): a click on the fit chart places a
// peak at that temperature (a right click near a placed peak's marker removes it), and each
// placed peak's Tm, Im, E and b take a start or fixed value and bounds. 当てはめ fits from them.
// Once an option or a condition changes, the fit shown is marked out of date (StaleLabel, the
// table greyed) until the next fit. Closing the window while it holds a fit or conditions not
// saved in a report asks first.
#pragma once

#include <QString>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "calc/NumberFormat.h"
#include "fit/FitFigures.h"
#include "fit/GlowFit.h"
#include "ui/FitRunner.h"
#include "ui/NoticeTexts.h"
#include "ui/UserDialogs.h"

class QAction;
class QCloseEvent;
class QComboBox;
class QKeyEvent;
class QLabel;
class QMenuBar;
class QPlainTextEdit;
class QTableWidget;

namespace tsc {

class TButton;
class TChart;
class TConditionTable;
class TFastLineSeries;
class TEdit;
class TLabel;

// What sending a peak converted, as the line below the table says it.
QString SentPeakText(const TPeakEntries& entries, const TFitResult& fit, std::size_t peak, const TNumberFormat& numbers);

class TFitForm : public QWidget {
  Q_OBJECT
 public:
  // `dialogs` answers with the main window's dialog seam each time it is needed (tests may replace
  // it); `beta` is the heating rate as entered in the main window (K/min), the fit's starting choice.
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
  QComboBox* RateUnitBox = nullptr;    // K/min (the main window's unit), K/s
  TButton* FitButton = nullptr;
  TChart* FitChart = nullptr;
  TChart* ResidualChart = nullptr;
  QTableWidget* PeakTable = nullptr;   // one row per peak, ascending Tm (FitTable.h)
  TConditionTable* ConditionTable = nullptr;  // the placed peaks and their conditions
  QLabel* StaleLabel = nullptr;        // shown while the fit shown is out of date
  QLabel* SummaryLabel = nullptr;      // FOM, reduced chi-square, iterations, background
  QPlainTextEdit* WarningsBox = nullptr;  // the reader's and the fit's warnings, the peaks' marks
  QLabel* SentLabel = nullptr;            // what the last peak sent to the main window converted
  TButton* CopyReportButton = nullptr;
  TButton* SaveReportButton = nullptr;
  TButton* SavePictureButton = nullptr;
  TButton* SendPeakButton = nullptr;
  QMenuBar* MenuBar = nullptr;
  QAction* SaveReportAction = nullptr;
  QAction* SavePictureAction = nullptr;
  QAction* CloseAction = nullptr;
  QAction* CopyReportAction = nullptr;
  QAction* CopyTableAction = nullptr;
  QAction* FitAction = nullptr;
  QAction* AddPeakAction = nullptr;
  QAction* RemovePeakAction = nullptr;
  QAction* RemoveAllPeaksAction = nullptr;
  QAction* PlaceFittedPeaksAction = nullptr;
  QAction* FixValueAction = nullptr;
  QAction* SendPeakAction = nullptr;
  // The report is saved as text, JSON or CSV (filters in that order), the picture as PNG or SVG.
  TFileDialog SaveReportDialog;
  TFileDialog SavePictureDialog;

  // The button handlers. FitButtonClick starts the fit and returns while it runs.
  void FitButtonClick();
  void CopyReportClick();
  void SaveReportClick();
  void SavePictureClick();
  void SendPeakClick();
  // The table of fitted peaks to the clipboard as tab-separated text (FitTable.h: PeakTableTsv).
  void CopyTableClick();
  // A click on the fit chart at temperature T: the left button places a peak there, the right
  // one removes the placed peak whose marker lies within kMarkerPickPx of it.
  void FitChartClicked(double T, Qt::MouseButton button);
  // Whether another peak may be placed; where the fit's limit is reached, says so in a warning box.
  bool RoomForAnotherPeak();
  // Places a peak in the middle of the measured range and opens its temperature for typing.
  void AddPeakClick();
  void RemovePeakClick();
  void RemoveAllPeaksClick();
  // Places the shown fit's peaks, each at its fitted Tm, in place of the placed ones.
  void PlaceFittedPeaksClick();
  // Fixes the fitted Tm, Im, E or b in the table's cell (row, column) as a condition of its peak,
  // placing the fit's peaks first where none are placed (the menu of the table's cells).
  void FixFittedValue(int row, int column);
  static constexpr int kMarkerPickPx = 8;

  // True while the fit shown is out of date: an option or a condition changed since it was made.
  bool Stale() const { return stale_; }
  // True while the window holds a fit or conditions that no report saved since they changed.
  bool HoldsUnsavedWork() const;

  // The options the controls ask for, as tsccurve takes them with the same choices. Raises
  // EConvertError for a β that is not a number and Error for one that is not above 0.
  TFitOptions ReadOptions() const;
  // True from 当てはめ until the fit has ended and its outcome is shown.
  bool Fitting() const { return runner_.Running(); }
  // The fit the window shows; null before the first fit that succeeded.
  const TFitResult* ShownFit() const { return fit_ ? &*fit_ : nullptr; }
  const TMeasurement& Measurement() const { return measurement_; }

 protected:
  // Asks before a fit or conditions not saved go (Esc closes the window too).
  void closeEvent(QCloseEvent* event) override;
  // Enter or Return that no control took (the β entry, a box, a table not editing) fits.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void CreateControls();
  void CreateMenus();
  void SetToolTips();
  // Connects the fit chart's clicks and draws the placed peaks' markers on it.
  void SteerChart();
  void DrawMarkers();
  void ConditionsChanged();
  void MarkStale();
  void SetStale(bool stale);
  void UpdateSummaryAccessibility();
  void SetUpKeyboard();
  TChart* NewChart(const QString& name, const QString& accessibleName);
  QWidget* NewPanels(TChart* fitChart, TChart* residualChart);
  void SetFitting(bool fitting);
  void UpdateButtons();
  void FitFinished(TFitResult result);
  void ShowFit(TFitResult fit);
  bool Guard(const std::function<void()>& command);
  TUserDialogs& Dialogs() const { return dialogs_(); }

  TMeasurement measurement_;
  std::function<TUserDialogs&()> dialogs_;
  TNumberFormat numbers_;
  double beta_;
  std::optional<TFitResult> fit_;
  bool stale_ = false;
  bool unsaved_ = false;
  TFastLineSeries* markers_ = nullptr;  // on FitChart

  bool fitButtonHadFocus_ = false;
  // Reads measurement_ on its worker: it ends first.
  TFitRunner runner_;
};

}  // namespace tsc
