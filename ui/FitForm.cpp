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
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <new>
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
#include "ui/chart/ImageFormat.h"
#include "ui/chart/TscChart.h"
#include "ui/fitchart/FitChart.h"

namespace tsc {
namespace {

// The report's formats in the order of SaveReportDialog's filters.
enum class TReportFormat { Text, Json, Csv };
const QString kReportFilter =
    QStringLiteral("テキストファイル (*.txt);;JSON ファイル (*.json);;CSV ファイル (*.csv)");
const QString kPictureFilter = QStringLiteral("PNG 画像 (*.png);;SVG 画像 (*.svg)");

// A name that says .txt, .json or .csv is written so; any other in the format of the chosen filter.
TReportFormat ReportFormatOf(const QString& fileName, int filterIndex) {
  const QString suffix = QFileInfo(fileName).suffix().toLower();
  if (suffix == QLatin1String("txt")) return TReportFormat::Text;
  if (suffix == QLatin1String("json")) return TReportFormat::Json;
  if (suffix == QLatin1String("csv")) return TReportFormat::Csv;
  return filterIndex == 1 ? TReportFormat::Json : filterIndex == 2 ? TReportFormat::Csv : TReportFormat::Text;
}

// The kinetics and backgrounds in the order of their boxes.
const TKinetics kKinetics[] = {TKinetics::FirstOrder, TKinetics::FirstOrderApprox, TKinetics::GeneralOrder};
const char16_t* const kKineticsNames[] = {u"一次（厳密）", u"一次（近似式）", u"一般次数"};
const TBackground kBackgrounds[] = {TBackground::None, TBackground::Linear, TBackground::Exponential};
const char16_t* const kBackgroundNames[] = {u"なし", u"直線", u"指数"};

constexpr int kResidualChartHeight = 150;

// The most significant digits a value of the table shows: an error far below the value's last
// digit (a fit of exact data) gives no more.
constexpr int kMaxEstimateDigits = 10;

// Pieces of a CSV handed to the file's writer in blocks of about this many bytes.
constexpr std::size_t kCsvBlockBytes = 1 << 20;

// A number written by printf's %E in the window's way: "1.940E+17" gives "1.940E17", "2.3E-05"
// gives "2.3E-5", with the decimal separator of `numbers`.
std::string WindowNumber(std::string text, const TNumberFormat& numbers) {
  if (const std::size_t e = text.find('E'); e != std::string::npos) {
    std::string exponent = text.substr(e + 1);
    const bool negative = !exponent.empty() && exponent[0] == '-';
    if (!exponent.empty() && (exponent[0] == '-' || exponent[0] == '+')) exponent.erase(0, 1);
    exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
    text = text.substr(0, e) + "E" + (negative ? "-" : "") + exponent;
  }
  std::replace(text.begin(), text.end(), '.', numbers.decimalSeparator);
  return text;
}

std::string Printed(const char* format, int digits, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, digits, value);
  return text;
}

// A figure to `digits` significant digits, trailing zeros dropped: 0.0123 %, 1.2E-30.
std::string ShortNumber(double value, const TNumberFormat& numbers, int digits = 4) {
  return WindowNumber(Printed("%.*G", digits, value), numbers);
}

}  // namespace

std::string EstimateText(const TEstimate& e, const TNumberFormat& numbers) {
  if (!std::isfinite(e.value)) return ValueText(e.value, numbers) + " ± ?";
  if (!(e.error > 0) || !std::isfinite(e.error)) {
    const std::string error = e.error == 0 ? "0" : "?";
    return ShortNumber(e.value, numbers, 6) + " ± " + error;
  }
  // The place of the error's second significant digit: the last one either is written to.
  const int last = static_cast<int>(std::floor(std::log10(e.error))) - 1;
  const double size = std::fabs(e.value);
  const int magnitude = e.value != 0 ? static_cast<int>(std::floor(std::log10(size))) : last;
  if (magnitude - last + 1 > kMaxEstimateDigits)
    return ShortNumber(e.value, numbers, kMaxEstimateDigits) + " ± " + ShortNumber(e.error, numbers, 2);
  if ((size == 0 || (size >= 1e-3 && size < 1e6)) && last >= -9) {
    const int decimals = std::max(0, -last);
    return WindowNumber(Printed("%.*f", decimals, e.value), numbers) + " ± " +
           WindowNumber(Printed("%.*f", decimals, e.error), numbers);
  }
  return WindowNumber(Printed("%.*E", std::max(0, magnitude - last), e.value), numbers) + " ± " +
         WindowNumber(Printed("%.*E", 1, e.error), numbers);
}

