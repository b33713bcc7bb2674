// The conditions a user sets for a fit in the fit window: the peaks placed on the chart and, for
// each, a start or fixed value and bounds of its Tm, Im, E (and b for general order), as the
// conditions table shows and edits them.
//
// The table has four rows per placed peak (Tm, Im, E, b; b only for general-order kinetics) and
// four columns: 値 (the start value, or the fixed value where 固定 is checked), 固定, 下限, 上限.
// Tm's 値 is where the peak was placed: the fit starts the peak there (TFitOptions::peakAt). An
// empty cell asks nothing. The texts stay as typed, good or bad; a bad one is shown in red with
// its reason, and Apply refuses to fit until it is put right, so that nothing typed is lost.
#pragma once

#include <QString>
#include <QTableWidget>

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "calc/NumberFormat.h"
#include "fit/GlowFit.h"

namespace tsc {

// The fourth, b, is the kinetics' shape parameter (KineticsTable): the order b, the retrapping
// ratio R or the width w of an energy distribution.
enum class TPeakParameter { Tm, Im, E, b };
inline constexpr std::size_t kPeakParameters = 4;

// One parameter's cells as typed.
struct TParameterCells {
  QString value, min, max;
  bool fixed = false;
  bool Empty() const { return value.isEmpty() && min.isEmpty() && max.isEmpty() && !fixed; }
};

// A placed peak: cells[Tm].value is where it was placed.
struct TPlacedPeak {
  std::array<TParameterCells, kPeakParameters> cells;
  TParameterCells& operator[](TPeakParameter p) { return cells[static_cast<std::size_t>(p)]; }
  const TParameterCells& operator[](TPeakParameter p) const { return cells[static_cast<std::size_t>(p)]; }
};

// "Tm (K)", "Im", "E (eV)", and "b", "R" or "w (eV)" as the kinetics names its shape parameter.
QString ParameterTitle(TPeakParameter p, TKinetics kinetics);

// What is wrong with the cells of parameter p of peak `number` (1 for the first), in Japanese, or
// nothing; measured: the range lo..hi of the measured temperatures (K), where Tm must lie.
// Fills `out` with the constraint the cells ask for.
std::optional<QString> ParameterProblem(const TParameterCells& cells, TPeakParameter p, TKinetics kinetics,
                                        std::size_t number, const TNumberFormat& numbers, double lo, double hi,
                                        TParameterConstraint* out = nullptr);

class TConditionTable : public QTableWidget {
  Q_OBJECT
 public:
  // Columns of the table.
  enum { kValueColumn, kFixedColumn, kMinColumn, kMaxColumn, kColumns };

  // lo, hi: the measured temperatures' range (K).
  TConditionTable(const TNumberFormat& numbers, double lo, double hi, QWidget* parent);

  // The placed peaks in the order of the rows.
  const std::vector<TPlacedPeak>& Peaks() const { return peaks_; }
  // Places a peak at T (K) with no other condition, among the others in ascending Tm; returns its
  // index.
  std::size_t AddPeak(double T);
  void RemovePeak(std::size_t k);
  void RemoveAllPeaks();
  // The placed temperatures that read as numbers (for drawing the markers).
  std::vector<double> PlacedTemperatures() const;
  // The peak of the current row, or nothing.
  std::optional<std::size_t> CurrentPeak() const;
  // Fixes parameter p of peak k at `value` (as written by the window), keeping nothing else of it.
  void FixAt(std::size_t k, TPeakParameter p, const QString& value);
  // Names the shape rows after the kinetics' shape parameter (b, R, w) and shows them, or hides
  // them for a kinetics without one; hidden, their cells ask nothing.
  void SetKinetics(TKinetics kinetics);

  // Puts the placed peaks (sorted by Tm) into options.peakAt and their cells into
  // options.peakConstraints (leaving out options.peakCount); the first problem in Japanese when a cell is not right (nothing is
  // changed then). Without placed peaks options stay as they are.
  std::optional<QString> Apply(TFitOptions& options) const;
  // Takes in the text of a cell still being edited (F5 or a menu fits without leaving the cell).
  void CommitEdit();
  // Orders the peaks by their placed temperature, as Apply numbers them.
  void SortPeaks();

  // Called after every change of a cell or of the placed peaks.
  std::function<void()> OnChanged;

 private:
  int RowsPerPeak() const { return static_cast<int>(kPeakParameters); }
  void Rebuild();
  void FillRow(std::size_t k, TPeakParameter p);
  void CellChanged(QTableWidgetItem* item);
  void MarkProblem(std::size_t k, TPeakParameter p);
  void Changed();
  bool HasShape() const;
  // The constraint of c that the shape rows fill: b, R or w.
  TParameterConstraint& ShapeConstraint(TPeakConstraints& c) const;

  TNumberFormat numbers_;
  double lo_, hi_;
  TKinetics kinetics_ = TKinetics::FirstOrder;
  bool filling_ = false;
  std::vector<TPlacedPeak> peaks_;
};

}  // namespace tsc
