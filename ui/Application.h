// The application object: the guard round every event handler, so that no exception ever crosses
// Qt's event loop, and the error display that shows what escapes.
#pragma once

#include <QApplication>

#include <exception>
#include <functional>
#include <memory>

class QWidget;

namespace tsc {

class TUserDialogs;

// Shows an error that ended a command: a stop box with the message (see ErrorBoxText) and the
// application title as caption; nothing for EAbort. Never throws.
void ShowErrorDisplay(TUserDialogs& dialogs, QWidget* parent, const std::exception& error);

// ShowErrorDisplay for any exception: one that is no std::exception shows "不明なエラー". Never throws.
void ShowEscapedError(TUserDialogs& dialogs, QWidget* parent, std::exception_ptr error);

// Runs a handler; an exception that escapes it is shown by the error display and goes no further.
// Returns false when the handler ended with an error.
bool RunGuarded(TUserDialogs& dialogs, QWidget* parent, const std::function<void()>& handler);

class TApplication : public QApplication {
  Q_OBJECT
 public:
  TApplication(int& argc, char** argv);
  ~TApplication() override;
  // Delivers every event inside the guard; what escapes is shown through UserDialogs().
  bool notify(QObject* receiver, QEvent* event) override;

  // The dialogs of the guard: the real ones, unless `dialogs` (not owned; null gives the real ones
  // back) is lent, as a test lends its fake.
  void SetUserDialogs(TUserDialogs* dialogs);
  TUserDialogs& UserDialogs() const;
  // The running application when it is a TApplication, otherwise null.
  static TApplication* Instance();

 private:
  std::unique_ptr<TUserDialogs> ownDialogs_;
  TUserDialogs* dialogs_ = nullptr;
};

}  // namespace tsc
