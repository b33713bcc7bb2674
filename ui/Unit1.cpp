#include "ui/Unit1.h"

#include <QCloseEvent>
#include <QAction>
#include <QCoreApplication>
#include <QApplication>
#include <QMenu>
#include <QPalette>
#include <QScrollArea>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <string_view>
#include <utility>

#include "calc/EntryFields.h"
#include "ui/ErrorDisplay.h"
#include "ui/FitForm.h"
#include "ui/Application.h"

namespace tsc {
namespace {

enum class TFontKind { Window, Caption, Heading, HeadingBoldItalic };

QFont FontOf(TFontKind kind) {
  switch (kind) {
    case TFontKind::Window: return JapaneseGothicFont(kWindowFontPixels);
    case TFontKind::Caption: return JapaneseGothicFont(kCaptionFontPixels);
    case TFontKind::Heading: return JapaneseGothicFont(kHeadingFontPixels);
    case TFontKind::HeadingBoldItalic: {
      QFont font = JapaneseGothicFont(kHeadingFontPixels);
      font.setBold(true);
      font.setItalic(true);
      return font;
    }
  }
  return JapaneseGothicFont(kWindowFontPixels);
}

struct TLabelRow {
  TLabel* TForm1::*label;
  const char* name;
  int left;
  int top;
  const char16_t* caption;
  TFontKind font;
};

// Entry-row captions and units, the headings of the result panel, and the title. Each label sizes
// itself to its caption from the left and top given here.
const TLabelRow kLabels[] = {
    {&TForm1::Label1, "Label1", 16, 56, u"活性化エネルギーEt", TFontKind::Caption},
    {&TForm1::Label2, "Label2", 48, 80, u"脱出周波数νｔ", TFontKind::Caption},
    {&TForm1::Label3, "Label3", 56, 104, u"全トラップ数Nt", TFontKind::Caption},
    {&TForm1::Label4, "Label4", 40, 128, u"測定開始温度To", TFontKind::Caption},
    {&TForm1::Label5, "Label5", 24, 152, u"測定終了温度Tend", TFontKind::Caption},
    {&TForm1::Label6, "Label6", 56, 176, u"温度上昇率β", TFontKind::Caption},
    {&TForm1::Label7, "Label7", 56, 200, u"試料断面積S", TFontKind::Caption},
    {&TForm1::Label8, "Label8", 80, 232, u"積分間隔", TFontKind::Caption},
    {&TForm1::Label9, "Label9", 400, 280, u"最大値", TFontKind::Heading},
    {&TForm1::Label10, "Label10", 416, 24, u"測定結果", TFontKind::Window},
    {&TForm1::Label11, "Label11", 184, 9, u"TSC法による計算プログラム", TFontKind::Heading},
    {&TForm1::Label12, "Label12", 232, 64, u"（eＶ）", TFontKind::Window},
    {&TForm1::Label13, "Label13", 232, 88, u"（Ｈｚ）", TFontKind::Window},
    {&TForm1::Label14, "Label14", 232, 112, u"（㎝＾-2）", TFontKind::Window},
    {&TForm1::Label15, "Label15", 232, 136, u"（Ｋ）", TFontKind::Window},
    {&TForm1::Label16, "Label16", 232, 160, u"（Ｋ）", TFontKind::Window},
    {&TForm1::Label17, "Label17", 232, 184, u"（Ｋ／min）", TFontKind::Window},
    {&TForm1::Label18, "Label18", 232, 208, u"（mm^2）", TFontKind::Window},
    {&TForm1::Label19, "Label19", 232, 240, u"（Ｋ）", TFontKind::Window},
    {&TForm1::Label20, "Label20", 304, 40, u"Ｔ（Ｋ）", TFontKind::HeadingBoldItalic},
    {&TForm1::Label21, "Label21", 400, 40, u"Ｉｔｓｃ（Ａ）", TFontKind::HeadingBoldItalic},
};

const QColor kFuchsia(255, 0, 255);

struct TEditRow {
  TEdit* TForm1::*edit;
  const char* name;
  int left;
  int top;
  int width;
  // The entry field whose initial text it shows, or kEntryFields.size() for none.
  std::size_t field;
};

constexpr int kEditHeight = 20;

// The eight quantities of a calculation, with their defaults from the entry table, and the peak box.
const TEditRow kEdits[] = {
    {&TForm1::Edit1, "Edit1", 144, 56, 81, 0},
    {&TForm1::Edit2, "Edit2", 144, 80, 81, 1},
    {&TForm1::Edit3, "Edit3", 144, 104, 81, 2},
    {&TForm1::Edit4, "Edit4", 144, 128, 81, 3},
    {&TForm1::Edit5, "Edit5", 144, 152, 81, 4},
    {&TForm1::Edit6, "Edit6", 144, 176, 81, 5},
    {&TForm1::Edit7, "Edit7", 144, 200, 81, 6},
    {&TForm1::Edit8, "Edit8", 144, 232, 81, 7},
    {&TForm1::Edit9, "Edit9", 304, 296, 297, kEntryFields.size()},
};

struct TButtonRow {
  TButton* TForm1::*button;
  const char* name;
  int left;
  int top;
  const char16_t* caption;
};

constexpr QSize kButtonSize(75, 25);

const TButtonRow kButtons[] = {
    {&TForm1::Button1, "Button1", 16, 272, u"計算"},
    {&TForm1::Button2, "Button2", 104, 272, u"CLEAR"},
    {&TForm1::Button3, "Button3", 48, 312, u"ファイル保存"},
    {&TForm1::Button4, "Button4", 160, 312, u"ファイルを開く"},
};

const QString kTextFileFilter = QStringLiteral("テキストファイル (*.txt)");
// PNG first, SVG second: the save reads the chosen filter by its place.
const QString kImageFileFilter = QStringLiteral("PNG 画像 (*.png);;SVG 画像 (*.svg)");
const QString kCsvFileFilter = QStringLiteral("CSV ファイル (*.csv)");

// On X11 the frame's size is known only once the window manager has framed the shown window.
constexpr int kFrameFitRetryMs = 25;
constexpr int kFrameFitMaxTries = 40;

}  // namespace

TForm1::TForm1(QWidget* parent, const TNumberFormat& numbers)
    : QWidget(parent), numberFormat_(numbers), userDialogs_(std::make_unique<TQtUserDialogs>()) {
  SetUpWindow();
  CreateBevels();
  CreateLabels();
  CreateEntries();
  CreateButtons();
  CreateMemo();
  CreateChart();
  CreateChartMenu();
  CreateMeasuredMenu();
  SetUpDialogs();
  SetUpKeyboardOrder();
  ConnectHandlers();
  FormCreate();
}

TForm1::~TForm1() {
  // The fit windows ask this window's dialogs and send it peaks: they close before its members go.
  qDeleteAll(findChildren<TFitForm*>(Qt::FindDirectChildrenOnly));
}

void TForm1::SetUpWindow() {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Form1"));
  setFont(JapaneseGothicFont(kWindowFontPixels));
  QPalette colours = palette();
  colours.setColor(QPalette::Window, colours.color(QPalette::Button));
  setPalette(colours);
  setAutoFillBackground(true);

  // AutoScroll: the controls keep their places on a content widget of the controls' extent, and the
  // scroll area shows bars when the client area is smaller than that.
  scrollBox_ = new QScrollArea(this);
  scrollBox_->setFrameShape(QFrame::NoFrame);
  scrollBox_->setFocusPolicy(Qt::NoFocus);
  scrollBox_->setWidgetResizable(true);
  content_ = new QWidget;
  content_->setObjectName(QStringLiteral("Content"));
  content_->setMinimumSize(kContentWidth, kContentHeight);
  scrollBox_->setWidget(content_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scrollBox_);

  // The outer size is corrected by the frame once the frame is known (FitOuterSize).
  move(kLeft, kTop);
  resize(kOuterWidth, kOuterHeight);
}

void TForm1::CreateBevels() {
  Bevel2 = new TBevel(content_);
  Bevel2->setObjectName(QStringLiteral("Bevel2"));
  Bevel2->setGeometry(8, 40, 281, 305);
  Bevel1 = new TBevel(content_);
  Bevel1->setObjectName(QStringLiteral("Bevel1"));
  Bevel1->setGeometry(296, 272, 313, 58);
}

void TForm1::CreateLabels() {
  for (const TLabelRow& row : kLabels) {
    auto* label = new TLabel(QString::fromUtf16(row.caption), FontOf(row.font), content_);
    label->setObjectName(QString::fromLatin1(row.name));
    label->move(row.left, row.top);
    this->*row.label = label;
  }
  QPalette title = Label11->palette();
  title.setColor(QPalette::WindowText, kFuchsia);
  Label11->setPalette(title);
}

void TForm1::CreateEntries() {
  // Written with the window's decimal separator, so that they are read back as they stand.
  const TEntryTexts defaults = DefaultEntryTexts(numberFormat_);
  for (const TEditRow& row : kEdits) {
    const QString text = row.field < defaults.size() ? QString::fromStdString(defaults[row.field]) : QString();
    auto* edit = new TEdit(text, content_);
    edit->setObjectName(QString::fromLatin1(row.name));
    edit->setGeometry(row.left, row.top, row.width, kEditHeight);
    this->*row.edit = edit;
  }
  // Each entry is known by its label, to a screen reader too (else it hears "text" nine times).
  const std::pair<TEdit* TForm1::*, TLabel* TForm1::*> named[] = {
      {&TForm1::Edit1, &TForm1::Label1}, {&TForm1::Edit2, &TForm1::Label2}, {&TForm1::Edit3, &TForm1::Label3},
      {&TForm1::Edit4, &TForm1::Label4}, {&TForm1::Edit5, &TForm1::Label5}, {&TForm1::Edit6, &TForm1::Label6},
      {&TForm1::Edit7, &TForm1::Label7}, {&TForm1::Edit8, &TForm1::Label8}, {&TForm1::Edit9, &TForm1::Label9},
  };
  for (const auto& [edit, label] : named) {
    (this->*edit)->setAccessibleName((this->*label)->text());
    (this->*label)->setBuddy(this->*edit);
  }
}

void TForm1::CreateButtons() {
  for (const TButtonRow& row : kButtons) {
    auto* button = new TButton(QString::fromUtf16(row.caption), content_);
    button->setObjectName(QString::fromLatin1(row.name));
    button->setGeometry(QRect(QPoint(row.left, row.top), kButtonSize));
    this->*row.button = button;
  }
  BitBtn1 = new TBitBtn(content_);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setGeometry(QRect(QPoint(192, 272), kButtonSize));
}

void TForm1::CreateMemo() {
  Memo1 = new TMemo(content_);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setGeometry(304, 56, 297, 209);
  // The list starts with one empty line.
  Memo1->SetText("\r\n");
  // Known by its heading, to a screen reader too.
  Memo1->setAccessibleName(Label10->text());
  Label10->setBuddy(Memo1);
  Memo1->OnHandlerError = [this](std::exception_ptr error) { ShowHandlerError(error); };
  connect(Memo1, &TMemoView::InputRefused, this, [this](const QString& message) {
    Guard([&] { UserDialogs().ShowStopBox(this, message, ProgramFileName(QCoreApplication::applicationFilePath())); });
  });
}

void TForm1::CreateChart() {
  Chart1 = new TChart(content_);
  Chart1->setObjectName(QStringLiteral("Chart1"));
  Series1 = &Chart1->Curve();
  Chart1->setGeometry(96, 352, 400, 193);
  Chart1->setFocusPolicy(Qt::NoFocus);
  Chart1->SetNumberFormat(numberFormat_);
  Chart1->OnHandlerError = [this](std::exception_ptr error) { ShowHandlerError(error); };
  // The chart's menu, where measured curves are opened, fitted and analysed, is told on hover and
  // to a screen reader: the window has no other control that leads there.
  Chart1->setToolTip(ChartMenuHint());
  Chart1->setAccessibleName(TChart::TitleText());
  Chart1->setAccessibleDescription(ChartMenuHint());
}

QString TForm1::ChartMenuHint() {
  return QStringLiteral("右クリック、Shift+F10 またはメニューキーで、グラフのメニューを開きます: 画像の保存とコピー、"
                        "測定曲線を開く、曲線の当てはめ、曲線の解析");
}

void TForm1::ShowHandlerError(std::exception_ptr error) {
  ShowEscapedError(UserDialogs(), QApplication::activeWindow(), error);
}

void TForm1::CreateChartMenu() {
  AddChartMenuItems({
      {&TForm1::SaveImage1, "SaveImage1", u"画像を保存…", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
       &TForm1::SaveImage1Click},
      {&TForm1::CopyImage1, "CopyImage1", u"画像をコピー", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C),
       &TForm1::CopyImage1Click},
      {&TForm1::SaveCsv1, "SaveCsv1", u"データを CSV で保存…", {}, &TForm1::SaveCsv1Click},
      {&TForm1::CopyReport1, "CopyReport1", u"ピーク解析をコピー", {}, &TForm1::CopyReport1Click},
  });
  CopyReport1->setEnabled(false);  // until the first calculation

