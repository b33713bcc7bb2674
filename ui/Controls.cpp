#include "ui/Controls.h"

#include <QFocusEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QPolygon>
#include <QStyleHints>
#include <QValidator>

#include <limits>

namespace tsc {

namespace {
// In a handler's catch: the exception being handled goes to `sink`, or on when there is none.
void PassOn(const THandlerErrorSink& sink) {
  if (!sink) throw;
  sink(std::current_exception());
}
}  // namespace

QFont JapaneseGothicFont(int pixels) {
  QFont font;
  font.setFamilies({QStringLiteral("IPAPGothic"), QStringLiteral("IPA Pゴシック"),
                    QStringLiteral("IPAGothic")});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixels);
  return font;
}

TLabel::TLabel(const QString& caption, const QFont& font, QWidget* parent) : QLabel(parent) {
  setFont(font);
  setTextFormat(Qt::PlainText);
  setFocusPolicy(Qt::NoFocus);
  setBackgroundRole(QPalette::Window);
  setAutoFillBackground(true);
  SetCaption(caption);
}

void TLabel::SetCaption(const QString& caption) {
  setText(caption);
  adjustSize();
}

TBevel::TBevel(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TBevel::paintEvent(QPaintEvent*) try {
  if (width() < 1 || height() < 1) return;
  QPainter painter(this);
  const int right = width() - 1;
  const int bottom = height() - 1;
  // Shadow first, highlight last: the top-right and bottom-left corner pixels go to the highlight.
  painter.setPen(palette().color(QPalette::Dark));
  painter.drawLine(0, 0, right, 0);
  painter.drawLine(0, 0, 0, bottom);
  painter.setPen(palette().color(QPalette::Light));
  painter.drawLine(right, 0, right, bottom);
  painter.drawLine(0, bottom, right, bottom);
} catch (...) {
  PassOn(OnHandlerError);
}

namespace {
// The entry whose long text holds the caret steady, and the application's blink time it put aside.
// The blink time is the application's, but only the focused widget blinks, and that is this entry.
QPointer<TEdit> gSteadyCaretEntry;
int gPutAsideFlashTime = 0;

void RestoreFlashTime() {
  gSteadyCaretEntry = nullptr;
  QGuiApplication::styleHints()->setCursorFlashTime(gPutAsideFlashTime);
}
}  // namespace

// Refuses a text longer than TEdit::kMaxTextLength; every shorter text is acceptable, so the entry
// behaves as without a validator (Return, editingFinished) for every text a person types.
class TEntryLengthValidator : public QValidator {
 public:
  explicit TEntryLengthValidator(TEdit* edit) : QValidator(edit), edit_(edit) {}
  State validate(QString& input, int&) const override {
    if (input.size() <= TEdit::kMaxTextLength) return Acceptable;
    // The change is refused even when telling of it fails.
    try {
      edit_->ReportRefusal();
    } catch (...) {
      PassOn(edit_->OnHandlerError);
    }
    return Invalid;
  }

 private:
  TEdit* edit_;
};

TEdit::TEdit(const QString& text, QWidget* parent) : QLineEdit(text, parent) {
  // QLineEdit's own cap takes the start of a longer paste and drops the rest, at a cost bounded by
  // the cap; one character more than the limit shows the validator that the change goes beyond
  // it, and the validator then refuses the whole change.
  setMaxLength(static_cast<int>(kMaxTextLength + 1));
  setValidator(new TEntryLengthValidator(this));
  setFocusPolicy(Qt::StrongFocus);
  connect(this, &QLineEdit::textChanged, this, [this] {
    try {
      UpdateCaretBlinking();
    } catch (...) {
      PassOn(OnHandlerError);
    }
  });
}

TEdit::~TEdit() {
  if (gSteadyCaretEntry == this) RestoreFlashTime();
}

void TEdit::ReportRefusal() {
  // The validator also judges a text the program set; only a change the entry undid (its text
  // within the limit again) was refused.
  QMetaObject::invokeMethod(
      this,
      [this] {
        try {
          if (text().size() <= kMaxTextLength) emit TextRefused();
        } catch (...) {
          PassOn(OnHandlerError);
        }
      },
      Qt::QueuedConnection);
}

void TEdit::focusInEvent(QFocusEvent* event) try {
  UpdateCaretBlinking();
  QLineEdit::focusInEvent(event);
  // A box reached by Tab or Shift+Tab selects its whole text (QLineEdit would keep an existing
  // partial selection).
  if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
    selectAll();
} catch (...) {
  PassOn(OnHandlerError);
}

void TEdit::focusOutEvent(QFocusEvent* event) try {
  QLineEdit::focusOutEvent(event);
  UpdateCaretBlinking();
} catch (...) {
  PassOn(OnHandlerError);
}

void TEdit::UpdateCaretBlinking() {
  const bool steady = hasFocus() && text().size() > kSteadyCaretLength;
  if (steady && !gSteadyCaretEntry) {
    gSteadyCaretEntry = this;
    gPutAsideFlashTime = QGuiApplication::styleHints()->cursorFlashTime();
    QGuiApplication::styleHints()->setCursorFlashTime(0);
  } else if (!steady && gSteadyCaretEntry == this) {
    RestoreFlashTime();
  }
}

TButton::TButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
  setAutoDefault(false);
  setDefault(false);
  setFocusPolicy(Qt::StrongFocus);
}

void TButton::keyPressEvent(QKeyEvent* event) try {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
    event->accept();
    click();
    return;
  }
  QPushButton::keyPressEvent(event);
} catch (...) {
  PassOn(OnHandlerError);
}

TBitBtn::TBitBtn(QWidget* parent) : TButton(QStringLiteral("閉じる(&C)"), parent) {
  QIcon icon;
  icon.addPixmap(ClosePicture(1.0));
  icon.addPixmap(ClosePicture(2.0));
  setIcon(icon);
  setIconSize(QSize(kClosePictureSize, kClosePictureSize));
}

QPixmap ClosePicture(qreal devicePixelRatio) {
  QPixmap picture(QSize(kClosePictureSize, kClosePictureSize) * devicePixelRatio);
  picture.setDevicePixelRatio(devicePixelRatio);
  picture.fill(Qt::transparent);

  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing, false);

  // The sign above the doorway: green, with a white arrow pointing out.
  painter.fillRect(QRect(5, 0, 10, 5), QColor(0, 128, 0));
  painter.setPen(Qt::white);
  painter.drawLine(7, 2, 12, 2);
  painter.drawPoint(11, 1);
  painter.drawPoint(11, 3);

  // The doorway: a grey frame around a dark opening.
  painter.setPen(QColor(96, 96, 96));
  painter.setBrush(QColor(16, 16, 16));
  painter.drawRect(QRect(5, 6, 9, 11));

  // The door, hinged on the left jamb and swung open towards the viewer, so its free edge stands
  // lower at the top and further left.
  painter.setPen(QColor(96, 64, 32));
  painter.setBrush(QColor(208, 168, 96));
  painter.drawPolygon(QPolygon({QPoint(6, 7), QPoint(1, 9), QPoint(1, 17), QPoint(6, 17)}));
  painter.setPen(QColor(64, 40, 16));
  painter.drawPoint(3, 13);
  return picture;
}

}  // namespace tsc
