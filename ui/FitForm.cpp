#include "ui/FitForm.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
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
#include "ui/ReportFormat.h"
#include "ui/chart/ImageFormat.h"
#include "ui/chart/TscChart.h"
#include "ui/fitchart/FitChart.h"

namespace tsc {
namespace {

const QString kPictureFilter = QStringLiteral("PNG 画像 (*.png);;SVG 画像 (*.svg)");

// The kinetics and backgrounds in the order of their boxes.
const TKinetics kKinetics[] = {TKinetics::FirstOrder, TKinetics::FirstOrderApprox, TKinetics::GeneralOrder};
const char16_t* const kKineticsNames[] = {u"一次（厳密）", u"一次（近似式）", u"一般次数"};
const TBackground kBackgrounds[] = {TBackground::None, TBackground::Linear, TBackground::Exponential};
const char16_t* const kBackgroundNames[] = {u"なし", u"直線", u"指数"};
// The heating rate's units in the order of their box; K/min first, as the main window enters β.
const TRateUnit kRateUnits[] = {TRateUnit::KelvinPerMinute, TRateUnit::KelvinPerSecond};


// The fit chart and its residual panel need this much to show their labels.
constexpr QSize kMinimumPanelsSize(400, 300);

// Pieces of a CSV handed to the file's writer in blocks of about this many bytes.
constexpr std::size_t kCsvBlockBytes = 1 << 20;

}  // namespace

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
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(QStringLiteral("FitForm"));
  setWindowTitle(QStringLiteral("曲線の当てはめ - %1").arg(QFileInfo(QString::fromStdString(measurement_.FileName)).fileName()));
  setFont(JapaneseGothicFont(kWindowFontPixels));
  QPalette colours = palette();
  colours.setColor(QPalette::Window, colours.color(QPalette::Button));
  setPalette(colours);
  setAutoFillBackground(true);

  SaveReportDialog.kind = TFileDialog::Kind::Save;
  SaveReportDialog.Filter = kReportFilter;
  SaveReportDialog.DefaultExt = QStringLiteral("txt");
  SaveReportDialog.OverwritePrompt = true;
  SavePictureDialog.kind = TFileDialog::Kind::Save;
  SavePictureDialog.Filter = kPictureFilter;
  SavePictureDialog.DefaultExt = QStringLiteral("png");
  SavePictureDialog.OverwritePrompt = true;

  CreateControls();
  SetUpKeyboard();
  UpdateButtons();
  resize(900, 720);
}

TFitForm::~TFitForm() = default;

