/*
 * Builds the fitted-peak table's contents and its tab-separated copy from one fit. Quantities
 * lists each peak's columns once, and FillPeakTable, PeakTableHeaders and PeakTableTsv all walk
 * that list, so headers, cells and copied columns keep one order. A cell shows value ± error, or
 * the value with why it has no error (fixed, at a bound). Each peak's marks fill a last 注意 column,
 * shortened where a short text is known.
 */
#include "ui/FitTable.h"

#include <QApplication>
#include <QColor>
#include <QPixmap>
#include <QStyle>
#include <QTableWidget>

#include <cstddef>
#include <vector>

#include "fit/FitFigures.h"
#include "ui/NoticeTexts.h"
#include "ui/fitchart/FitChart.h"

namespace tsc {
namespace {

// Cell backgrounds for a fixed value, a value stopped at a bound, and the marks cell of a peak
// that has marks.
const QColor kFixedColour(222, 232, 247);
const QColor kBoundColour(255, 236, 179);
const QColor kMarkColour(255, 214, 214);

struct TQuantity {
  QString title;      // with its unit
  QString errorTitle;
  // Null where the peak has no shape parameter b; that cell stays empty.
  const TEstimate* estimate;
  QString name;       // in the notes
};

// The quantities of one peak in the table's order.
std::vector<TQuantity> Quantities(const TFitResult& fit, const TFittedPeak& p) {
  // With an effective frequency, the s column is titled and copied as s·n0^(b−1).
  const bool effective = EffectiveFrequency(fit.options.kinetics);
  const QString shape = QString::fromStdString(ShapeLabel(fit.options.kinetics));
  // Index 3 of the kinetics' parameter names is used as the shape parameter's name.
  const QString shapeName = QString::fromUtf8(KineticsInfo(fit.options.kinetics).parameterNames[3].data(),
                                              static_cast<qsizetype>(KineticsInfo(fit.options.kinetics).parameterNames[3].size()));
  std::vector<TQuantity> q = {{QStringLiteral("Tm (K)"), QStringLiteral("Tm の誤差 (K)"), &p.Tm, QStringLiteral("Tm")},
                              {QStringLiteral("Im"), QStringLiteral("Im の誤差"), &p.Im, QStringLiteral("Im")},
                              {QStringLiteral("E (eV)"), QStringLiteral("E の誤差 (eV)"), &p.E, QStringLiteral("E")}};
  // The shape column exists only where the label is not empty, so a row has six or seven
  // quantities depending on the kinetics.
  if (!shape.isEmpty()) {
    // The unit is whatever follows the first shapeName.size() characters of the label.
    const QString unit = shape.mid(shapeName.size());  // " (eV)" or ""
    q.push_back({shape, shapeName + QStringLiteral(" の誤差") + unit, p.b ? &*p.b : nullptr, shapeName});
  }
  q.push_back({effective ? QStringLiteral("s·n0^(b−1) (1/s)") : QStringLiteral("s (1/s)"),
               effective ? QStringLiteral("s·n0^(b−1) の誤差 (1/s)") : QStringLiteral("s の誤差 (1/s)"), &p.s, QStringLiteral("s")});
  q.push_back({QStringLiteral("面積"), QStringLiteral("面積の誤差"), &p.area, QStringLiteral("面積")});
  q.push_back({QStringLiteral("n0"), QStringLiteral("n0 の誤差"), &p.n0, QStringLiteral("n0")});
  return q;
}

// A parameter that is not estimated with an error: why, or nothing.
QString StateText(const TEstimate& e) {
  // The checks run in this order, so a value that is both fixed and at a bound reads as fixed.
  if (e.fixed) return QStringLiteral("固定");
  if (e.bound == TBoundState::AtLower) return QStringLiteral("下限");
  if (e.bound == TBoundState::AtUpper) return QStringLiteral("上限");
  return {};
}

QString CellText(const TEstimate& e, const TNumberFormat& numbers) {
  const TEstimateTexts texts = EstimateTexts(e, numbers);
  if (const QString state = StateText(e); !state.isEmpty())
    return QString::fromStdString(texts.value) + QStringLiteral("（%1）").arg(state);
  // An error text of "?" is treated like an undetermined error.
  if (!e.errorDetermined || texts.error == "?") return QString::fromStdString(texts.value) + QStringLiteral(" ± 不定");
  return QString::fromStdString(texts.value) + QStringLiteral(" ± ") + QString::fromStdString(texts.error);
}

QString CellTip(const TEstimate& e) {
  if (e.fixed) return QStringLiteral("固定した値です。当てはめで動かしていません（誤差はありません）。");
  if (e.bound == TBoundState::AtLower) return QStringLiteral("下限に達しました。誤差はなく、値は下限で止まっています。");
  if (e.bound == TBoundState::AtUpper) return QStringLiteral("上限に達しました。誤差はなく、値は上限で止まっています。");
  if (!e.errorDetermined) return QStringLiteral("データから標準誤差が決まりません。");
  return QStringLiteral("値 ± 標準誤差（誤差の 2 桁まで）");
}

QStringList MarkTexts(const TFittedPeak& p) {
  QStringList texts;
  for (const TNotice& m : p.marks) texts << NoticeText(m);
  return texts;
}

}  // namespace

QStringList PeakTableHeaders(const TFitResult& fit) {
  QStringList headers;
  const TFittedPeak none{};
  // A default peak is enough here: only the titles are read, never the estimates.
  for (const TQuantity& q : Quantities(fit, none)) headers << q.title;
  return headers << QStringLiteral("注意");
}

QString ShortMarkText(const TNotice& mark) {
  static const std::pair<const char*, const char16_t*> kShort[] = {
      {"undetermined", u"決まらない"},          {"at_lower_bound", u"下限"},
      {"at_upper_bound", u"上限"},              {"frequency_out_of_range", u"s が範囲外"},
      {"strongly_correlated", u"強い相関"},     {"area_out_of_range", u"面積が範囲外"}};
  // Known codes get a short text; any other code falls back to the full notice text.
  for (const auto& [code, text] : kShort)
    if (mark.code == code) return QString::fromUtf16(text);
  return NoticeText(mark);
}

void FillPeakTable(QTableWidget& table, const TFitResult& fit, const TNumberFormat& numbers) {
  const QStringList headers = PeakTableHeaders(fit);
  // clear() drops the old items and header labels before the sizes are set, so no cell of a
  // previous fit survives.
  table.clear();
  table.setColumnCount(static_cast<int>(headers.size()));
  table.setRowCount(static_cast<int>(fit.peaks.size()));
  table.setHorizontalHeaderLabels(headers);
  const QIcon warning = QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
  for (std::size_t k = 0; k < fit.peaks.size(); ++k) {
    const TFittedPeak& p = fit.peaks[k];
    const int row = static_cast<int>(k);
    // Rows are labelled from 1: peak index 0 is ピーク1.
    auto* head = new QTableWidgetItem(QStringLiteral("ピーク%1").arg(k + 1));
    QPixmap swatch(10, 10);
    // The swatch takes the colour the fit chart gives component k, tying each row to its curve.
    swatch.fill(FitComponentColor(k));
    head->setIcon(swatch);
    table.setVerticalHeaderItem(row, head);
    int column = 0;
    for (const TQuantity& q : Quantities(fit, p)) {
      auto* item = new QTableWidgetItem(q.estimate ? CellText(*q.estimate, numbers) : QString());
      if (q.estimate) {
        item->setToolTip(CellTip(*q.estimate));
        // As in StateText, fixed wins over a bound.
        if (q.estimate->fixed) item->setBackground(kFixedColour);
        else if (q.estimate->bound != TBoundState::Inside) item->setBackground(kBoundColour);
      }
      table.setItem(row, column++, item);
    }
    QStringList shortTexts;
    for (const TNotice& m : p.marks) shortTexts << ShortMarkText(m);
    auto* marks = new QTableWidgetItem(shortTexts.join(QStringLiteral("、")));
    if (!p.marks.empty()) {
      marks->setIcon(warning);
      marks->setBackground(kMarkColour);
      const QString why = MarkTexts(p).join(QLatin1Char('\n'));
      marks->setToolTip(why);
      marks->setData(Qt::AccessibleDescriptionRole, why);
      // The row's head shows the mark too: the column may be scrolled out of sight.
      head->setText(head->text() + QStringLiteral(" ⚠"));
      head->setToolTip(why);
    }
    // After the loop, column equals the number of quantities, which is the index of the 注意 header.
    table.setItem(row, column, marks);
  }
}

QString PeakTableTsv(const TFitResult& fit, const TNumberFormat& numbers) {
  const TFittedPeak none{};
  QStringList header = {QStringLiteral("ピーク")};
  // Each quantity takes two columns here, value then error, where the widget table shows one.
  for (const TQuantity& q : Quantities(fit, none)) header << q.title << q.errorTitle;
  header << QStringLiteral("注意");
  QStringList lines = {header.join(QLatin1Char('\t'))};
  for (std::size_t k = 0; k < fit.peaks.size(); ++k) {
    const TFittedPeak& p = fit.peaks[k];
    QStringList row = {QStringLiteral("ピーク%1").arg(k + 1)};
    QStringList notes;
    for (const TQuantity& q : Quantities(fit, p)) {
      if (!q.estimate) {
        // A missing b keeps both its columns, so the row stays aligned with the header.
        row << QString() << QString();
        continue;
      }
      const TEstimateTexts texts = EstimateTexts(*q.estimate, numbers);
      const QString state = StateText(*q.estimate);
      // A fixed or bounded value, or one with no determined error, leaves the error field empty.
      const bool hasError = state.isEmpty() && q.estimate->errorDetermined && texts.error != "?";
      row << QString::fromStdString(texts.value) << (hasError ? QString::fromStdString(texts.error) : QString());
      if (!state.isEmpty()) notes << q.name + QStringLiteral(" ") + state;
    }
    // A bound is named with its parameter above.
    for (const TNotice& m : p.marks)
      if (m.code != "at_lower_bound" && m.code != "at_upper_bound") notes << ShortMarkText(m);
    // Two marks that shorten to the same text are listed once.
    notes.removeDuplicates();
    row << notes.join(QStringLiteral("、"));
    lines << row.join(QLatin1Char('\t'));
  }
  // Lines end in CR LF, the last one included.
  return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

}  // namespace tsc
