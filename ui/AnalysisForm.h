// The analysis window: a non-modal window of its own that analyses the measured curve the main
// window shows, and further measured curves added to it, by one of the methods of analysis/:
// initial rise, Bucci plot, heating-rate series, released charge, partial heating (Tm–Tstop) and
// thermal sampling (compensation). The curves stand on the left with the points used marked, the
// method's straight-line plot beside them, the result with its standard errors and the notices
// below. The range is typed (T1, T2) or dragged on the curves' chart; empty, the method's own.
//
// The analyses run on the window's thread: each takes a few milliseconds on curves of a few thousand
// points (a 10^5-point curve well under a second, bench/). Added files are read as the main window
// reads a measured curve, on a worker thread behind the progress box of the dialog seam.
#pragma once

#include <QString>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/AnalysisOutput.h"
#include "analysis/AnalysisPlots.h"
#include "analysis/MeasuredSeries.h"
#include "calc/CurvePoint.h"
#include "calc/Notice.h"
#include "calc/NumberFormat.h"
#include "fit/FitFigures.h"
#include "ui/NoticeTexts.h"
#include "ui/UserDialogs.h"

class QBoxLayout;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace tsc {

class TChart;

// The methods in the order of the window's list.
enum class TAnalysisMethod { InitialRise, Bucci, HeatingRate, Charge, PartialHeating, ThermalSampling };

class TAnalysisForm : public QWidget {
  Q_OBJECT
 public:
  // `dialogs` answers with the main window's dialog seam each time it is needed; `beta` (K/min, as
  // the main window's entry) is each curve's heating rate until changed in the table.
  TAnalysisForm(const TMeasurement& measurement, std::function<TUserDialogs&()> dialogs, const TNumberFormat& numbers,
                double beta, QWidget* parent = nullptr);
  ~TAnalysisForm() override;

  // The controls.
  QComboBox* MethodBox = nullptr;       // the methods, in TAnalysisMethod's order
  QTableWidget* CurveTable = nullptr;   // ファイル, β (K/min), Tstop (K): one row per curve
  QPushButton* AddCurveButton = nullptr;
  QPushButton* RemoveCurveButton = nullptr;
  QLineEdit* LowEdit = nullptr;         // T1 (K); empty with T2: the method's own range
  QLineEdit* HighEdit = nullptr;        // T2 (K)
  QPushButton* DefaultRangeButton = nullptr;
  QLineEdit* AreaEdit = nullptr;        // the electrode area (m²) for the released charge; may be empty
  QPushButton* AnalyseButton = nullptr;
  // The charts, made anew by each analysis: the curves with the points used marked (a drag on it
  // picks the range), and the straight-line plot.
  TChart* CurveChart = nullptr;
  TChart* PlotChart = nullptr;
  QPlainTextEdit* ResultBox = nullptr;  // the result, its table rows and the notices
  QPushButton* CopyButton = nullptr;
  QPushButton* SaveButton = nullptr;
  TFileDialog OpenCurveDialog;
  TFileDialog SaveReportDialog;

  // What the last analysis gave, for whoever reads the window (the result box shows the same).
  struct TShown {
    std::optional<double> E, EStandardError;  // eV
    std::size_t pointsUsed = 0;               // of the first curve (initial rise, Bucci)
    std::vector<std::string> noticeCodes;
  };
  const TShown& Shown() const { return shown_; }
  const QString& ReportText() const { return report_; }

  // Runs the chosen method on the curves with the range and fields as they stand, and shows it.
  void Analyse();
  // Adds a measured file as a curve (the name from OpenCurveDialog through the dialog seam).
  void AddCurve();

 private:
  struct TCurveRow {
    QString name;
    std::vector<TCurvePoint> points;  // K, in the order of the file
    TNotices warnings;                // the reader's
  };

  TUserDialogs& Dialogs() const { return dialogs_(); }
  bool Guard(const std::function<void()>& command);
  void BuildControls();
  void ConnectHandlers();
  void AddRow(TCurveRow row, double beta);
  void RemoveCurve();
  void SetRange(double low, double high);
  void ShowCurves(const std::vector<TCurvePoint>& used);
  void ShowPlot(const TStraightLinePlot& plot);
  void CopyReport();
  void SaveReport();
  double Number(const QString& text, const QString& what) const;
  std::optional<double> OptionalNumber(const QString& text, const QString& what) const;

  std::function<TUserDialogs&()> dialogs_;
  TNumberFormat numbers_;
  double defaultBeta_ = 1;
  std::vector<TCurveRow> curves_;
  TShown shown_;
  QString report_;
  // The last analysis as asked, for its JSON and CSV: the method's name, its options, the curves it
  // read and the reader's notices.
  struct TAsked {
    std::string method;
    TAnalysisChoices choices;
    std::vector<TSeriesCurve> series;
    TNotices read;
  };
  std::optional<TAsked> asked_;
  QBoxLayout* curveBox_ = nullptr;  // holds CurveChart
  QBoxLayout* plotBox_ = nullptr;   // holds PlotChart
};

}  // namespace tsc