  ChartMenuKey1 = new QAction(this);
  ChartMenuKey1->setObjectName(QStringLiteral("ChartMenuKey1"));
  ChartMenuKey1->setShortcuts({QKeySequence(Qt::SHIFT | Qt::Key_F10), QKeySequence(Qt::Key_Menu)});
  ChartMenuKey1->setShortcutContext(Qt::WindowShortcut);
  connect(ChartMenuKey1, &QAction::triggered, this, [this] {
    Guard([this] {
      // Over the chart's middle, where a right click would open it; scrolled out of sight, at the
      // visible part's nearest point.
      const QRect visible = Chart1->visibleRegion().boundingRect();
      const QPoint at = visible.isEmpty() ? Chart1->rect().center() : visible.center();
      Chart1->ContextMenu()->popup(Chart1->mapToGlobal(at));
    });
  });
  addAction(ChartMenuKey1);
}

void TForm1::AddChartMenuItems(std::initializer_list<TChartMenuItem> items) {
  for (const TChartMenuItem& item : items) {
    auto* action = new QAction(QString::fromUtf16(item.caption), this);
    action->setObjectName(QString::fromLatin1(item.name));
    if (!item.key.isEmpty()) {
      action->setShortcut(item.key);
      action->setShortcutContext(Qt::WindowShortcut);
    }
    connect(action, &QAction::triggered, this, item.handler);
    addAction(action);
    Chart1->ContextMenu()->addAction(action);
    this->*item.action = action;
  }
}

