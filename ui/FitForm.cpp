/*
 * The fit window: it shows one measurement's curve, lets the user choose the number of peaks, the
 * kinetics, the background and β, and place peaks with conditions on the chart, then runs the fit
 * through runner_ and shows what comes back. Control runs from CreateControls and CreateMenus,
 * which build and connect the widgets, to FitButtonClick, which reads the options, lets the
 * conditions table fill in the placed peaks and starts the worker, and then to FitFinished and
 * ShowFit, which swap in new charts and keep the result in fit_. The reports, pictures, table
 * copies and the send-to-main-window command all read fit_. The flags stale_ and unsaved_ track
 * whether the shown fit still matches the conditions and whether anything would be lost on close.
 * Commands go through Guard, so an exception that escapes is shown as an error rather than leaving
 * the handler.
 */
#include "ui/FitForm.h"

#include <QAbstractItemView>
#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "calc/Errors.h"
#include "calc/ResultText.h"
#include "fit/FitReport.h"
#include "resultfile/ResultFile.h"
#include "ui/Application.h"
#include "ui/Controls.h"
#include "ui/ErrorDisplay.h"
#include "ui/FitConditions.h"
#include "ui/FitTable.h"
#include "ui/ReportFormat.h"
#include "ui/chart/ImageFormat.h"
#include "ui/chart/TscChart.h"
#include "ui/fitchart/FitChart.h"