void TFitForm::CreateControls() {
  const QFont captionFont = JapaneseGothicFont(kCaptionFontPixels);
  const auto caption = [&](const char16_t* text, QWidget* buddy) {
    auto* label = new TLabel(QString::fromUtf16(text), captionFont, this);
    label->setBuddy(buddy);
    // Without its mnemonic, as a screen reader should say it.
    buddy->setAccessibleName(QString::fromUtf16(text).remove(QRegularExpression(QStringLiteral("\\(&.\\)"))));
    return label;
  };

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
  BetaEdit = new TEdit(QString::fromStdString(ValueText(beta_, numbers_)), this);
  BetaEdit->setObjectName(QStringLiteral("BetaEdit"));
  BetaEdit->setFixedWidth(81);
  RateUnitBox = new QComboBox(this);
  RateUnitBox->setObjectName(QStringLiteral("RateUnitBox"));
  for (const TRateUnit unit : kRateUnits) RateUnitBox->addItem(QString::fromUtf8(RateUnitName(unit)));
  RateUnitBox->setAccessibleName(QStringLiteral("温度上昇率の単位"));
  FitButton = new TButton(QStringLiteral("当てはめ(&F)"), this);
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

  FitChart = NewChart(QStringLiteral("FitChart"), QStringLiteral("当てはめのグラフ"));
  ResidualChart = NewChart(QStringLiteral("ResidualChart"), QStringLiteral("残差のグラフ"));
  auto* panels = NewPanels(FitChart, ResidualChart);
  // The measured curve is shown from the start; the fit joins it.
  AddMeasuredSeries(*FitChart, measurement_.Curve.T, measurement_.Curve.I);

  PeakTable = new QTableWidget(this);
  PeakTable->setObjectName(QStringLiteral("PeakTable"));
  PeakTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  PeakTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  PeakTable->setSelectionMode(QAbstractItemView::SingleSelection);
  PeakTable->setTabKeyNavigation(false);
  PeakTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  PeakTable->setMinimumHeight(110);
  connect(PeakTable, &QTableWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
  SummaryLabel = new QLabel(this);
  SummaryLabel->setObjectName(QStringLiteral("SummaryLabel"));
  SummaryLabel->setTextFormat(Qt::PlainText);
  SummaryLabel->setWordWrap(true);
  SummaryLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  SummaryLabel->setAccessibleName(QStringLiteral("当てはめの評価"));
  WarningsBox = new QPlainTextEdit(this);
  WarningsBox->setObjectName(QStringLiteral("WarningsBox"));
  WarningsBox->setReadOnly(true);
  WarningsBox->setTabChangesFocus(true);
  WarningsBox->setFixedHeight(72);
  if (!measurement_.Curve.warnings.empty()) {
    QStringList lines;
    for (const TNotice& w : measurement_.Curve.warnings) lines << QString::fromStdString(w.text);
    WarningsBox->setPlainText(lines.join(QLatin1Char('\n')));
  }

  CopyReportButton = new TButton(QStringLiteral("レポートをコピー(&C)"), this);
  SaveReportButton = new TButton(QStringLiteral("レポートを保存(&S)…"), this);
  SavePictureButton = new TButton(QStringLiteral("画像を保存(&I)…"), this);
  SendPeakButton = new TButton(QStringLiteral("ピークを入力欄へ(&E)"), this);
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

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(options);
  layout->addWidget(panels, 1);
  layout->addWidget(caption(u"パラメータ(&T)", PeakTable));
  layout->addWidget(PeakTable);
  layout->addWidget(SummaryLabel);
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
  BetaEdit->OnHandlerError = showError;
  for (TButton* button : {FitButton, CopyReportButton, SaveReportButton, SavePictureButton, SendPeakButton})
    button->OnHandlerError = showError;
  connect(BetaEdit, &TEdit::TextRefused, this, [this] {
    Dialogs().ShowStopBox(this,
                          QStringLiteral("入力欄に入る文字は %1 文字までです。それを越える入力は取り消しました。")
                              .arg(TEdit::kMaxTextLength),
                          ApplicationTitle(QCoreApplication::applicationFilePath()));
  });
  connect(FitButton, &QPushButton::clicked, this, &TFitForm::FitButtonClick);
  connect(CopyReportButton, &QPushButton::clicked, this, &TFitForm::CopyReportClick);
  connect(SaveReportButton, &QPushButton::clicked, this, &TFitForm::SaveReportClick);
  connect(SavePictureButton, &QPushButton::clicked, this, &TFitForm::SavePictureClick);
  connect(SendPeakButton, &QPushButton::clicked, this, &TFitForm::SendPeakClick);
}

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
  auto* panels = new TFitPanels(fitChart, residualChart, this);
  panels->setObjectName(QStringLiteral("FitPanels"));
  panels->setMinimumSize(kMinimumPanelsSize);
  return panels;
}

void TFitForm::SetUpKeyboard() {
  QWidget* const order[] = {PeakCountBox,     KineticsBox,      BackgroundBox,     BetaEdit,       RateUnitBox,       FitButton,
                            PeakTable,        WarningsBox,      CopyReportButton,  SaveReportButton,
                            SavePictureButton, SendPeakButton};
  for (std::size_t i = 0; i + 1 < std::size(order); ++i) QWidget::setTabOrder(order[i], order[i + 1]);
  // Esc closes the window, as it closes a dialog.
  auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(close, &QShortcut::activated, this, &QWidget::close);
  FitButton->setFocus(Qt::OtherFocusReason);
}

bool TFitForm::Guard(const std::function<void()>& command) { return RunGuarded(Dialogs(), this, command); }