void TForm1::SetUpDialogs() {
  SaveDialog1.kind = TFileDialog::Kind::Save;
  SaveDialog1.Filter = kTextFileFilter;
  SaveDialog1.OverwritePrompt = true;
  OpenDialog1.kind = TFileDialog::Kind::Open;
  OpenDialog1.Filter = kTextFileFilter;
  OpenDialog1.DefaultExt = QStringLiteral("txt");
  SaveDialog2.kind = TFileDialog::Kind::Save;
  SaveDialog2.Filter = kImageFileFilter;
  SaveDialog2.DefaultExt = QStringLiteral("png");
  SaveDialog2.OverwritePrompt = true;
  SaveDialog3.kind = TFileDialog::Kind::Save;
  SaveDialog3.Filter = kCsvFileFilter;
  SaveDialog3.DefaultExt = QStringLiteral("csv");
  SaveDialog3.OverwritePrompt = true;
}

void TForm1::SetUpKeyboardOrder() {
  QWidget* const order[] = {Edit1,   Edit2,   Edit3,   Edit4,   Edit5,           Edit6,
                            Edit7,   Edit8,   Button1, Memo1,   BitBtn1, Button2,
                            Button3, Button4, Edit9};
  for (std::size_t i = 0; i + 1 < std::size(order); ++i) QWidget::setTabOrder(order[i], order[i + 1]);
  // The first entry has the focus at start, its text selected as when tabbed into.
  Edit1->setFocus(Qt::TabFocusReason);
  Edit1->selectAll();
}