namespace tsc {
namespace {

// Filter index 0 is PNG and 1 is SVG; SavePictureClick falls back on that index when the file name
// carries no known extension.
const QString kPictureFilter = QStringLiteral("PNG 画像 (*.png);;SVG 画像 (*.svg)");

// The kinetics and backgrounds in the order of their boxes.
const TKinetics kKinetics[] = {TKinetics::FirstOrder,        TKinetics::FirstOrderApprox,     TKinetics::GeneralOrder,
                               TKinetics::GeneralOrderExact, TKinetics::Otor,                 TKinetics::GaussianDistribution,
                               TKinetics::ExponentialDistribution};
// Index i of KineticsBox is kKinetics[i], so these names must keep the same order as the kinetics
// above.
const char16_t* const kKineticsNames[] = {u"一次（厳密）",       u"一次（近似式）",          u"一般次数",
                                          u"一般次数（厳密）",   u"OTOR（再捕獲あり）",      u"エネルギー分布（ガウス）",
                                          u"エネルギー分布（指数）"};
// Adding a kinetics without its name, or a name without its kinetics, stops the build here.
static_assert(std::size(kKinetics) == std::size(kKineticsNames));
// ReadOptions clamps BackgroundBox's index to 0..2, which matches the three entries of each of
// these arrays.
const TBackground kBackgrounds[] = {TBackground::None, TBackground::Linear, TBackground::Exponential};
const char16_t* const kBackgroundNames[] = {u"なし", u"直線", u"指数"};
// The heating rate's units in the order of their box; K/min first, as the main window enters β.
const TRateUnit kRateUnits[] = {TRateUnit::KelvinPerMinute, TRateUnit::KelvinPerSecond};


// The fit chart and its residual panel need this much to show their labels.
constexpr QSize kMinimumPanelsSize(400, 300);

// A placed peak: a dashed vertical line across the measured currents.
const TSeriesStyle kMarkerStyle{QColor(60, 60, 60), 1.5, false, Qt::DashLine};

// Codes of a failure whose Japanese text says nothing of the particular case: the fit's own words
// follow it.
bool FailureNeedsDetail(const std::string& code) {
  // For these four codes FitFinished appends the fit's own failure text after the general message.
  return code == "bad_input" || code == "bad_constraints" || code == "fit_failed" || code == "internal_error";
}

// The caption of every message box this window opens.
QString WindowCaption() { return ApplicationTitle(QCoreApplication::applicationFilePath()); }


// Pieces of a CSV handed to the file's writer in blocks of about this many bytes.
constexpr std::size_t kCsvBlockBytes = 1 << 20;

}  // namespace

// Builds the line shown after a peak is sent: peak is the 0-based index, shown as peak+1, and
// fit.model.peaks.at throws if it is out of range. The frequency factor s is derived as
// entries.Nut / 60, so a νt of 6e13 shows s as 1e12; E is the model's own value while Et is the
// converted one from entries.
QString SentPeakText(const TPeakEntries& entries, const TFitResult& fit, std::size_t peak, const TNumberFormat& numbers) {
  const auto number = [&](double v) { return QString::fromStdString(ShortNumber(v, numbers, 6)); };
  const TGlowPeak& p = fit.model.peaks.at(peak);
  return QStringLiteral("ピーク%1 を入力欄へ送りました（同じ曲線になるよう換算）:\nEt = %2 eV（E %3 eV × k本体 / k CODATA）、"
                        "νt = %4（s %5 /s × 60）、β = %6 K/min")
      .arg(peak + 1)
      .arg(number(entries.Et), number(p.E), number(entries.Nut), number(entries.Nut / 60), number(entries.Beta));
}

TFitForm::TFitForm(TMeasurement measurement, std::function<TUserDialogs&()> dialogs, const TNumberFormat& numbers,
                   double beta, QWidget* parent)
    : QWidget(parent, Qt::Window),
      measurement_(std::move(measurement)),
      dialogs_(std::move(dialogs)),
      numbers_(numbers),
      beta_(beta),
      runner_(dialogs_, this) {
  // Once closeEvent accepts, Qt deletes the window, so no caller may keep using it after it
  // closes.
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(QStringLiteral("FitForm"));
  // Only the file's name goes in the title; QFileInfo::fileName drops the directories.
  setWindowTitle(QStringLiteral("曲線の当てはめ - %1").arg(QFileInfo(QString::fromStdString(measurement_.FileName)).fileName()));
  setFont(JapaneseGothicFont(kWindowFontPixels));
  // The window's background takes the button colour and is painted, so the gaps between controls
  // match the controls.
  QPalette colours = palette();
  colours.setColor(QPalette::Window, colours.color(QPalette::Button));
  setPalette(colours);
  setAutoFillBackground(true);

  // Both dialogs are set up once here; each save handler resets FileName and FilterIndex before
  // showing its dialog.
  SaveReportDialog.kind = TFileDialog::Kind::Save;
  SaveReportDialog.Filter = kReportFilter;
  SaveReportDialog.DefaultExt = QStringLiteral("txt");
  SaveReportDialog.OverwritePrompt = true;
  SavePictureDialog.kind = TFileDialog::Kind::Save;
  SavePictureDialog.Filter = kPictureFilter;
  SavePictureDialog.DefaultExt = QStringLiteral("png");
  SavePictureDialog.OverwritePrompt = true;

  // CreateControls must come first: CreateMenus sets its bar on the layout made there and attaches
  // actions to PeakTable and ConditionTable, and SetUpKeyboard orders those widgets.
  CreateControls();
  CreateMenus();
  SetToolTips();
  SetUpKeyboard();
  UpdateButtons();
  resize(1000, 800);
}

TFitForm::~TFitForm() = default;

void TFitForm::CreateControls() {
  const QFont captionFont = JapaneseGothicFont(kCaptionFontPixels);
  // Makes a caption whose mnemonic moves focus to its buddy; the buddy's accessible name is the
  // caption without "(&X)", so "ピーク数(&N)" gives "ピーク数".
  const auto caption = [&](const char16_t* text, QWidget* buddy) {
    auto* label = new TLabel(QString::fromUtf16(text), captionFont, this);
    label->setBuddy(buddy);
    // Without its mnemonic, as a screen reader should say it.
    buddy->setAccessibleName(QString::fromUtf16(text).remove(QRegularExpression(QStringLiteral("\\(&.\\)"))));
    return label;
  };

  // Index 0 is 自動 and index n asks for n peaks; ReadOptions relies on the index equalling the
  // count.
  PeakCountBox = new QComboBox(this);
  PeakCountBox->setObjectName(QStringLiteral("PeakCountBox"));
  PeakCountBox->addItem(QStringLiteral("自動"));
  for (std::size_t n = 1; n <= kMaxFitPeaks; ++n) PeakCountBox->addItem(QString::number(n));
  KineticsBox = new QComboBox(this);
  KineticsBox->setObjectName(QStringLiteral("KineticsBox"));
  for (const char16_t* name : kKineticsNames) KineticsBox->addItem(QString::fromUtf16(name));
  BackgroundBox = new QComboBox(this);
  BackgroundBox->setObjectName(QStringLiteral("BackgroundBox"));
  for (const char16_t* name : kBackgroundNames) BackgroundBox->addItem(QString::fromUtf16(name));
  // The entry starts from the β handed in, written as numbers_ formats it.
  BetaEdit = new TEdit(QString::fromStdString(ValueText(beta_, numbers_)), this);
  BetaEdit->setObjectName(QStringLiteral("BetaEdit"));
  BetaEdit->setFixedWidth(81);
  RateUnitBox = new QComboBox(this);
  RateUnitBox->setObjectName(QStringLiteral("RateUnitBox"));
  // The box follows kRateUnits' order, which ReadOptions indexes with the box's current index.
  for (const TRateUnit unit : kRateUnits) RateUnitBox->addItem(QString::fromUtf8(RateUnitName(unit)));
  RateUnitBox->setAccessibleName(QStringLiteral("温度上昇率の単位"));
  // The accessible name is set without the mnemonic, as for the other buttons.
  FitButton = new TButton(QStringLiteral("当てはめ(&R)"), this);
  FitButton->setObjectName(QStringLiteral("FitButton"));
  FitButton->setAccessibleName(QStringLiteral("当てはめ"));

  auto* options = new QHBoxLayout;
  options->addWidget(caption(u"ピーク数(&N)", PeakCountBox));
  options->addWidget(PeakCountBox);
  options->addSpacing(8);
  options->addWidget(caption(u"反応次数(&K)", KineticsBox));
  options->addWidget(KineticsBox);
  options->addSpacing(8);
  options->addWidget(caption(u"バックグラウンド(&G)", BackgroundBox));
  options->addWidget(BackgroundBox);
  options->addSpacing(8);
  options->addWidget(caption(u"温度上昇率β(&B)", BetaEdit));
  options->addWidget(BetaEdit);
  options->addWidget(RateUnitBox);
  options->addStretch(1);
  options->addWidget(FitButton);

  // These first charts hold only the measurement; every successful fit replaces them with new ones
  // in ShowFit, so FitChart and ResidualChart change.
  FitChart = NewChart(QStringLiteral("FitChart"), QStringLiteral("当てはめのグラフ"));
  ResidualChart = NewChart(QStringLiteral("ResidualChart"), QStringLiteral("残差のグラフ"));
  auto* panels = NewPanels(FitChart, ResidualChart);
  // The measured curve is shown from the start; the fit joins it.
  AddMeasuredSeries(*FitChart, measurement_.Curve.T, measurement_.Curve.I);

  // Read-only with whole-row single selection: the selected row is the fitted peak's index, which
  // SendPeakClick and FixFittedValue use.
  PeakTable = new QTableWidget(this);
  PeakTable->setObjectName(QStringLiteral("PeakTable"));
  PeakTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  PeakTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  PeakTable->setSelectionMode(QAbstractItemView::SingleSelection);
  PeakTable->setTabKeyNavigation(false);
  PeakTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  PeakTable->setMinimumHeight(110);
  // The send button and action depend on a row being selected.
  connect(PeakTable, &QTableWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
  SummaryLabel = new QLabel(this);
  SummaryLabel->setObjectName(QStringLiteral("SummaryLabel"));
  // Plain text, so a summary is never read as rich text.
  SummaryLabel->setTextFormat(Qt::PlainText);
  SummaryLabel->setWordWrap(true);
  SummaryLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  SummaryLabel->setAccessibleName(QStringLiteral("当てはめの評価"));
  // Hidden until SetStale(true) shows it after a change to the options or conditions.
  StaleLabel = new QLabel(QStringLiteral("表示中の当てはめは古い条件のものです。当てはめ直してください。"), this);
  StaleLabel->setObjectName(QStringLiteral("StaleLabel"));
  StaleLabel->setAccessibleName(StaleLabel->text());
  {
    QPalette red = StaleLabel->palette();
    red.setColor(QPalette::WindowText, QColor(180, 0, 0));
    StaleLabel->setPalette(red);
  }
  StaleLabel->hide();
  // The measured temperature range that Tm values must lie in; an empty curve gives 0..0.
  const auto [lo, hi] = measurement_.Curve.T.empty()
                            ? std::pair(0.0, 0.0)
                            : std::pair(*std::min_element(measurement_.Curve.T.begin(), measurement_.Curve.T.end()),
                                        *std::max_element(measurement_.Curve.T.begin(), measurement_.Curve.T.end()));
  ConditionTable = new TConditionTable(numbers_, lo, hi, this);
  ConditionTable->setObjectName(QStringLiteral("ConditionTable"));
  ConditionTable->setMinimumHeight(110);
  // Every cell edit and every placed or removed peak goes through ConditionsChanged: markers are
  // redrawn and the shown fit is marked stale.
  ConditionTable->OnChanged = [this] { ConditionsChanged(); };
  auto* steeringHint = new QLabel(
      QStringLiteral("グラフをクリックするとその温度にピークを置き、置いたピークの印を右クリックすると取り除きます。"), this);
  steeringHint->setWordWrap(true);
  // Read-only; Tab moves the focus on instead of typing a tab.
  WarningsBox = new QPlainTextEdit(this);
  WarningsBox->setObjectName(QStringLiteral("WarningsBox"));
  WarningsBox->setReadOnly(true);
  WarningsBox->setTabChangesFocus(true);
  WarningsBox->setFixedHeight(72);
  // Before any fit the box holds only the measurement's own warnings; ShowFit replaces them with
  // these plus the fit's.
  if (!measurement_.Curve.warnings.empty()) {
    QStringList lines;
    for (const TNotice& w : measurement_.Curve.warnings) lines << NoticeText(w);
    WarningsBox->setPlainText(lines.join(QLatin1Char('\n')));
  }

  CopyReportButton = new TButton(QStringLiteral("レポートをコピー(&C)"), this);
  SaveReportButton = new TButton(QStringLiteral("レポートを保存(&S)…"), this);
  SavePictureButton = new TButton(QStringLiteral("画像を保存(&I)…"), this);
  SendPeakButton = new TButton(QStringLiteral("ピークを入力欄へ(&P)"), this);
  // Each button gets its object name and an accessible name with the mnemonic removed.
  const std::pair<TButton*, const char*> buttons[] = {{CopyReportButton, "CopyReportButton"},
                                                      {SaveReportButton, "SaveReportButton"},
                                                      {SavePictureButton, "SavePictureButton"},
                                                      {SendPeakButton, "SendPeakButton"}};
  auto* actions = new QHBoxLayout;
  for (const auto& [button, name] : buttons) {
    button->setObjectName(QString::fromLatin1(name));
    button->setAccessibleName(button->text().remove(QRegularExpression(QStringLiteral("\\(&.\\)"))));
    actions->addWidget(button);
  }
  SendPeakButton->setAccessibleDescription(
      QStringLiteral("選んだピークの E、頻度因子と温度上昇率を同じ曲線になるよう換算し、測定曲線の温度範囲とともにメインウィンドウの入力欄に入れます"));
  actions->addStretch(1);

  // Top to bottom: options, the chart panels (the one part that stretches), the stale notice, the
  // two tables, warnings, the sent-peak line and the action buttons.
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(options);
  layout->addWidget(panels, 1);
  layout->addWidget(StaleLabel);
  auto* tables = new QHBoxLayout;
  auto* results = new QVBoxLayout;
  results->addWidget(caption(u"パラメータ(&T)", PeakTable));
  results->addWidget(PeakTable, 1);
  results->addWidget(SummaryLabel);
  auto* conditions = new QVBoxLayout;
  conditions->addWidget(caption(u"ピークの条件(&J)", ConditionTable));
  conditions->addWidget(steeringHint);
  conditions->addWidget(ConditionTable, 1);
  // The fitted peaks' side takes two shares of the width and the conditions one.
  tables->addLayout(results, 2);
  tables->addLayout(conditions, 1);
  layout->addLayout(tables);
  layout->addWidget(caption(u"警告(&W)", WarningsBox));
  layout->addWidget(WarningsBox);
  SentLabel = new QLabel(this);
  SentLabel->setObjectName(QStringLiteral("SentLabel"));
  SentLabel->setTextFormat(Qt::PlainText);
  SentLabel->setWordWrap(true);
  SentLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(SentLabel);
  layout->addLayout(actions);

  // What escapes a control's handler is shown as the window shows an error; a β too long for the
  // entry is refused with the main window's message.
  const THandlerErrorSink showError = [this](std::exception_ptr error) { ShowEscapedError(Dialogs(), this, error); };
  // Every control that runs a handler reports through the same sink.
  BetaEdit->OnHandlerError = showError;
  for (TButton* button : {FitButton, CopyReportButton, SaveReportButton, SavePictureButton, SendPeakButton})
    button->OnHandlerError = showError;
  // Fires when text longer than TEdit::kMaxTextLength was cut from the β entry.
  connect(BetaEdit, &TEdit::TextRefused, this, [this] {
    Dialogs().ShowStopBox(this,
                          QStringLiteral("入力欄に入る文字は %1 文字までです。それを越える入力は取り消しました。")
                              .arg(TEdit::kMaxTextLength),
                          ApplicationTitle(QCoreApplication::applicationFilePath()));
  });
  // Clicking the button runs FitButtonClick directly; it guards itself.
  connect(FitButton, &QPushButton::clicked, this, &TFitForm::FitButtonClick);
  // Any change of the options makes the fit shown out of date.
  for (QComboBox* box : {PeakCountBox, KineticsBox, BackgroundBox, RateUnitBox})
    connect(box, &QComboBox::currentIndexChanged, this, [this] { MarkStale(); });
  // The kinetics box also renames or hides the shape rows; the clamp keeps an index of -1 (no
  // selection) from reading outside kKinetics.
  connect(KineticsBox, &QComboBox::currentIndexChanged, this,
          [this](int index) { ConditionTable->SetKinetics(kKinetics[std::clamp(index, 0, int(std::size(kKinetics)) - 1)]); });
  connect(BetaEdit, &QLineEdit::textChanged, this, [this] { MarkStale(); });
  connect(CopyReportButton, &QPushButton::clicked, this, &TFitForm::CopyReportClick);
  connect(SaveReportButton, &QPushButton::clicked, this, &TFitForm::SaveReportClick);
  connect(SavePictureButton, &QPushButton::clicked, this, &TFitForm::SavePictureClick);
  connect(SendPeakButton, &QPushButton::clicked, this, &TFitForm::SendPeakClick);
  // Hooks the first chart's clicks and draws any placed markers; ShowFit calls it again for each
  // new chart.
  SteerChart();
}

// Charts take no focus, so the tab order set in SetUpKeyboard passes over them, and their
// handlers' exceptions are shown as the window's errors.
TChart* TFitForm::NewChart(const QString& name, const QString& accessibleName) {
  auto* chart = new TChart(this);
  chart->setObjectName(name);
  chart->setAccessibleName(accessibleName);
  chart->setFocusPolicy(Qt::NoFocus);
  chart->SetNumberFormat(numbers_);
  chart->OnHandlerError = [this](std::exception_ptr error) { ShowEscapedError(Dialogs(), this, error); };
  return chart;
}

// The fit chart over its residual panel (ui/fitchart), the two as one widget of the layout.
QWidget* TFitForm::NewPanels(TChart* fitChart, TChart* residualChart) {
  // The panels widget becomes the charts' parent: ShowFit and SavePictureClick reach it as
  // FitChart's parent widget.
  auto* panels = new TFitPanels(fitChart, residualChart, this);
  panels->setObjectName(QStringLiteral("FitPanels"));
  panels->setMinimumSize(kMinimumPanelsSize);
  return panels;
}

void TFitForm::SetUpKeyboard() {
  QWidget* const order[] = {PeakCountBox,     KineticsBox,      BackgroundBox,     BetaEdit,       RateUnitBox,       FitButton,
                            PeakTable,        ConditionTable,   WarningsBox,      CopyReportButton,  SaveReportButton,
                            SavePictureButton, SendPeakButton};
  // Chains each widget to the next: 13 widgets give 12 setTabOrder calls, PeakCountBox first and
  // SendPeakButton last.
  for (std::size_t i = 0; i + 1 < std::size(order); ++i) QWidget::setTabOrder(order[i], order[i + 1]);
  // The window opens with the fit button focused.
  FitButton->setFocus(Qt::OtherFocusReason);
}

void TFitForm::CreateMenus() {
  MenuBar = new QMenuBar(this);
  MenuBar->setObjectName(QStringLiteral("MenuBar"));
  MenuBar->setAccessibleName(QStringLiteral("メニュー"));
  // Needs the layout that CreateControls made on this widget.
  layout()->setMenuBar(MenuBar);
  // Makes a menu command that calls a member handler through Guard; an empty key sequence leaves
  // it without a shortcut.
  const auto action = [this](QMenu* menu, const QString& text, const QKeySequence& keys, auto handler) {
    QAction* a = menu->addAction(text);
    if (!keys.isEmpty()) a->setShortcut(keys);
    connect(a, &QAction::triggered, this, [this, handler] { Guard([this, handler] { (this->*handler)(); }); });
    return a;
  };
  QMenu* file = MenuBar->addMenu(QStringLiteral("ファイル(&F)"));
  SaveReportAction = action(file, QStringLiteral("レポートを保存(&S)…"), QKeySequence::Save, &TFitForm::SaveReportClick);
  SavePictureAction = action(file, QStringLiteral("画像を保存(&I)…"), QKeySequence(), &TFitForm::SavePictureClick);
  file->addSeparator();
  CloseAction = file->addAction(QStringLiteral("閉じる(&C)"));
  CloseAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
  // Closing goes through closeEvent, which may ask before unsaved work is lost.
  connect(CloseAction, &QAction::triggered, this, &QWidget::close);

  QMenu* edit = MenuBar->addMenu(QStringLiteral("編集(&E)"));
  CopyTableAction = action(edit, QStringLiteral("表をコピー(&T)"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C),
                           &TFitForm::CopyTableClick);
  CopyReportAction = action(edit, QStringLiteral("レポートをコピー(&R)"), QKeySequence(), &TFitForm::CopyReportClick);
  // In the table of fitted peaks Ctrl+C copies the table, as a spreadsheet's copy does.
  auto* copyInTable = new QAction(PeakTable);
  copyInTable->setShortcut(QKeySequence::Copy);
  copyInTable->setShortcutContext(Qt::WidgetShortcut);
  PeakTable->addAction(copyInTable);
  connect(copyInTable, &QAction::triggered, this, [this] { Guard([this] { CopyTableClick(); }); });

  QMenu* fit = MenuBar->addMenu(QStringLiteral("当てはめ(&A)"));
  FitAction = action(fit, QStringLiteral("当てはめ(&F)"), QKeySequence(Qt::Key_F5), &TFitForm::FitButtonClick);
  fit->addSeparator();
  AddPeakAction = action(fit, QStringLiteral("ピークを追加(&A)"), QKeySequence(Qt::Key_Insert), &TFitForm::AddPeakClick);
  RemovePeakAction = action(fit, QStringLiteral("選んだピークを削除(&D)"), QKeySequence(Qt::Key_Delete), &TFitForm::RemovePeakClick);
  RemoveAllPeaksAction = action(fit, QStringLiteral("置いたピークをすべて削除(&L)"), QKeySequence(), &TFitForm::RemoveAllPeaksClick);
  PlaceFittedPeaksAction =
      action(fit, QStringLiteral("当てはめたピークを置く(&P)"), QKeySequence(), &TFitForm::PlaceFittedPeaksClick);
  // Not made by the helper above: it reads the table's current row and column when triggered.
  FixValueAction = fit->addAction(QStringLiteral("選んだ値で固定(&X)"));
  connect(FixValueAction, &QAction::triggered, this,
          [this] { Guard([this] { FixFittedValue(PeakTable->currentRow(), PeakTable->currentColumn()); }); });
  // The cells' own menu, by the mouse or the keyboard's menu key.
  PeakTable->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(PeakTable, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(this);
    menu.addAction(FixValueAction);
    menu.addAction(CopyTableAction);
    menu.exec(PeakTable->viewport()->mapToGlobal(at));
  });
  fit->addSeparator();
  SendPeakAction = action(fit, QStringLiteral("選んだピークを入力欄へ(&E)"), QKeySequence(), &TFitForm::SendPeakClick);
  // Insert and Delete belong to the conditions table; elsewhere they edit text.
  for (QAction* a : {AddPeakAction, RemovePeakAction}) {
    // Only the shortcuts are tied to the table; choosing the commands from the menu still works
    // wherever the focus is.
    a->setShortcutContext(Qt::WidgetShortcut);
    ConditionTable->addAction(a);
  }
}

void TFitForm::SetToolTips() {
  const std::pair<QWidget*, const char16_t*> tips[] = {
      {PeakCountBox, u"当てはめるピークの数。自動ではノイズから抜け出るピークを数えます。ピークを置いたときはその数です"},
      {KineticsBox, u"ピークの反応次数（速度論）"},
      {BackgroundBox, u"ピークの下にあるバックグラウンドの形"},
      {BetaEdit, u"測定の温度上昇率。頻度因子と n0 の計算に使います。Enter で当てはめます"},
      {RateUnitBox, u"温度上昇率の単位"},
      {FitButton, u"今の条件で当てはめます（Enter、F5）"},
      {PeakTable, u"当てはめたピークの値 ± 標準誤差。Ctrl+C で表計算向けにコピーします"},
      {ConditionTable, u"置いたピークごとの開始値・固定・下限・上限。Insert で追加、Delete で削除"},
      {SummaryLabel, u"当てはめの良さ: FOM、換算χ²、反復回数"},
      {WarningsBox, u"測定ファイルと当てはめについての警告"},
      {CopyReportButton, u"当てはめのレポートを tsccurve --fit と同じ形でクリップボードへコピーします"},
      {SaveReportButton, u"レポートをテキスト、JSON または CSV で保存します"},
      {SavePictureButton, u"当てはめのグラフを PNG か SVG で保存します"},
      {SendPeakButton, u"選んだピークの E、頻度因子、温度上昇率と温度範囲をメインウィンドウの入力欄へ送ります"},
      {StaleLabel, u"条件を変えたあと、まだ当てはめ直していません"},
  };
  // Each tip is set once; the charts get theirs in SteerChart because each fit replaces them.
  for (const auto& [widget, tip] : tips) widget->setToolTip(QString::fromUtf16(tip));
  // The two tables describe themselves to screen readers with the same words as their tips.
  ConditionTable->setAccessibleDescription(ConditionTable->toolTip());
  PeakTable->setAccessibleDescription(PeakTable->toolTip());
}

void TFitForm::SteerChart() {
  // The marker series belonged to the chart before; DrawMarkers must not remove it by that pointer
  // from a new chart.
  markers_ = nullptr;
  // The click's x is the temperature on the chart; its y is not used.
  FitChart->OnDataClick = [this](double x, double, Qt::MouseButton button) { FitChartClicked(x, button); };
  // Each fit makes its charts anew: they take their tips here.
  FitChart->setToolTip(QString::fromUtf16(
      u"測定曲線と当てはめ。クリックでピークを置き、置いたピークの印を右クリックで取り除きます。ドラッグで拡大"));
  FitChart->setAccessibleDescription(FitChart->toolTip());
  ResidualChart->setToolTip(QStringLiteral("測定値と当てはめの差"));
  DrawMarkers();
}

void TFitForm::DrawMarkers() {
  // The old markers are removed before redrawing, so each placed peak keeps a single line.
  if (markers_) FitChart->RemoveNamedSeries(*markers_);
  markers_ = nullptr;
  const std::vector<double> placed = ConditionTable->PlacedTemperatures();
  // Without placed temperatures no marker series exists and markers_ stays null.
  if (placed.empty()) return;
  const std::vector<double>& I = measurement_.Curve.I;
  // Each marker runs from the lowest to the highest measured current; with no currents it spans
  // 0..1.
  const auto [low, high] = std::minmax_element(I.begin(), I.end());
  markers_ = &FitChart->AddNamedSeries(QStringLiteral("置いたピーク"), kMarkerStyle);
  // On the chart's scale of the currents, across the measured ones.
  const double scale = FitCurrentScale(I);
  // Points of equal T keep their order; the not-a-number breaks the line before the next marker.
  for (const double T : placed) {
    markers_->AddXY(T, I.empty() ? 0 : *low * scale);
    markers_->AddXY(T, I.empty() ? 1 : *high * scale);
    // For peaks placed at 350 and 420 K the series gets (350, low), (350, high), (350, NaN), (420,
    // low), (420, high), (420, NaN).
    markers_->AddXY(T, std::numeric_limits<double>::quiet_NaN());
  }
}

void TFitForm::FitChartClicked(double T, Qt::MouseButton button) {
  Guard([&] {
    // Placing or removing peaks is ignored while a fit runs.
    if (Fitting()) return;
    if (button == Qt::RightButton) {
      const std::vector<TPlacedPeak>& peaks = ConditionTable->Peaks();
      std::optional<std::size_t> nearest;
      // A right click picks the placed marker whose x is nearest in pixels, if it lies within
      // kMarkerPickPx (plus half a pixel for rounding); farther clicks remove nothing.
      double best = kMarkerPickPx + 0.5;
      const double at = FitChart->ToPixel(T, 0).x();
      for (std::size_t k = 0; k < peaks.size(); ++k) {
        std::optional<double> placed;
        try {
          // A Tm text that cannot be read as a number is skipped rather than stopping the search.
          placed = ParseEntry(peaks[k][TPeakParameter::Tm].value.trimmed().toStdString(), numbers_);
        } catch (const std::exception&) {
          continue;
        }
        const double distance = std::fabs(FitChart->ToPixel(*placed, 0).x() - at);
        if (distance < best) {
          best = distance;
          nearest = k;
        }
      }
      if (nearest) ConditionTable->RemovePeak(*nearest);
      return;
    }
    if (button != Qt::LeftButton) return;
    // A left click places a peak at the clicked temperature unless kMaxFitPeaks are already
    // placed.
    if (!RoomForAnotherPeak()) return;
    const std::size_t k = ConditionTable->AddPeak(T);
    // Each peak has four rows, so peak k's Tm row is k*4: peak 2 starts at row 8.
    ConditionTable->setCurrentCell(static_cast<int>(k) * static_cast<int>(kPeakParameters), TConditionTable::kValueColumn);
  });
}

bool TFitForm::RoomForAnotherPeak() {
  if (ConditionTable->Peaks().size() < kMaxFitPeaks) return true;
  // Tells the user why the click or command placed nothing.
  Dialogs().ShowWarningBox(this, QStringLiteral("置けるピークは %1 個までです。").arg(kMaxFitPeaks), WindowCaption());
  return false;
}

void TFitForm::AddPeakClick() {
  // With no measured temperatures there is no range to place a peak in.
  if (Fitting() || measurement_.Curve.T.empty() || !RoomForAnotherPeak()) return;
  const auto [lo, hi] = std::minmax_element(measurement_.Curve.T.begin(), measurement_.Curve.T.end());
  // The new peak starts in the middle of the measured range: 300..500 K places it at 400 K.
  const std::size_t k = ConditionTable->AddPeak((*lo + *hi) / 2);
  const int row = static_cast<int>(k) * static_cast<int>(kPeakParameters);
  // The focus moves to the table first so the editor opened on the Tm cell takes the keys typed
  // next.
  ConditionTable->setFocus(Qt::OtherFocusReason);
  ConditionTable->setCurrentCell(row, TConditionTable::kValueColumn);
  ConditionTable->editItem(ConditionTable->item(row, TConditionTable::kValueColumn));
}

void TFitForm::RemovePeakClick() {
  if (Fitting()) return;
  // Removes the peak whose rows hold the current cell, if any.
  if (const std::optional<std::size_t> k = ConditionTable->CurrentPeak()) ConditionTable->RemovePeak(*k);
}

void TFitForm::RemoveAllPeaksClick() {
  if (!Fitting()) ConditionTable->RemoveAllPeaks();
}

void TFitForm::PlaceFittedPeaksClick() {
  // Needs a fit shown; the placed peaks are replaced by one per fitted peak at its fitted Tm.
  if (Fitting() || !fit_) return;
  ConditionTable->RemoveAllPeaks();
  for (const TFittedPeak& p : fit_->peaks) ConditionTable->AddPeak(p.Tm.value);
}

void TFitForm::FixFittedValue(int row, int column) {
  Guard([&] {
    // The row is the fitted peak's index; the column is matched by its header text.
    if (Fitting() || !fit_ || row < 0 || static_cast<std::size_t>(row) >= fit_->peaks.size() || column < 0) return;
    const QTableWidgetItem* header = PeakTable->horizontalHeaderItem(column);
    const TFittedPeak& peak = fit_->peaks[static_cast<std::size_t>(row)];
    // The b entry is null for a kinetics without a shape parameter, so its column never matches.
    const std::pair<TPeakParameter, const TEstimate*> parameters[] = {{TPeakParameter::Tm, &peak.Tm},
                                                                      {TPeakParameter::Im, &peak.Im},
                                                                      {TPeakParameter::E, &peak.E},
                                                                      {TPeakParameter::b, peak.b ? &*peak.b : nullptr}};
    for (const auto& [parameter, estimate] : parameters) {
      // The header must read as ParameterTitle gives it for the kinetics the shown fit used.
      if (!header || header->text() != ParameterTitle(parameter, fit_->options.kinetics) || !estimate) continue;
      // With nothing placed, the fitted peaks are placed first so placed and fitted peaks can be
      // matched by index.
      if (ConditionTable->Peaks().empty()) PlaceFittedPeaksClick();
      // Fixing needs one placed peak per fitted peak, as the value goes to the placed peak of the
      // same index.
      if (ConditionTable->Peaks().size() != fit_->peaks.size()) {
        Dialogs().ShowWarningBox(this,
                                 QStringLiteral("置いたピークの数（%1）が当てはめのピークの数（%2）と違うため、固定できません。"
                                                "「当てはめたピークを置く」で置き直してください。")
                                     .arg(ConditionTable->Peaks().size())
                                     .arg(fit_->peaks.size()),
                                 WindowCaption());
        return;
      }
      // The fitted value is written in the same text form the table shows, and FixAt drops that
      // parameter's other cells.
      ConditionTable->FixAt(static_cast<std::size_t>(row), parameter,
                            QString::fromStdString(EstimateTexts(*estimate, numbers_).value));
      return;
    }
  });
}

void TFitForm::ConditionsChanged() {
  DrawMarkers();
  unsaved_ = true;
  // Placed peaks set the number of peaks, so the count box is usable only with none placed and no
  // fit running.
  PeakCountBox->setEnabled(!Fitting() && ConditionTable->Peaks().empty());
  MarkStale();
  UpdateButtons();
}

void TFitForm::MarkStale() {
  // Without a shown fit there is nothing to mark; during a fit the controls that could change are
  // disabled.
  if (fit_ && !Fitting()) SetStale(true);
}

void TFitForm::SetStale(bool stale) {
  stale_ = stale;
  StaleLabel->setVisible(stale);
  // The fit's figures greyed while they no longer answer the conditions shown.
  for (QWidget* w : std::initializer_list<QWidget*>{PeakTable, SummaryLabel}) {
    // Starts from the window's palette each time, so clearing the flag restores the usual colours.
    QPalette colours = palette();
    if (stale) {
      colours.setColor(QPalette::Text, colours.color(QPalette::Disabled, QPalette::Text));
      colours.setColor(QPalette::WindowText, colours.color(QPalette::Disabled, QPalette::WindowText));
    }
    w->setPalette(colours);
  }
  // The summary's accessible description follows the stale state.
  UpdateSummaryAccessibility();
}

void TFitForm::UpdateSummaryAccessibility() {
  // A screen reader reads the name of a label in place of its text: the figures go in its description.
  QString text = SummaryLabel->text();
  // While stale, a screen reader hears the stale notice before the figures.
  if (stale_) text = StaleLabel->text() + QLatin1Char('\n') + text;
  SummaryLabel->setAccessibleDescription(text);
}

// unsaved_ is set by any condition change and by each fit and cleared by saving a report; it
// counts only while a fit is shown or a peak is placed.
bool TFitForm::HoldsUnsavedWork() const { return unsaved_ && (fit_ || !ConditionTable->Peaks().empty()); }

void TFitForm::closeEvent(QCloseEvent* event) {
  if (HoldsUnsavedWork() &&
      !Dialogs().AskYesNo(this,
                          QStringLiteral("保存していない当てはめか、ピークの条件があります。閉じると失われます。\n"
                                         "閉じてもよいですか？"),
                          WindowCaption())) {
    // Ignoring the event keeps the window open with everything as it was.
    event->ignore();
    return;
  }
  event->accept();
}

void TFitForm::keyPressEvent(QKeyEvent* event) {
  // The keypad's Enter arrives with KeypadModifier, so both Enter keys fit when pressed without
  // other modifiers.
  if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      // Reaches here only if no child took the key first.
      FitButtonClick();
      return;
    }
    // Esc closes the window, as it closes a dialog (a cell being edited or an open list takes it first).
    if (event->key() == Qt::Key_Escape) {
      close();
      return;
    }
  }
  QWidget::keyPressEvent(event);
}