TFitOptions TFitForm::ReadOptions() const {
  TFitOptions options;
  if (PeakCountBox->currentIndex() > 0) options.peakCount = static_cast<std::size_t>(PeakCountBox->currentIndex());
  options.kinetics = kKinetics[std::clamp(KineticsBox->currentIndex(), 0, 2)];
  options.background = kBackgrounds[std::clamp(BackgroundBox->currentIndex(), 0, 2)];
  options.beta = ParseEntry(BetaEdit->text().toStdString(), numbers_);
  options.betaUnit = kRateUnits[std::clamp(RateUnitBox->currentIndex(), 0, 1)];
  if (!(options.beta > 0) || !std::isfinite(options.beta))
    throw Error("温度上昇率β は 0 より大きい数でなければなりません");
  return options;
}

void TFitForm::SetFitting(bool fitting) {
  // A disabled button loses the focus; it gets it back once the fit has ended.
  if (fitting) fitButtonHadFocus_ = FitButton->hasFocus();
  for (QWidget* w : std::initializer_list<QWidget*>{PeakCountBox, KineticsBox, BackgroundBox, BetaEdit, RateUnitBox, FitButton})
    w->setEnabled(!fitting);
  if (!fitting && fitButtonHadFocus_) FitButton->setFocus(Qt::OtherFocusReason);
  UpdateButtons();
}

void TFitForm::UpdateButtons() {
  const bool shown = fit_.has_value() && !Fitting();
  CopyReportButton->setEnabled(shown);
  SaveReportButton->setEnabled(shown);
  SavePictureButton->setEnabled(shown);
  SendPeakButton->setEnabled(shown && PeakTable->currentRow() >= 0 && !PeakTable->selectedItems().isEmpty());
}

void TFitForm::FitButtonClick() {
  Guard([this] {
    if (Fitting()) return;
    // The worker reads the measurement, which nothing changes while the window lives; the runner
    // stops it before the window goes.
    runner_.Start(measurement_.Curve.T, measurement_.Curve.I, ReadOptions(),
                  [this](TFitResult result) { FitFinished(std::move(result)); });
    SetFitting(true);
  });
}

