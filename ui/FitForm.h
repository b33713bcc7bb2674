// The fit window: a non-modal window of its own that fits one measured curve (the one the main
// window shows) and reports the fit. Any number may be open at once; each closes with the main
// window.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>

#include "calc/NumberFormat.h"
#include "fit/MeasuredCurve.h"
#include "ui/UserDialogs.h"

namespace tsc {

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

 private:
  TMeasurement measurement_;
  std::function<TUserDialogs&()> dialogs_;
  TNumberFormat numbers_;
  double beta_;
};

}  // namespace tsc