void TFitForm::CopyTableClick() {
  if (!fit_) return;
  // The table in tab-separated form, as PeakTableTsv writes it for spreadsheets.
  QGuiApplication::clipboard()->setText(PeakTableTsv(*fit_, numbers_));
}

// Runs command and shows what escapes it as an error dialog; every menu command and chart click
// goes through here.
bool TFitForm::Guard(const std::function<void()>& command) { return RunGuarded(Dialogs(), this, command); }

TFitOptions TFitForm::ReadOptions() const {
  TFitOptions options;
  // Index 0 (自動) leaves peakCount as TFitOptions has it; index n asks for n peaks.
  if (PeakCountBox->currentIndex() > 0) options.peakCount = static_cast<std::size_t>(PeakCountBox->currentIndex());
  // Clamped so an unselected box (-1) reads as the first kinetics.
  options.kinetics = kKinetics[std::clamp(KineticsBox->currentIndex(), 0, int(std::size(kKinetics)) - 1)];
  options.background = kBackgrounds[std::clamp(BackgroundBox->currentIndex(), 0, 2)];
  options.beta = ParseEntry(BetaEdit->text().toStdString(), numbers_);
  options.betaUnit = kRateUnits[std::clamp(RateUnitBox->currentIndex(), 0, 1)];
  // The negated test also rejects NaN, and isfinite rejects infinity: "0" or "-5" stop here with
  // the error, which the caller's Guard shows.
  if (!(options.beta > 0) || !std::isfinite(options.beta))
    throw Error("温度上昇率β は 0 より大きい数でなければなりません");
  return options;
}

