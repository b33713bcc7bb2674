// The window's basic controls: labels, bevels, entries, push buttons and the close button, each a
// thin Qt subclass that behaves the way the window's keyboard and look expect.
#pragma once

#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>

#include <exception>
#include <functional>

namespace tsc {

// Pixel heights of the window's fonts.
inline constexpr int kWindowFontPixels = 12;
inline constexpr int kCaptionFontPixels = 13;
inline constexpr int kHeadingFontPixels = 16;

// A proportional Japanese gothic face at a character height of `pixels`. IPA P Gothic is asked for
// first; the style hint lets fontconfig pick another Japanese-capable sans-serif when it is missing.
QFont JapaneseGothicFont(int pixels);

// Where an exception that escapes one of a control's event handlers goes: each handler catches it,
// so that it never unwinds through Qt's event delivery, and passes it here (the window shows it
// with its error display). Unset, it goes on to the application's guard.
using THandlerErrorSink = std::function<void(std::exception_ptr)>;

// Text on the window's background, painted opaque in the window colour. It keeps its left and top
// and takes the size of its text (AutoSize), so a label set in another face than the one the
// window was drawn with grows or shrinks from its top-left corner. Never takes the focus.
class TLabel : public QLabel {
  Q_OBJECT
 public:
  TLabel(const QString& caption, const QFont& font, QWidget* parent);

  // Changes the caption and fits the label to it again.
  void SetCaption(const QString& caption);
};

// A sunken 1-pixel box: left and top edges in the button-shadow colour, right and bottom edges in
// the button-highlight colour, nothing filled. Mouse events pass through to what lies below.
class TBevel : public QWidget {
  Q_OBJECT
 public:
  explicit TBevel(QWidget* parent);

  THandlerErrorSink OnHandlerError;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// Single-line entry that selects its whole text when the keyboard brings the focus in (Tab,
// Shift+Tab), as opposed to a mouse click, which only places the caret (AutoSelect).
//
// It holds at most kMaxTextLength characters. Qt keeps one undo step per character a paste inserts
// and lays the whole text out again at every change and paint, which for millions of characters
// freezes the window for seconds at each step; a paste, drop or key that would make the text
// longer is refused as a whole (a number cut short would be another number), and TextRefused
// tells the owner, who tells the user. A text set by the program (setText) keeps at most
// kMaxTextLength + 1 characters.
//
// Qt lays a line's whole text out again at every paint, the caret's blinks included; with the
// focus on a text of more than kSteadyCaretLength characters the caret stays lit instead of
// blinking, so that an idle window does no work. Shorter texts blink as usual.
class TEdit : public QLineEdit {
  Q_OBJECT
 public:
  TEdit(const QString& text, QWidget* parent);
  ~TEdit() override;

  static constexpr qsizetype kSteadyCaretLength = 10'000;
  static constexpr qsizetype kMaxTextLength = 32'767;

  THandlerErrorSink OnHandlerError;

 signals:
  // A change by the user that would have made the text longer than kMaxTextLength was refused;
  // the text is as it was. Emitted once the change is over, from the event loop, so that a
  // handler may show a modal box.
  void TextRefused();

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void UpdateCaretBlinking();
  void ReportRefusal();
  friend class TEntryLengthValidator;
};

// Push button that is never a default button. Besides Space (Qt's own), Enter or Return presses the
// focused button: outside a dialog QPushButton would let that key pass on unhandled.
class TButton : public QPushButton {
  Q_OBJECT
 public:
  TButton(const QString& caption, QWidget* parent);

  THandlerErrorSink OnHandlerError;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

// The close button: caption "閉じる(&C)" (Alt+C presses it anywhere in its window) with the closing
// picture at its left. Whoever owns it connects `clicked` to closing the window.
class TBitBtn : public TButton {
  Q_OBJECT
 public:
  explicit TBitBtn(QWidget* parent);
};

// Side of the square closing picture, in device-independent pixels.
inline constexpr int kClosePictureSize = 18;

// The closing picture: a dark doorway with its door swung open towards the viewer, under a small
// green sign; transparent around. Drawn at `devicePixelRatio` so it stays sharp on dense screens.
QPixmap ClosePicture(qreal devicePixelRatio = 1.0);

}  // namespace tsc