void TForm1::ConnectHandlers() {
  connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
  connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
  connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
  connect(BitBtn1, &QPushButton::clicked, this, [this] { Guard([this] { close(); }); });
  for (TEdit* edit : {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7, Edit8})
    connect(edit, &TEdit::TextRefused, this, &TForm1::EditTextRefused);
  // What escapes a control's own event handler is shown like what escapes a command.
  const auto show = [this](std::exception_ptr error) { ShowHandlerError(error); };
  for (TEdit* edit : {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7, Edit8, Edit9}) edit->OnHandlerError = show;
  for (TButton* button : {Button1, Button2, Button3, Button4, static_cast<TButton*>(BitBtn1)})
    button->OnHandlerError = show;
  for (TBevel* bevel : {Bevel1, Bevel2}) bevel->OnHandlerError = show;
}

void TForm1::EditTextRefused() {
  Guard([this] {
    UserDialogs().ShowStopBox(this,
                              QStringLiteral("入力欄に入る文字は %1 文字までです。それを越える入力は取り消しました。")
                                  .arg(TEdit::kMaxTextLength),
                              ApplicationTitle(QCoreApplication::applicationFilePath()));
  });
}

void TForm1::SetUserDialogs(std::unique_ptr<TUserDialogs> dialogs) {
  if (!dialogs) return;
  userDialogs_ = std::move(dialogs);
}