void TFitForm::SetFitting(bool fitting) {
  // A disabled button loses the focus; it gets it back once the fit has ended.
  if (fitting) fitButtonHadFocus_ = FitButton->hasFocus();
  // The options and conditions are frozen while the worker runs on the options it was given.
  for (QWidget* w : std::initializer_list<QWidget*>{KineticsBox, BackgroundBox, BetaEdit, RateUnitBox, FitButton, ConditionTable})
    w->setEnabled(!fitting);
  // Placed peaks set the number of peaks.
  PeakCountBox->setEnabled(!fitting && ConditionTable->Peaks().empty());
  // Focus returns to the fit button only when it had it at the start.
  if (!fitting && fitButtonHadFocus_) FitButton->setFocus(Qt::OtherFocusReason);
  UpdateButtons();
}

void TFitForm::UpdateButtons() {
  const bool shown = fit_.has_value() && !Fitting();
  CopyReportButton->setEnabled(shown);
  SaveReportButton->setEnabled(shown);
  SavePictureButton->setEnabled(shown);
  // Sending needs a shown fit and a selected row in the fitted peaks' table.
  SendPeakButton->setEnabled(shown && PeakTable->currentRow() >= 0 && !PeakTable->selectedItems().isEmpty());
  // Before CreateMenus has made the bar the actions do not exist yet, so only the buttons are set.
  if (!MenuBar) return;
  SaveReportAction->setEnabled(shown);
  SavePictureAction->setEnabled(shown);
  CopyReportAction->setEnabled(shown);
  CopyTableAction->setEnabled(shown);
  SendPeakAction->setEnabled(SendPeakButton->isEnabled());
  // A fit can be started again whenever none is running, even before any result.
  FitAction->setEnabled(!Fitting());
  PlaceFittedPeaksAction->setEnabled(shown);
  FixValueAction->setEnabled(shown);
  const bool placed = !ConditionTable->Peaks().empty() && !Fitting();
  RemovePeakAction->setEnabled(placed);
  RemoveAllPeaksAction->setEnabled(placed);
  AddPeakAction->setEnabled(!Fitting());
}

