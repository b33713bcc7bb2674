// The reading of a measured file as the main window reads one: on a worker thread behind the
// progress box of the dialog seam, which tells the bytes read and may cancel it.
#pragma once

#include <QString>

#include "fit/MeasuredCurve.h"
#include "ui/UserDialogs.h"

class QWidget;

namespace tsc {

// The open dialogs' filters for a measured file, in the main window and the analysis window: every
// kind of file a measurement comes in is listed at first, the narrower filters follow.
inline const QString kMeasuredFileFilter = QStringLiteral(
    "測定データ (*.csv *.txt *.dat *.tsv *.asc);;CSV ファイル (*.csv);;テキストファイル (*.txt);;すべてのファイル (*)");

// Reads fileName with the main window's limits (at least four points, at most
// TForm1::kMaxMeasuredFileBytes). A cancel raises EAbort; what the reader raises passes on.
TMeasuredCurve ReadMeasuredCurve(TUserDialogs& dialogs, QWidget* parent, const QString& fileName);

}  // namespace tsc