void TForm1::closeEvent(QCloseEvent* event) try {
  for (TFitForm* fit : findChildren<TFitForm*>(Qt::FindDirectChildrenOnly)) {
    if (!fit->close()) {
      event->ignore();
      return;
    }
  }
  event->accept();
} catch (...) {
  ShowHandlerError(std::current_exception());
}

void TForm1::showEvent(QShowEvent* event) try {
  QWidget::showEvent(event);
  if (!frameFitted_ && isWindow() && !event->spontaneous())
    QTimer::singleShot(0, this, &TForm1::FitOuterSize);
} catch (...) {
  ShowHandlerError(std::current_exception());
}

// Qt sizes a window by its client area; the window is meant to have an outer size. Once the
// window manager reports the frame, the client area is shrunk by it. A platform without frames
// (or one that never reports them) keeps the outer size as the client size.
void TForm1::FitOuterSize() try {
  if (frameFitted_ || !isVisible()) return;
  const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
  if (frame.isNull() && ++frameFitTries_ < kFrameFitMaxTries) {
    QTimer::singleShot(kFrameFitRetryMs, this, &TForm1::FitOuterSize);
    return;
  }
  frameFitted_ = true;
  // Leave alone a window that the user or the system has already maximised or resized.
  if (frame.isNull() || windowState() != Qt::WindowNoState || size() != QSize(kOuterWidth, kOuterHeight))
    return;
  resize(kOuterWidth - frame.left() - frame.right(), kOuterHeight - frame.top() - frame.bottom());
} catch (...) {
  ShowHandlerError(std::current_exception());
}

}  // namespace tsc