void TFitForm::FitButtonClick() {
  Guard([this] {
    if (Fitting()) return;
    // A cell still being edited counts, as F5 or the menu fits without leaving it.
    ConditionTable->CommitEdit();
    // A bad β throws here, so Guard shows it and nothing starts.
    TFitOptions options = ReadOptions();
    // A condition that is not right is said before anything changes; what was typed stays.
    std::optional<QString> problem = ConditionTable->Apply(options);
    // Conditions that read well are also checked against the measured range before the worker
    // starts.
    if (!problem && !measurement_.Curve.T.empty()) {
      const auto [lo, hi] = std::minmax_element(measurement_.Curve.T.begin(), measurement_.Curve.T.end());
      if (const std::optional<std::string> detail = ConstraintsProblem(options, *lo, *hi))
        problem = NoticeText({"bad_constraints", *detail}) + QStringLiteral("\n（詳細: %1）").arg(QString::fromStdString(*detail));
    }
    if (problem) {
      // The dialog adds that no fit was started; the conditions table keeps what was typed.
      Dialogs().ShowWarningBox(this, *problem + QStringLiteral("\n当てはめは始めていません。"), WindowCaption());
      return;
    }
    // Sorted only once the fit will run, so the rows follow the order in which Apply numbered the
    // peaks.
    ConditionTable->SortPeaks();
    // The worker reads the measurement, which nothing changes while the window lives; the runner
    // stops it before the window goes.
    runner_.Start(measurement_.Curve.T, measurement_.Curve.I, options,
                  [this](TFitResult result) { FitFinished(std::move(result)); });
    // Disabled after Start returns, so a Start that throws leaves the window usable.
    SetFitting(true);
  });
}

