// The application object: the guard round every event handler, so that no exception ever crosses
// Qt's event loop, and the error display that shows what escapes.
#pragma once

#include <QApplication>

#include <exception>
#include <functional>

class QWidget;

namespace tsc {

class TUserDialogs;

// Shows an error that ended a command: a stop box with the message (see ErrorBoxText) and the
// application title as caption; nothing for EAbort. Never throws.
void ShowErrorDisplay(TUserDialogs& dialogs, QWidget* parent, const std::exception& error);

// Runs a handler; an exception that escapes it is shown by the error display and goes no further.
// Returns false when the handler ended with an error.
bool RunGuarded(TUserDialogs& dialogs, QWidget* parent, const std::function<void()>& handler);

class TApplication : public QApplication {
  Q_OBJECT
 public:
  TApplication(int& argc, char** argv);
  // Delivers every event inside the guard.
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace tsc