TPeakEntries PeakEntriesOf(const TFitResult& r, std::size_t k, const TMeasuredCurve& curve) {
  const TGlowPeak& p = r.model.peaks.at(k);
  TPeakEntries entries;
  entries.Et = p.E;
  entries.Nut = PeakTrap(TKinetics::FirstOrder, p, r.options.beta).s;
  if (!curve.T.empty()) {
    const auto [lo, hi] = std::minmax_element(curve.T.begin(), curve.T.end());
    entries.To = *lo;
    entries.Tend = *hi;
  }
  return entries;
}

// What the worker and the window share while a fit runs. The worker waits at each start's end
// until the window has reported it, so that a Cancel there reaches the fit before its next start.
struct TFitForm::TFitJob {
  std::atomic<bool> cancel{false};
  std::mutex mutex;
  std::condition_variable answered;
  std::size_t done = 0, total = 0;
  bool waiting = false;   // the worker waits for the window to report `done`
  bool released = false;  // the window is going: nobody reports any more
  TFitResult result;
};

TFitForm::TFitForm(TMeasurement measurement, std::function<TUserDialogs&()> dialogs, const TNumberFormat& numbers,
                   double beta, QWidget* parent)
    : QWidget(parent, Qt::Window),
      measurement_(std::move(measurement)),
      dialogs_(std::move(dialogs)),
      numbers_(numbers),
      beta_(beta) {
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(QStringLiteral("FitForm"));
  setWindowTitle(QStringLiteral("曲線の当てはめ - %1").arg(QFileInfo(measurement_.FileName).fileName()));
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

  progressTimer_ = new QTimer(this);
  progressTimer_->setInterval(static_cast<int>(TQtUserDialogs::kProgressEveryMs));
  connect(progressTimer_, &QTimer::timeout, this, [this] { ReportProgress(progressDone_); });

  CreateControls();
  SetUpKeyboard();
  UpdateButtons();
  resize(900, 720);
}

TFitForm::~TFitForm() {
  // A fit still running is stopped; its worker never waits for this window again.
  if (job_) {
    {
      std::lock_guard lock(job_->mutex);
      job_->released = true;
      job_->cancel = true;
    }
    job_->answered.notify_all();
  }
  if (worker_.joinable()) worker_.join();
}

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
  options->addWidget(new TLabel(QStringLiteral("（Ｋ／min）"), font(), this));
  options->addStretch(1);
  options->addWidget(FitButton);

  FitChart = NewChart(QStringLiteral("FitChart"), QStringLiteral("当てはめのグラフ"));
  ResidualChart = NewChart(QStringLiteral("ResidualChart"), QStringLiteral("残差のグラフ"));
  ResidualChart->SetTitle(QStringLiteral("残差（測定値 − フィット）"));
  ResidualChart->SetLeftAxisTitle(QStringLiteral("残差"));
  ResidualChart->setFixedHeight(kResidualChartHeight);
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
      QStringLiteral("選んだピークの E と頻度因子、測定曲線の温度範囲をメインウィンドウの入力欄に入れます"));
  actions->addStretch(1);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(options);
  layout->addWidget(FitChart, 1);
  layout->addWidget(ResidualChart);
  layout->addWidget(caption(u"パラメータ(&T)", PeakTable));
  layout->addWidget(PeakTable);
  layout->addWidget(SummaryLabel);
  layout->addWidget(caption(u"警告(&W)", WarningsBox));
  layout->addWidget(WarningsBox);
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
  chart->setMinimumSize(400, 150);
  chart->OnHandlerError = [this](std::exception_ptr error) { ShowEscapedError(Dialogs(), this, error); };
  return chart;
}