void TFitForm::FitFinished(TFitResult result) {
  SetFitting(false);
  if (result.status == TFitStatus::Cancelled) return;
  Guard([&] {
    if (result.status != TFitStatus::Fitted) throw Error("the fit failed: " + result.failure);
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

  // The table: one row per peak, one column per quantity, each "value ± error".
  const bool order = fit.options.kinetics == TKinetics::GeneralOrder;
  QStringList headers = {QStringLiteral("Tm (K)"), QStringLiteral("Im"), QStringLiteral("E (eV)")};
  if (order) headers << QStringLiteral("b");
  headers << (order ? QStringLiteral("s·n0^(b−1) (1/s)") : QStringLiteral("s (1/s)")) << QStringLiteral("面積")
          << QStringLiteral("n0");
  std::vector<std::vector<std::string>> cells;
  for (const TFittedPeak& p : fit.peaks) {
    std::vector<std::string> row = {EstimateText(p.Tm, numbers_), EstimateText(p.Im, numbers_),
                                    EstimateText(p.E, numbers_)};
    if (order) row.push_back(p.b ? EstimateText(*p.b, numbers_) : std::string());
    row.push_back(EstimateText(p.s, numbers_));
    row.push_back(EstimateText(p.area, numbers_));
    row.push_back(EstimateText(p.n0, numbers_));
    cells.push_back(std::move(row));
  }

  QString summary = QStringLiteral("FOM %1 %　換算χ² %2　反復 %3 回（開始点 %4 / %5）")
                        .arg(QString::fromStdString(ShortNumber(fit.fom, numbers_)))
                        .arg(QString::fromStdString(ShortNumber(fit.reducedChiSquare, numbers_)))
                        .arg(fit.iterations)
                        .arg(fit.bestStart + 1)
                        .arg(fit.options.starts);
  if (!fit.background.empty()) {
    summary += fit.options.background == TBackground::Linear ? QStringLiteral("\nバックグラウンド A + B T:")
                                                              : QStringLiteral("\nバックグラウンド A + B exp(T/C):");
    for (std::size_t i = 0; i < fit.background.size(); ++i)
      summary += QStringLiteral("　%1 = %2").arg(QChar(u"ABC"[i])).arg(QString::fromStdString(EstimateText(fit.background[i], numbers_)));
  }
  QStringList warnings;
  for (const TNotice& w : curve.warnings) warnings << QString::fromStdString(w.text);
  for (const TNotice& w : fit.warnings) warnings << NoticeText(w);
  for (std::size_t k = 0; k < fit.peaks.size(); ++k)
    for (const TNotice& m : fit.peaks[k].marks) warnings << QStringLiteral("ピーク%1: %2").arg(k + 1).arg(NoticeText(m));
  if (warnings.isEmpty()) warnings << QStringLiteral("警告はありません。");

  // Everything is computed; now the window changes.
  // replaceWidget hands back the layout's item of the old chart, which is the caller's.
  QWidget* const oldPanels = FitChart->parentWidget();
  delete layout()->replaceWidget(oldPanels, panels);
  delete oldPanels;
  FitChart = fitChart;
  ResidualChart = residualChart;
  PeakTable->clear();
  PeakTable->setColumnCount(static_cast<int>(headers.size()));
  PeakTable->setRowCount(static_cast<int>(cells.size()));
  PeakTable->setHorizontalHeaderLabels(headers);
  for (std::size_t k = 0; k < cells.size(); ++k) {
    auto* head = new QTableWidgetItem(QStringLiteral("ピーク%1").arg(k + 1));
    QPixmap swatch(10, 10);
    swatch.fill(FitComponentColor(k));
    head->setIcon(swatch);
    PeakTable->setVerticalHeaderItem(static_cast<int>(k), head);
    for (std::size_t c = 0; c < cells[k].size(); ++c)
      PeakTable->setItem(static_cast<int>(k), static_cast<int>(c), new QTableWidgetItem(QString::fromStdString(cells[k][c])));
  }
  SummaryLabel->setText(summary);
  SentLabel->clear();
  WarningsBox->setPlainText(warnings.join(QLatin1Char('\n')));
  fit_ = std::move(fit);
  if (PeakTable->rowCount() > 0) PeakTable->selectRow(0);
  UpdateButtons();
}

void TFitForm::CopyReportClick() {
  Guard([this] {
    if (!fit_) return;
    QGuiApplication::clipboard()->setText(QString::fromStdString(FitReportText(*fit_)));
  });
}

void TFitForm::SaveReportClick() {
  Guard([this] {
    if (!fit_) return;
    SaveReportDialog.FileName = QStringLiteral("fit.txt");
    SaveReportDialog.FilterIndex = 0;
    if (!Dialogs().Execute(SaveReportDialog, this)) return;
    const std::string fileName = SaveReportDialog.FileName.toStdString();
    switch (ReportFormatOf(SaveReportDialog.FileName, SaveReportDialog.FilterIndex)) {
      case TReportFormat::Text: WriteResultFile(fileName, FitReportText(*fit_)); break;
      case TReportFormat::Json: WriteResultFile(fileName, FitReportJson(*fit_)); break;
      case TReportFormat::Csv:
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
  });
}

void TFitForm::SavePictureClick() {
  Guard([this] {
    if (!fit_) return;
    SavePictureDialog.FileName = QStringLiteral("fit.png");
    SavePictureDialog.FilterIndex = 0;
    if (!Dialogs().Execute(SavePictureDialog, this)) return;
    const std::string fileName = SavePictureDialog.FileName.toStdString();
    const TImageFormat format = ImageFormatOfName(fileName).value_or(
        SavePictureDialog.FilterIndex == 1 ? TImageFormat::Svg : TImageFormat::Png);
    // The picture tsccurve --image draws, both panels, at the size asked: what the window shows first.
    const QSize shown = FitChart->parentWidget()->size();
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
    if (!fit_ || row < 0 || static_cast<std::size_t>(row) >= fit_->model.peaks.size()) return;
    const TPeakEntries entries = PeakEntriesOf(*fit_, static_cast<std::size_t>(row), measurement_.Curve);
    SentLabel->setText(SentPeakText(entries, *fit_, static_cast<std::size_t>(row), numbers_));
    if (OnSendPeak) OnSendPeak(entries);
  });
}

}  // namespace tsc
