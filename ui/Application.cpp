#include "ui/Application.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QWidget>

#include <new>
#include <stdexcept>

#include "calc/Errors.h"
#include "ui/ErrorDisplay.h"
#include "ui/UserDialogs.h"

namespace tsc {

void ShowErrorDisplay(TUserDialogs& dialogs, QWidget* parent, const std::exception& error) {
  if (dynamic_cast<const EAbort*>(&error) != nullptr) return;
  try {
    if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
    const char* message = dynamic_cast<const std::bad_alloc*>(&error) != nullptr
                              ? "メモリが足りません"
                              : error.what();
    dialogs.ShowStopBox(parent, ErrorBoxText(message),
                        ApplicationTitle(QCoreApplication::applicationFilePath()));
  } catch (...) {
    // The display itself failed (out of memory): nothing more can be shown.
  }
}

void ShowEscapedError(TUserDialogs& dialogs, QWidget* parent, std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    ShowErrorDisplay(dialogs, parent, e);
  } catch (...) {
    try {
      ShowErrorDisplay(dialogs, parent, std::runtime_error("不明なエラー"));
    } catch (...) {
      // No memory for the message: nothing more can be shown.
    }
  }
}

bool RunGuarded(TUserDialogs& dialogs, QWidget* parent, const std::function<void()>& handler) {
  try {
    handler();
    return true;
  } catch (...) {
    ShowEscapedError(dialogs, parent, std::current_exception());
  }
  return false;
}

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv), ownDialogs_(std::make_unique<TQtUserDialogs>()) {
  // The window speaks Japanese; Qt's own buttons and file dialogs should too.
  auto* translator = new QTranslator(this);
  if (translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                       QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    installTranslator(translator);
  }
}

TApplication::~TApplication() = default;

void TApplication::SetUserDialogs(TUserDialogs* dialogs) { dialogs_ = dialogs; }

TUserDialogs& TApplication::UserDialogs() const { return dialogs_ ? *dialogs_ : *ownDialogs_; }

TApplication* TApplication::Instance() { return qobject_cast<TApplication*>(QCoreApplication::instance()); }

bool TApplication::notify(QObject* receiver, QEvent* event) {
  // The last line of defence: the window's own handlers catch what escapes them (RunGuarded,
  // OnHandlerError) before it reaches Qt; this catches what any other handler lets through.
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    ShowEscapedError(UserDialogs(), activeWindow(), std::current_exception());
  }
  return false;
}

}  // namespace tsc