void TFitForm::FitFinished(TFitResult result) {
  // The controls come back first, even for a cancelled fit, which shows no message.
  SetFitting(false);
  if (result.status == TFitStatus::Cancelled) return;
  Guard([&] {
    if (result.status != TFitStatus::Fitted) {
      QString text = QStringLiteral("当てはめができませんでした。");
      // For fit_failed only the general first line is shown; other codes add their own notice
      // text.
      if (result.failureCode != "fit_failed") text += QLatin1Char('\n') + NoticeText(FailureOf(result));
      // The fit's own failure text is appended for the codes FailureNeedsDetail lists, when it has
      // any.
      if (FailureNeedsDetail(result.failureCode) && !result.failure.empty())
        text += QStringLiteral("\n（詳細: %1）").arg(QString::fromStdString(result.failure));
      Dialogs().ShowStopBox(this, text, WindowCaption());
      return;
    }
    ShowFit(std::move(result));
  });
}

void TFitForm::ShowFit(TFitResult fit) {
  const TMeasuredCurve& curve = measurement_.Curve;
  // New charts in place of the old ones, so that no series of an earlier fit remains.
  TChart* fitChart = NewChart(QStringLiteral("FitChart"), FitChart->accessibleName());
  TChart* residualChart = NewChart(QStringLiteral("ResidualChart"), ResidualChart->accessibleName());
  QWidget* panels = NewPanels(fitChart, residualChart);
  AddFitSeries(*fitChart, fit, curve.T, curve.I, numbers_);
  AddResidualSeries(*residualChart, fit, curve.T, curve.I);

  // bestStart is 0-based: start 2 of 8 reads "開始点 3 / 8".
  QString summary = QStringLiteral("FOM %1 %　換算χ² %2　反復 %3 回（開始点 %4 / %5）")
                        .arg(QString::fromStdString(ShortNumber(fit.fom, numbers_)))
                        .arg(QString::fromStdString(ShortNumber(fit.reducedChiSquare, numbers_)))
                        .arg(fit.iterations)
                        .arg(fit.bestStart + 1)
                        .arg(fit.options.starts);
  // A linear background reads A + B T; any other with estimates reads A + B exp(T/C); each
  // estimate is labelled A, B, C by its index.
  if (!fit.background.empty()) {
    summary += fit.options.background == TBackground::Linear ? QStringLiteral("\nバックグラウンド A + B T:")
                                                              : QStringLiteral("\nバックグラウンド A + B exp(T/C):");
    for (std::size_t i = 0; i < fit.background.size(); ++i)
      summary += QStringLiteral("　%1 = %2").arg(QChar(u"ABC"[i])).arg(QString::fromStdString(EstimateText(fit.background[i], numbers_)));
  }
  // Measurement warnings come first, then the fit's, then each peak's marks numbered from 1.
  QStringList warnings;
  for (const TNotice& w : curve.warnings) warnings << NoticeText(w);
  for (const TNotice& w : fit.warnings) warnings << NoticeText(w);
  for (std::size_t k = 0; k < fit.peaks.size(); ++k)
    for (const TNotice& m : fit.peaks[k].marks) warnings << QStringLiteral("ピーク%1: %2").arg(k + 1).arg(NoticeText(m));
  // Taken before the placeholder line is added, so the tint shows only for real warnings.
  const bool warned = !warnings.isEmpty();
  if (warnings.isEmpty()) warnings << QStringLiteral("警告はありません。");

  // Everything is computed; now the window changes.
  // replaceWidget hands back the layout's item of the old chart, which is the caller's.
  QWidget* const oldPanels = FitChart->parentWidget();
  // The old layout item is deleted; then the old panels are deleted, taking the old charts and
  // their series with them.
  delete layout()->replaceWidget(oldPanels, panels);
  delete oldPanels;
  // Shown and laid out now, not once the event loop gets to it: a click or a picture that comes
  // first finds the new charts at their size.
  if (isVisible()) {
    panels->show();
    layout()->activate();
  }
  // The members point at the new charts only after the old ones are gone, and SteerChart then
  // hooks the new fit chart.
  FitChart = fitChart;
  ResidualChart = residualChart;
  SteerChart();
  FillPeakTable(*PeakTable, fit, numbers_);
  SummaryLabel->setText(summary);
  SummaryLabel->setAccessibleName(QStringLiteral("当てはめの評価: ") + summary);
  SentLabel->clear();
  WarningsBox->setPlainText(warnings.join(QLatin1Char('\n')));
  // Warnings stand out: the box is tinted while it holds any.
  QPalette tint = palette();
  if (warned) tint.setColor(QPalette::Base, QColor(255, 244, 204));
  WarningsBox->setPalette(tint);
  // Moved in after the table and summary have read fit.
  fit_ = std::move(fit);
  unsaved_ = true;
  // Clears the stale notice and greying left by any earlier fit.
  SetStale(false);
  // Selecting the first fitted peak makes sending and fixing usable at once.
  if (PeakTable->rowCount() > 0) PeakTable->selectRow(0);
  UpdateButtons();
}

