/*
 * Holds the fit dialog's table of start values, fixed values and bounds for each placed peak, and
 * turns it into fit options. The table keeps its own copy of every cell's text in peaks_. Each
 * peak takes a block of RowsPerPeak() rows, one row per parameter, with four columns. CellChanged
 * receives user edits, stores the text and redraws and re-checks the row with ParameterProblem;
 * the program's own writes set filling_ so that itemChanged ignores them. Apply checks every cell
 * again and, when all pass, writes the peaks into the options in ascending Tm.
 */
#include "ui/FitConditions.h"

#include <QApplication>
#include <QBrush>
#include <QColor>
#include <QHeaderView>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <numeric>
#include <tuple>
#include <utility>

#include "calc/ResultText.h"
#include "fit/FitFigures.h"

namespace tsc {
namespace {

// The order of the rows within a peak's block. Each parameter's enum value is also its row offset
// within the block and its slot index in Apply.
constexpr TPeakParameter kParameters[] = {TPeakParameter::Tm, TPeakParameter::Im, TPeakParameter::E, TPeakParameter::b};

// Background given to every cell of a row that ParameterProblem refuses.
const QColor kProblemColour(255, 205, 205);

// The fourth row's parameter is the kinetics' shape parameter: b, R or w (KineticsTable).
QString ShortName(TPeakParameter p, TKinetics kinetics) {
  switch (p) {
    case TPeakParameter::Tm: return QStringLiteral("Tm");
    case TPeakParameter::Im: return QStringLiteral("Im");
    case TPeakParameter::E: return QStringLiteral("E");
    case TPeakParameter::b: {
      const std::string_view name = KineticsInfo(kinetics).parameterNames[3];
      // A kinetics whose fourth parameter name is empty still gets the name "b".
      return name.empty() ? QStringLiteral("b") : QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    }
  }
  return {};
}

QString ColumnTip(int column) {
  switch (column) {
    case TConditionTable::kValueColumn:
      return QStringLiteral("開始値（固定するときは固定する値）。空なら自動で決めます。Tm は置いたピークの温度です");
    case TConditionTable::kFixedColumn: return QStringLiteral("チェックすると値を固定し、当てはめで動かしません");
    case TConditionTable::kMinColumn: return QStringLiteral("当てはめがこれより下に動かさない値。空なら制限なし");
    default: return QStringLiteral("当てはめがこれより上に動かさない値。空なら制限なし");
  }
}

// Reads one cell; the reason in Japanese when its text is no finite number.
std::optional<QString> ReadCell(const QString& text, const QString& what, const TNumberFormat& numbers,
                                std::optional<double>& into) {
  const QString trimmed = text.trimmed();
  // An empty cell is no problem and leaves `into` as it was, so callers pass an empty optional.
  if (trimmed.isEmpty()) return std::nullopt;
  try {
    into = ParseEntry(trimmed.toStdString(), numbers);
  } catch (const std::exception&) {
    into.reset();
  }
  // Both a parse that throws and a non-finite result such as infinity end here, quoting the
  // trimmed text.
  if (!into || !std::isfinite(*into)) return QStringLiteral("%1「%2」は数ではありません。").arg(what, trimmed);
  return std::nullopt;
}

// Whether v lies where parameter p can be: Tm, Im and E above 0; the order b above its lowest
// value and at most its highest (1 < b <= 2 for Kitis' form, <= 3 solved exactly); R and w above 0.
bool InDomain(TPeakParameter p, TKinetics kinetics, double v) {
  if (p != TPeakParameter::b) return v > 0;
  const TKineticsInfo& info = KineticsInfo(kinetics);
  // When the kinetics' shape parameter is named "b", its range is open below and closed above. Any
  // other shape name is bounded only below.
  return info.parameterNames[3] == "b" ? v > info.shapeLo && v <= info.shapeHi : v > info.shapeLo;
}

QString DomainText(const QString& name, TPeakParameter p, TKinetics kinetics) {
  const TKineticsInfo& info = KineticsInfo(kinetics);
  if (p == TPeakParameter::b && info.parameterNames[3] == "b")
    return name + QStringLiteral(" は %1 より大きく %2 以下でなければなりません。").arg(info.shapeLo).arg(info.shapeHi);
  return name + QStringLiteral(" は 0 より大きくなければなりません。");
}

}  // namespace

QString ParameterTitle(TPeakParameter p, TKinetics kinetics) {
  switch (p) {
    case TPeakParameter::Tm: return QStringLiteral("Tm (K)");
    case TPeakParameter::E: return QStringLiteral("E (eV)");
    case TPeakParameter::b: {
      const std::string label = ShapeLabel(kinetics);
      return label.empty() ? ShortName(p, kinetics) : QString::fromStdString(label);
    }
    default: return ShortName(p, kinetics);
  }
}

std::optional<QString> ParameterProblem(const TParameterCells& cells, TPeakParameter p, TKinetics kinetics,
                                        std::size_t number, const TNumberFormat& numbers, double lo, double hi,
                                        TParameterConstraint* out) {
  const QString name = QStringLiteral("ピーク%1 の %2").arg(number).arg(ShortName(p, kinetics));
  std::optional<double> value, min, max;
  // The value, lower-bound and upper-bound cells are read in that order. The first cell that is
  // not a number is the problem reported.
  for (const auto& [text, what, into] :
       {std::tuple(cells.value, name + QStringLiteral(" の値"), &value), std::tuple(cells.min, name + QStringLiteral(" の下限"), &min),
        std::tuple(cells.max, name + QStringLiteral(" の上限"), &max)})
    if (auto problem = ReadCell(text, what, numbers, *into)) return problem;
  // Tm alone must have a value, because Apply reads it back as the peak's position.
  if (p == TPeakParameter::Tm && !value) return name + QStringLiteral("（置いたピークの温度）を入れてください。");
  if (cells.fixed && !value) return name + QStringLiteral(" を固定するには、値の欄に固定する値を入れてください。");
  for (const std::optional<double>& v : {value, min, max})
    if (v && !InDomain(p, kinetics, *v)) return DomainText(name, p, kinetics);
  // This is reached only with a Tm value, which the check above ensures. For example, with lo =
  // 300 and hi = 500, a Tm of 550 is refused here.
  if (p == TPeakParameter::Tm && !(*value >= lo && *value <= hi))
    return name + QStringLiteral(" %1 K は測定範囲 %2〜%3 K の外にあります。")
                      .arg(cells.value.trimmed(), QString::fromStdString(ValueText(lo, numbers)),
                           QString::fromStdString(ValueText(hi, numbers)));
  if (cells.fixed && (min || max))
    return name + QStringLiteral(" は固定しているので、下限と上限の欄は空けてください。");
  if (min && max && !(*min < *max))
    return name + QStringLiteral(" の下限 %1 が上限 %2 より小さくありません。").arg(cells.min.trimmed(), cells.max.trimmed());
  if (value && ((min && *value < *min) || (max && *value > *max)))
    return name + QStringLiteral(" の値 %1 が下限と上限の間にありません。").arg(cells.value.trimmed());
  if (out) {
    *out = {};
    (cells.fixed ? out->fixed : out->start) = value;
    out->min = min;
    out->max = max;
  }
  return std::nullopt;
}

TConditionTable::TConditionTable(const TNumberFormat& numbers, double lo, double hi, QWidget* parent)
    : QTableWidget(parent), numbers_(numbers), lo_(lo), hi_(hi) {
  setColumnCount(kColumns);
  setHorizontalHeaderLabels({QStringLiteral("値"), QStringLiteral("固定"), QStringLiteral("下限"), QStringLiteral("上限")});
  for (int c = 0; c < kColumns; ++c) horizontalHeaderItem(c)->setToolTip(ColumnTip(c));
  horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  horizontalHeader()->setSectionResizeMode(kFixedColumn, QHeaderView::ResizeToContents);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setTabKeyNavigation(false);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
  connect(this, &QTableWidget::itemChanged, this, &TConditionTable::CellChanged);
}

std::size_t TConditionTable::AddPeak(double T) {
  TPlacedPeak peak;
  peak[TPeakParameter::Tm].value = QString::fromStdString(ShortNumber(T, numbers_, 5));
  const std::vector<double> placed = PlacedTemperatures();
  // The new peak goes before the first placed temperature that is not below T. With placed Tm 300
  // and 400, T = 350 gives k = 1, which is returned as the new peak's index.
  std::size_t k = 0;
  while (k < peaks_.size() && k < placed.size() && placed[k] < T) ++k;
  peaks_.insert(peaks_.begin() + static_cast<std::ptrdiff_t>(k), peak);
  Rebuild();
  Changed();
  return k;
}

void TConditionTable::RemovePeak(std::size_t k) {
  if (k >= peaks_.size()) return;
  peaks_.erase(peaks_.begin() + static_cast<std::ptrdiff_t>(k));
  Rebuild();
  Changed();
}

void TConditionTable::RemoveAllPeaks() {
  if (peaks_.empty()) return;
  peaks_.clear();
  Rebuild();
  Changed();
}

std::vector<double> TConditionTable::PlacedTemperatures() const {
  std::vector<double> T;
  for (const TPlacedPeak& peak : peaks_) {
    std::optional<double> t;
    // Tm cells that are empty or not a number are skipped, so the list can be shorter than peaks_.
    if (!ReadCell(peak[TPeakParameter::Tm].value, {}, numbers_, t) && t) T.push_back(*t);
  }
  return T;
}

std::optional<std::size_t> TConditionTable::CurrentPeak() const {
  const int row = currentRow();
  if (row < 0 || peaks_.empty()) return std::nullopt;
  // The row's block gives the peak. The clamp maps any row beyond the last block onto the last
  // peak.
  return std::min(static_cast<std::size_t>(row / RowsPerPeak()), peaks_.size() - 1);
}

void TConditionTable::FixAt(std::size_t k, TPeakParameter p, const QString& value) {
  if (k >= peaks_.size()) return;
  TParameterCells& cells = peaks_[k][p];
  // Clearing the cells first drops any bounds, which a fixed parameter may not have.
  cells = {};
  cells.value = value;
  cells.fixed = true;
  FillRow(k, p);
  Changed();
}

void TConditionTable::SetKinetics(TKinetics kinetics) {
  if (kinetics == kinetics_) return;
  kinetics_ = kinetics;
  // The shape row's name and domain change with the kinetics: its head and check follow.
  Rebuild();
}

bool TConditionTable::HasShape() const { return KineticsInfo(kinetics_).parameters > 3; }

TParameterConstraint& TConditionTable::ShapeConstraint(TPeakConstraints& c) const {
  const std::string_view name = KineticsInfo(kinetics_).parameterNames[3];
  return name == "R" ? c.R : name == "w" ? c.w : c.b;
}

std::optional<QString> TConditionTable::Apply(TFitOptions& options) const {
  // Without peaks, the options stay exactly as they were, including their peak count.
  if (peaks_.empty()) return std::nullopt;
  std::vector<TPeakConstraints> constraints(peaks_.size());
  for (std::size_t k = 0; k < peaks_.size(); ++k) {
    TPeakConstraints& c = constraints[k];
    // The slots are indexed by the parameters' enum values. The shape slot is chosen by the
    // kinetics' shape name.
    TParameterConstraint* const into[] = {&c.Tm, &c.Im, &c.E, &ShapeConstraint(c)};
    for (const TPeakParameter p : kParameters) {
      if (p == TPeakParameter::b && !HasShape()) continue;
      // The first problem ends Apply before the options are touched.
      if (auto problem = ParameterProblem(peaks_[k][p], p, kinetics_, k + 1, numbers_, lo_, hi_, into[static_cast<std::size_t>(p)]))
        return problem;
    }
  }
  // The fit numbers its constrained peaks in ascending Tm.
  const auto placedAt = [&](std::size_t k) { return constraints[k].Tm.fixed ? *constraints[k].Tm.fixed : *constraints[k].Tm.start; };
  std::vector<std::size_t> order(peaks_.size());
  std::iota(order.begin(), order.end(), 0);
  // The stable sort keeps peaks with equal Tm in table order. For example, peaks with Tm 400 and
  // 300 give order {1, 0} and peakAt {300, 400}.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return placedAt(a) < placedAt(b); });
  // The placed peaks set the number of peaks.
  options.peakCount.reset();
  // With peakCount reset, the length of peakAt stands for the number of peaks.
  options.peakAt.clear();
  options.peakConstraints.clear();
  for (const std::size_t k : order) {
    options.peakAt.push_back(placedAt(k));
    options.peakConstraints.push_back(constraints[k]);
  }
  return std::nullopt;
}

void TConditionTable::CommitEdit() {
  // Writes an open cell editor's text into its item, which reaches CellChanged, so a following
  // Apply sees what is being typed. This does nothing unless an editor inside this table holds the
  // focus.
  if (state() != QAbstractItemView::EditingState) return;
  QWidget* editor = QApplication::focusWidget();
  if (!editor || !isAncestorOf(editor)) return;
  commitData(editor);
  closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void TConditionTable::SortPeaks() {
  std::vector<std::pair<double, std::size_t>> keys;
  for (std::size_t k = 0; k < peaks_.size(); ++k) {
    std::optional<double> t;
    ReadCell(peaks_[k][TPeakParameter::Tm].value, {}, numbers_, t);
    // An unreadable Tm sorts as infinity, after every readable Tm. Ties keep their table order.
    keys.emplace_back(t.value_or(std::numeric_limits<double>::infinity()), k);
  }
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // When the sort leaves every peak in place, no rebuild happens.
  if (std::is_sorted(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.second < b.second; })) return;
  std::vector<TPlacedPeak> sorted;
  for (const auto& key : keys) sorted.push_back(peaks_[key.second]);
  peaks_ = std::move(sorted);
  Rebuild();
}

void TConditionTable::Rebuild() {
  // Creating and placing items emits itemChanged, and filling_ makes CellChanged ignore those
  // signals.
  filling_ = true;
  clearContents();
  setRowCount(static_cast<int>(peaks_.size()) * RowsPerPeak());
  for (std::size_t k = 0; k < peaks_.size(); ++k)
    for (const TPeakParameter p : kParameters) {
      const int row = static_cast<int>(k) * RowsPerPeak() + static_cast<int>(p);
      auto* head = new QTableWidgetItem(QStringLiteral("ピーク%1 %2").arg(k + 1).arg(ParameterTitle(p, kinetics_)));
      setVerticalHeaderItem(row, head);
      for (int c = 0; c < kColumns; ++c) {
        auto* item = new QTableWidgetItem;
        if (c == kFixedColumn) item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setToolTip(ColumnTip(c));
        setItem(row, c, item);
      }
      // With a three-parameter kinetics, the shape row is hidden but keeps its place, so every
      // block stays RowsPerPeak() rows long.
      setRowHidden(row, p == TPeakParameter::b && !HasShape());
      filling_ = false;
      FillRow(k, p);
      filling_ = true;
    }
  filling_ = false;
}

void TConditionTable::FillRow(std::size_t k, TPeakParameter p) {
  const int row = static_cast<int>(k) * RowsPerPeak() + static_cast<int>(p);
  const TParameterCells& cells = peaks_[k][p];
  // Saving and restoring filling_ leaves the flag as the caller had it, whether the call comes
  // from Rebuild or from an edit.
  const bool wasFilling = filling_;
  filling_ = true;
  item(row, kValueColumn)->setText(cells.value);
  item(row, kFixedColumn)->setCheckState(cells.fixed ? Qt::Checked : Qt::Unchecked);
  item(row, kFixedColumn)->setData(Qt::AccessibleTextRole, cells.fixed ? QStringLiteral("固定") : QStringLiteral("固定しない"));
  item(row, kMinColumn)->setText(cells.min);
  item(row, kMaxColumn)->setText(cells.max);
  filling_ = wasFilling;
  // Marking follows every fill, so the colours and tips always match the stored cells.
  MarkProblem(k, p);
}

void TConditionTable::CellChanged(QTableWidgetItem* changed) {
  if (filling_ || !changed) return;
  const int row = changed->row();
  if (row < 0 || peaks_.empty()) return;
  const std::size_t k = static_cast<std::size_t>(row / RowsPerPeak());
  if (k >= peaks_.size()) return;
  // The row's offset within its block gives the parameter. For example, with four rows per peak,
  // row 5 is peak 1's second parameter, Im.
  const auto p = static_cast<TPeakParameter>(row % RowsPerPeak());
  TParameterCells& cells = peaks_[k][p];
  switch (changed->column()) {
    case kValueColumn: cells.value = changed->text(); break;
    case kFixedColumn: cells.fixed = changed->checkState() == Qt::Checked; break;
    case kMinColumn: cells.min = changed->text(); break;
    case kMaxColumn: cells.max = changed->text(); break;
    default: return;
  }
  // Rewriting the row re-checks it and, for the fixed column, refreshes the check box's accessible
  // text.
  FillRow(k, p);
  Changed();
}

void TConditionTable::MarkProblem(std::size_t k, TPeakParameter p) {
  const int row = static_cast<int>(k) * RowsPerPeak() + static_cast<int>(p);
  const std::optional<QString> problem = ParameterProblem(peaks_[k][p], p, kinetics_, k + 1, numbers_, lo_, hi_);
  const bool wasFilling = filling_;
  filling_ = true;
  for (int c = 0; c < kColumns; ++c) {
    QTableWidgetItem* cell = item(row, c);
    if (!cell) continue;
    // The problem text replaces each cell's column tip. When there is no problem, the default
    // background and the column tips come back.
    cell->setBackground(problem ? QBrush(kProblemColour) : QBrush());
    cell->setToolTip(problem ? *problem : ColumnTip(c));
  }
  filling_ = wasFilling;
}

void TConditionTable::Changed() {
  // OnChanged is optional; when it is unset, changes go unreported.
  if (OnChanged) OnChanged();
}

}  // namespace tsc
