// The fit window's table of fitted peaks and its copy for a spreadsheet.
//
// One row per peak (ascending Tm), one column per quantity: Tm, Im, E (b for general order), s,
// the area and n0, each "value ± error" to the digits the error supports (EstimateText); a fixed
// parameter says 固定 and one that ended at a bound says 下限 or 上限 in place of an error, on a
// coloured cell. The last column, 注意, names the peak's marks (undetermined, at a bound,
// implausible frequency factor, …) with a warning icon; the whole reason is the cell's tooltip.
#pragma once

#include <QString>
#include <QStringList>

#include "calc/NumberFormat.h"
#include "fit/GlowFit.h"

class QTableWidget;

namespace tsc {

// The columns' titles for fit (b only for general order), 注意 last.
QStringList PeakTableHeaders(const TFitResult& fit);

// Fills table with the peaks of fit; peak k's row header carries the swatch of its colour.
void FillPeakTable(QTableWidget& table, const TFitResult& fit, const TNumberFormat& numbers);

// A mark in a few words ("決まらない", "上限", …) for the table's 注意 column.
QString ShortMarkText(const TNotice& mark);

// The table as tab-separated text with CR LF line ends, ready to paste into a spreadsheet: a header
// row, then one row per peak: its name, the value and the standard error of each quantity in
// columns of their own (the error empty where none is determined, a fixed value or one at a bound
// saying so in the next column's note), and the marks.
QString PeakTableTsv(const TFitResult& fit, const TNumberFormat& numbers);

}  // namespace tsc