void TFitForm::CopyReportClick() {
  Guard([this] {
    if (!fit_) return;
    // The same text FitReportText gives for saving as text.
    QGuiApplication::clipboard()->setText(QString::fromStdString(FitReportText(*fit_)));
  });
}

void TFitForm::SaveReportClick() {
  Guard([this] {
    if (!fit_) return;
    // Each save starts from fit.txt and the first filter, not from the last choice.
    SaveReportDialog.FileName = QStringLiteral("fit.txt");
    SaveReportDialog.FilterIndex = 0;
    if (!Dialogs().Execute(SaveReportDialog, this)) return;
    const std::string fileName = SaveReportDialog.FileName.toStdString();
    // The format comes from the name and the chosen filter.
    switch (ReportFormatOf(SaveReportDialog.FileName, SaveReportDialog.FilterIndex)) {
      case TReportFormat::Text: WriteResultFile(fileName, FitReportText(*fit_)); break;
      case TReportFormat::Json: WriteResultFile(fileName, FitReportJson(*fit_)); break;
      case TReportFormat::Csv:
        // The CSV goes out in blocks of at least kCsvBlockBytes (1 048 576 bytes); the last write
        // sends whatever is left, possibly nothing.
        WriteResultFile(fileName, [this](const TTextSink& write) {
          std::string block;
          WriteFitCsv(*fit_, measurement_.Curve.T, measurement_.Curve.I, [&](std::string_view piece) {
            block += piece;
            if (block.size() >= kCsvBlockBytes) {
              write(block);
              block.clear();
            }
          });
          write(block);
        });
        break;
    }
    // Reached only after the write returned; if it throws, Guard shows the error and the work
    // stays unsaved.
    unsaved_ = false;
  });
}