void TFitForm::SetUpKeyboard() {
  QWidget* const order[] = {PeakCountBox,     KineticsBox,      BackgroundBox,     BetaEdit,       FitButton,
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
  if (!(options.beta > 0) || !std::isfinite(options.beta))
    throw Error("温度上昇率β は 0 より大きい数でなければなりません");
  return options;
}

void TFitForm::SetFitting(bool fitting) {
  // A disabled button loses the focus; it gets it back once the fit has ended.
  if (fitting) fitButtonHadFocus_ = FitButton->hasFocus();
  for (QWidget* w : std::initializer_list<QWidget*>{PeakCountBox, KineticsBox, BackgroundBox, BetaEdit, FitButton})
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
    const TFitOptions options = ReadOptions();
    starts_ = options.starts;
    progressDone_ = 0;
    cancelled_ = false;
    finishPending_ = false;
    auto job = std::make_shared<TFitJob>();
    // The worker reads the measurement, which nothing changes while the window lives, and leaves
    // its result in the job; the window is there until the worker has ended (see the destructor).
    std::thread worker([this, job, options] {
      TFitOptions o = options;
      o.cancel = &job->cancel;
      o.progress = [this, job](std::size_t done, std::size_t total) {
        std::unique_lock lock(job->mutex);
        if (job->released) return;
        job->done = done;
        job->total = total;
        job->waiting = true;
        lock.unlock();
        QMetaObject::invokeMethod(this, [this] { FitProgressed(); }, Qt::QueuedConnection);
        lock.lock();
        job->answered.wait(lock, [&] { return !job->waiting || job->released; });
      };
      TFitResult result;
      try {
        result = FitGlowCurve(measurement_.Curve.T, measurement_.Curve.I, o);
      } catch (const std::bad_alloc&) {
        result.status = TFitStatus::Failed;
        result.failure = "not enough memory";
      } catch (const std::exception& e) {
        result.status = TFitStatus::Failed;
        result.failure = e.what();
      }
      {
        std::lock_guard lock(job->mutex);
        job->result = std::move(result);
      }
      QMetaObject::invokeMethod(this, [this] { FitFinished(); }, Qt::QueuedConnection);
    });
    job_ = std::move(job);
    worker_ = std::move(worker);
    // The worker's first report reaches the window only once this handler has returned.
    progress_ = Dialogs().StartProgress(this, QStringLiteral("当てはめています…"), static_cast<qint64>(starts_),
                                        TProgressCancel::Allowed);
    SetFitting(true);
    progressTimer_->start();
  });
}

void TFitForm::ReportProgress(qint64 done) {
  progressDone_ = done;
  if (!progress_ || cancelled_ || reporting_) return;
  reporting_ = true;
  const bool goOn = progress_->Report(done);
  reporting_ = false;
  if (!goOn) {
    cancelled_ = true;
    if (job_) job_->cancel = true;
  }
  if (finishPending_) {
    finishPending_ = false;
    FitFinished();
  }
}

void TFitForm::FitProgressed() {
  if (!job_) return;
  std::size_t done = 0, total = 0;
  {
    std::lock_guard lock(job_->mutex);
    done = job_->done;
    total = job_->total;
  }
  // Each added peak the automatic count tries runs its own, smaller round of starts: the bar
  // shows the round going on, full at its end.
  ReportProgress(total > 0 ? static_cast<qint64>(done * starts_ / total) : 0);
  if (!job_) return;  // finished meanwhile
  {
    std::lock_guard lock(job_->mutex);
    job_->waiting = false;
  }
  job_->answered.notify_all();
}

void TFitForm::FitFinished() {
  if (reporting_) {
    // A progress box that lets events through ended up here: the fit's outcome waits until it has
    // returned.
    finishPending_ = true;
    return;
  }
  if (!job_) return;
  worker_.join();
  TFitResult result = std::move(job_->result);
  job_.reset();
  progressTimer_->stop();
  progress_.reset();
  SetFitting(false);
  if (cancelled_ || result.status == TFitStatus::Cancelled) return;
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
  residualChart->setFixedHeight(kResidualChartHeight);
  AddFitSeries(*fitChart, fit, curve.T, curve.I, numbers_);
  AddResidualSeries(*residualChart, fit, curve.T, curve.I);

  // The table: one row per peak, one column per quantity, each "value ± error".
  const bool order = fit.options.kinetics == TKinetics::GeneralOrder;
  QStringList headers = {QStringLiteral("Tm (K)"), QStringLiteral("Im"), QStringLiteral("E (eV)")};
  if (order) headers << QStringLiteral("b");
  headers << (order ? QStringLiteral("s·n0^(b−1) (Hz)") : QStringLiteral("s (Hz)")) << QStringLiteral("面積")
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
  for (const std::string& w : fit.warnings) warnings << QString::fromStdString(w);
  if (warnings.isEmpty()) warnings << QStringLiteral("警告はありません。");

  // Everything is computed; now the window changes.
  // replaceWidget hands back the layout's item of the old chart, which is the caller's.
  delete layout()->replaceWidget(FitChart, fitChart);
  delete layout()->replaceWidget(ResidualChart, residualChart);
  delete FitChart;
  delete ResidualChart;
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
    // The picture tsccurve --image draws at the size the chart shows.
    const TImageSize size{std::clamp(FitChart->width(), 1, kMaxImageSide),
                          std::clamp(FitChart->height(), 1, kMaxImageSide)};
    WriteFitPicture(*fit_, measurement_.Curve.T, measurement_.Curve.I, size, numbers_, fileName, format);
  });
}

void TFitForm::SendPeakClick() {
  Guard([this] {
    const int row = PeakTable->currentRow();
    if (!fit_ || row < 0 || static_cast<std::size_t>(row) >= fit_->model.peaks.size()) return;
    if (OnSendPeak) OnSendPeak(PeakEntriesOf(*fit_, static_cast<std::size_t>(row), measurement_.Curve));
  });
}

}  // namespace tsc