void TFitForm::SavePictureClick() {
  Guard([this] {
    if (!fit_) return;
    SavePictureDialog.FileName = QStringLiteral("fit.png");
    SavePictureDialog.FilterIndex = 0;
    if (!Dialogs().Execute(SavePictureDialog, this)) return;
    const std::string fileName = SavePictureDialog.FileName.toStdString();
    // A known extension decides the format; otherwise filter index 1 means SVG and anything else
    // PNG.
    const TImageFormat format = ImageFormatOfName(fileName).value_or(
        SavePictureDialog.FilterIndex == 1 ? TImageFormat::Svg : TImageFormat::Png);
    // The picture tsccurve --image draws, both panels, at the size asked: what the window shows first.
    const QSize shown = FitChart->parentWidget()->size();
    // The size offered is the panels' size now, each side clamped to 1..kMaxImageSide; cancelling
    // the size dialog writes nothing.
    const std::optional<QSize> size = Dialogs().AskImageSize(
        this, QSize(std::clamp(shown.width(), 1, kMaxImageSide), std::clamp(shown.height(), 1, kMaxImageSide)));
    if (!size) return;
    WriteFitPicture(*fit_, measurement_.Curve.T, measurement_.Curve.I, TImageSize{size->width(), size->height()},
                    numbers_, fileName, format);
  });
}

void TFitForm::SendPeakClick() {
  Guard([this] {
    const int row = PeakTable->currentRow();
    // The current row is the peak's index; a row outside the fitted model's peaks does nothing.
    if (!fit_ || row < 0 || static_cast<std::size_t>(row) >= fit_->model.peaks.size()) return;
    const TPeakEntries entries = PeakEntriesOf(*fit_, static_cast<std::size_t>(row), measurement_.Curve);
    SentLabel->setText(SentPeakText(entries, *fit_, static_cast<std::size_t>(row), numbers_));
    // The message is shown even when no receiver is set.
    if (OnSendPeak) OnSendPeak(entries);
  });
}

}  // namespace tsc
