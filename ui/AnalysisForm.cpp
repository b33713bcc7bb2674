#include "ui/AnalysisForm.h"

#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <utility>

#include "analysis/Bucci.h"
#include "analysis/CurveTools.h"
#include "analysis/HeatingRateSeries.h"
#include "analysis/InitialRise.h"
#include "analysis/MeasuredSeries.h"
#include "analysis/PartialHeating.h"
#include "analysis/ReleasedCharge.h"
#include "analysis/ThermalSampling.h"
#include "calc/Errors.h"
#include "calc/ResultText.h"
#include "resultfile/ResultFile.h"
#include "ui/Application.h"
#include "ui/MeasuredReading.h"
#include "ui/ReportFormat.h"
#include "ui/analysischart/AnalysisChart.h"
#include "ui/chart/TscChart.h"
#include "ui/fitchart/FitChart.h"

namespace tsc {
namespace {

const QString kMethodNames[] = {
    QStringLiteral("初期立ち上がり法"),         QStringLiteral("Bucci プロット"),
    QStringLiteral("昇温速度法 (複数の曲線)"),  QStringLiteral("放出電荷"),
    QStringLiteral("部分加熱 Tm–Tstop (複数の曲線)"), QStringLiteral("熱サンプリング・補償点 (複数の曲線)"),
};

// The methods' names in the analysis output (analysis/AnalysisOutput), in the list's order.
const char* const kMethodKeys[] = {"initial-rise", "bucci", "heating-rate", "charge", "partial-heating", "thermal-sampling"};

// The curves' colours on the left chart: the first as the main window draws a measured curve.
const QColor kCurveColors[] = {QColor(0, 0, 128), QColor(0, 130, 0), QColor(160, 0, 160), QColor(200, 110, 0),
                               QColor(0, 140, 150), QColor(90, 90, 90)};
const TSeriesStyle kUsedStyle{QColor(220, 0, 0), 1, true, Qt::SolidLine};

constexpr int kNameColumn = 0, kBetaColumn = 1, kStopColumn = 2;

std::vector<TCurvePoint> PointsOf(const TMeasuredCurve& curve) {
  std::vector<TCurvePoint> points;
  points.reserve(curve.T.size());
  for (std::size_t i = 0; i < curve.T.size() && i < curve.I.size(); ++i) points.push_back({curve.T[i], curve.I[i]});
  return points;
}

// What one analysis gives the window: its figures as lines of text, the plot, the points used.
struct TRun {
  QStringList lines;
  std::optional<TStraightLinePlot> plot;
  std::vector<TCurvePoint> used;
  TNotices notices;
  std::optional<double> E, EStandardError;
};

class TText {
 public:
  explicit TText(const TNumberFormat& numbers) : numbers_(numbers) {}
  QString operator()(double x) const {
    if (!std::isfinite(x)) return QStringLiteral("-");
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", x);
    std::string s = text;
    std::replace(s.begin(), s.end(), '.', numbers_.decimalSeparator);
    return QString::fromStdString(s);
  }
  QString operator()(const std::optional<double>& x) const { return x ? (*this)(*x) : QStringLiteral("-"); }
  // "name = value ± error unit"
  QString Figure(const QString& name, double value, std::optional<double> error, const QString& unit) const {
    QString t = name + QStringLiteral(" = ") + (*this)(value);
    if (error) t += QStringLiteral(" ± ") + (*this)(*error);
    if (!unit.isEmpty()) t += QLatin1Char(' ') + unit;
    return t;
  }

 private:
  TNumberFormat numbers_;
};

}  // namespace

TAnalysisForm::TAnalysisForm(const TMeasurement& measurement, std::function<TUserDialogs&()> dialogs,
                             const TNumberFormat& numbers, double beta, QWidget* parent)
    : QWidget(parent, Qt::Window), dialogs_(std::move(dialogs)), numbers_(numbers), defaultBeta_(beta) {
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(QStringLiteral("AnalysisForm"));
  setWindowTitle(QStringLiteral("曲線の解析 - ") + QFileInfo(QString::fromStdString(measurement.FileName)).fileName());
  BuildControls();
  ConnectHandlers();
  AddRow({QString::fromStdString(measurement.FileName), PointsOf(measurement.Curve), measurement.Curve.warnings}, beta);
  OpenCurveDialog.kind = TFileDialog::Kind::Open;
  OpenCurveDialog.Filter = kMeasuredFileFilter;
  SaveReportDialog.kind = TFileDialog::Kind::Save;
  SaveReportDialog.Filter = kReportFilter;
  SaveReportDialog.DefaultExt = QStringLiteral("txt");
  SaveReportDialog.OverwritePrompt = true;
  Guard([this] { Analyse(); });
}

TAnalysisForm::~TAnalysisForm() = default;

bool TAnalysisForm::Guard(const std::function<void()>& command) { return RunGuarded(Dialogs(), this, command); }

void TAnalysisForm::BuildControls() {
  MethodBox = new QComboBox(this);
  for (const QString& name : kMethodNames) MethodBox->addItem(name);
  MethodBox->setAccessibleName(QStringLiteral("解析の方法"));

  CurveTable = new QTableWidget(0, 3, this);
  CurveTable->setHorizontalHeaderLabels({QStringLiteral("ファイル"), QStringLiteral("昇温速度 β (K/min)"),
                                         QStringLiteral("Tstop (K)")});
  CurveTable->horizontalHeader()->setSectionResizeMode(kNameColumn, QHeaderView::Stretch);
  CurveTable->horizontalHeader()->setSectionResizeMode(kBetaColumn, QHeaderView::ResizeToContents);
  CurveTable->horizontalHeader()->setSectionResizeMode(kStopColumn, QHeaderView::ResizeToContents);
  CurveTable->verticalHeader()->setVisible(false);
  CurveTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  CurveTable->setMaximumHeight(110);
  AddCurveButton = new QPushButton(QStringLiteral("曲線を追加…"), this);
  RemoveCurveButton = new QPushButton(QStringLiteral("選んだ曲線を外す"), this);

  LowEdit = new QLineEdit(this);
  HighEdit = new QLineEdit(this);
  LowEdit->setAccessibleName(QStringLiteral("範囲の下端 T1 (K)"));
  HighEdit->setAccessibleName(QStringLiteral("範囲の上端 T2 (K)"));
  LowEdit->setPlaceholderText(QStringLiteral("既定"));
  HighEdit->setPlaceholderText(QStringLiteral("既定"));
  DefaultRangeButton = new QPushButton(QStringLiteral("既定の範囲"), this);
  AreaEdit = new QLineEdit(this);
  AreaEdit->setAccessibleName(QStringLiteral("電極面積 (m²)"));
  AreaEdit->setPlaceholderText(QStringLiteral("なし"));
  AnalyseButton = new QPushButton(QStringLiteral("解析"), this);
  AnalyseButton->setDefault(true);

  ResultBox = new QPlainTextEdit(this);
  ResultBox->setReadOnly(true);
  ResultBox->setAccessibleName(QStringLiteral("解析の結果"));
  ResultBox->setMinimumHeight(140);
  CopyButton = new QPushButton(QStringLiteral("結果をコピー"), this);
  SaveButton = new QPushButton(QStringLiteral("結果を保存…"), this);

  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("方法"), this));
  top->addWidget(MethodBox, 1);
  top->addWidget(new QLabel(QStringLiteral("範囲 T1"), this));
  top->addWidget(LowEdit);
  top->addWidget(new QLabel(QStringLiteral("T2"), this));
  top->addWidget(HighEdit);
  top->addWidget(new QLabel(QStringLiteral("K"), this));
  top->addWidget(DefaultRangeButton);
  top->addWidget(new QLabel(QStringLiteral("電極面積 (m²)"), this));
  top->addWidget(AreaEdit);
  top->addWidget(AnalyseButton);

  auto* curveButtons = new QVBoxLayout;
  curveButtons->addWidget(AddCurveButton);
  curveButtons->addWidget(RemoveCurveButton);
  curveButtons->addStretch();
  auto* curves = new QHBoxLayout;
  curves->addWidget(CurveTable, 1);
  curves->addLayout(curveButtons);

  auto* charts = new QHBoxLayout;
  curveBox_ = new QVBoxLayout;
  charts->addLayout(curveBox_, 2);
  plotBox_ = new QVBoxLayout;
  charts->addLayout(plotBox_, 3);
  ShowPlot({QStringLiteral("直線の図 (解析の後に表示)").toStdString(), "", "", {}});

  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(CopyButton);
  bottom->addWidget(SaveButton);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(curves);
  layout->addLayout(charts, 1);
  layout->addWidget(ResultBox);
  layout->addLayout(bottom);
  resize(1200, 780);
}

void TAnalysisForm::ConnectHandlers() {
  connect(AnalyseButton, &QPushButton::clicked, this, [this] { Guard([this] { Analyse(); }); });
  connect(AddCurveButton, &QPushButton::clicked, this, [this] { Guard([this] { AddCurve(); }); });
  connect(RemoveCurveButton, &QPushButton::clicked, this, [this] { Guard([this] { RemoveCurve(); }); });
  connect(DefaultRangeButton, &QPushButton::clicked, this, [this] {
    LowEdit->clear();
    HighEdit->clear();
    Guard([this] { Analyse(); });
  });
  connect(CopyButton, &QPushButton::clicked, this, [this] { Guard([this] { CopyReport(); }); });
  connect(SaveButton, &QPushButton::clicked, this, [this] { Guard([this] { SaveReport(); }); });
  connect(MethodBox, &QComboBox::currentIndexChanged, this, [this] { Guard([this] { Analyse(); }); });
  auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(close, &QShortcut::activated, this, &QWidget::close);
}

void TAnalysisForm::AddRow(TCurveRow row, double beta) {
  const int r = CurveTable->rowCount();
  CurveTable->insertRow(r);
  auto* name = new QTableWidgetItem(QFileInfo(row.name).fileName());
  name->setFlags(name->flags() & ~Qt::ItemIsEditable);
  name->setToolTip(row.name);
  CurveTable->setItem(r, kNameColumn, name);
  CurveTable->setItem(r, kBetaColumn, new QTableWidgetItem(TText(numbers_)(beta)));
  CurveTable->setItem(r, kStopColumn, new QTableWidgetItem(QString()));
  curves_.push_back(std::move(row));
  ShowCurves({});
}

void TAnalysisForm::AddCurve() {
  if (!Dialogs().Execute(OpenCurveDialog, this)) return;
  const QString fileName = OpenCurveDialog.FileName;
  const TMeasuredCurve curve = ReadMeasuredCurve(Dialogs(), this, fileName);
  AddRow({fileName, PointsOf(curve), curve.warnings}, defaultBeta_);
}

void TAnalysisForm::RemoveCurve() {
  const int r = CurveTable->currentRow();
  // The main window's curve stays: the window is its analysis.
  if (r <= 0 || r >= static_cast<int>(curves_.size())) return;
  CurveTable->removeRow(r);
  curves_.erase(curves_.begin() + r);
  ShowCurves({});
}

void TAnalysisForm::SetRange(double low, double high) {
  LowEdit->setText(TText(numbers_)(low));
  HighEdit->setText(TText(numbers_)(high));
  Analyse();
}

double TAnalysisForm::Number(const QString& text, const QString& what) const {
  double x = 0;
  try {
    x = ParseEntry(text.toStdString(), numbers_);
  } catch (const Error&) {
    throw Error((what + QStringLiteral(" が数ではありません: ") + text).toStdString());
  }
  if (!std::isfinite(x)) throw Error((what + QStringLiteral(" が数ではありません: ") + text).toStdString());
  return x;
}

std::optional<double> TAnalysisForm::OptionalNumber(const QString& text, const QString& what) const {
  if (text.trimmed().isEmpty()) return std::nullopt;
  return Number(text.trimmed(), what);
}

void TAnalysisForm::ShowCurves(const std::vector<TCurvePoint>& used) {
  auto* chart = new TChart(this);
  chart->setObjectName(QStringLiteral("CurveChart"));
  chart->SetNumberFormat(numbers_);
  chart->SetTitle(QStringLiteral("測定曲線 (ドラッグで範囲を選ぶ)"));
  chart->SetBottomAxisTitle(QStringLiteral("温度 T (K)"));
  chart->SetFlat(true);
  chart->SetAxisMargin(0.02);
  chart->setMinimumSize(420, 320);
  chart->OnHandlerError = [this](std::exception_ptr error) { ShowEscapedError(Dialogs(), this, error); };
  chart->OnRangeDrag = [this](double low, double high) { Guard([&] { SetRange(low, high); }); };
  // Currents of a few picoamperes are drawn in units of a power of ten, as the fit window draws them.
  std::vector<double> currents;
  for (const TCurveRow& row : curves_)
    for (const TCurvePoint& p : row.points) currents.push_back(p.I);
  const double scale = FitCurrentScale(currents);
  chart->SetLeftAxisTitle(CurrentAxisTitle(currents));
  for (std::size_t i = 0; i < curves_.size(); ++i) {
    std::vector<TCurvePoint> sorted = curves_[i].points;
    std::stable_sort(sorted.begin(), sorted.end(), [](const TCurvePoint& a, const TCurvePoint& b) { return a.T < b.T; });
    std::vector<double> xs, ys;
    for (const TCurvePoint& p : sorted) xs.push_back(p.T), ys.push_back(p.I * scale);
    const TSeriesStyle style{kCurveColors[i % std::size(kCurveColors)], 1, false, Qt::SolidLine};
    chart->AddNamedSeries(QFileInfo(curves_[i].name).fileName(), style).AddSortedXY(xs.data(), ys.data(), xs.size());
  }
  if (!used.empty()) {
    std::vector<double> xs, ys;
    for (const TCurvePoint& p : used) xs.push_back(p.T), ys.push_back(p.I * scale);
    chart->AddNamedSeries(QStringLiteral("使った点"), kUsedStyle).AddSortedXY(xs.data(), ys.data(), xs.size());
  }
  if (CurveChart) {
    curveBox_->removeWidget(CurveChart);
    CurveChart->hide();
    CurveChart->deleteLater();
  }
  curveBox_->addWidget(chart);
  CurveChart = chart;
}

void TAnalysisForm::ShowPlot(const TStraightLinePlot& plot) {
  auto* chart = new TChart(this);
  chart->setObjectName(QStringLiteral("PlotChart"));
  chart->SetNumberFormat(numbers_);
  chart->setMinimumSize(420, 320);
  chart->OnHandlerError = [this](std::exception_ptr error) { ShowEscapedError(Dialogs(), this, error); };
  DrawStraightLinePlot(*chart, plot);
  if (PlotChart) {
    plotBox_->removeWidget(PlotChart);
    PlotChart->hide();
    PlotChart->deleteLater();
  }
  plotBox_->addWidget(chart);
  PlotChart = chart;
}

namespace {

// The window's choices for one analysis.
struct TChoices {
  std::optional<double> low, high, area;
};

std::vector<TCurvePoint> PointsBetween(std::span<const TCurvePoint> points, double low, double high) {
  std::vector<TCurvePoint> between;
  for (const TCurvePoint& p : points)
    if (p.T >= low && p.T <= high) between.push_back(p);
  return between;
}

TRun RunInitialRise(const TSeriesCurve& c, const TChoices& w, const TText& t) {
  TInitialRiseOptions o;
  o.windowLow = w.low, o.windowHigh = w.high;
  const TInitialRiseResult r = InitialRise(c.points, o);
  TRun run{{}, InitialRisePlot(r, false), r.used, r.notices, r.E, r.EStandardError};
  run.lines = {t.Figure(QStringLiteral("活性化エネルギー E"), r.E, r.EStandardError, QStringLiteral("eV")),
               t.Figure(QStringLiteral("ピーク温度 Tm"), r.peak.T, {}, QStringLiteral("K")),
               t.Figure(QStringLiteral("ピークの電流 Im"), r.peak.I, {}, QString()),
               QStringLiteral("範囲: Im の %1 % から %2 % まで, %3 点")
                   .arg(t(100 * r.bottomFraction), t(100 * r.topFraction))
                   .arg(r.used.size()),
               t.Figure(QStringLiteral("一次のピークでのこの範囲の E の偏り"), 100 * r.modelBias, {}, QStringLiteral("%"))};
  return run;
}

TRun RunBucci(const TSeriesCurve& c, const TChoices& w, const TText& t) {
  TBucciOptions o;
  o.beta = c.beta;
  o.windowLow = w.low, o.windowHigh = w.high;
  const TBucciResult r = BucciPlot(c.points, o);
  TRun run{{}, BucciLinePlot(r), PointsBetween(c.points, r.lowT, r.highT), r.notices, r.E, r.EStandardError};
  run.lines = {t.Figure(QStringLiteral("活性化エネルギー E"), r.E, r.EStandardError, QStringLiteral("eV")),
               t.Figure(QStringLiteral("ln τ0"), r.lnTau0, r.lnTau0StandardError, QStringLiteral("(τ0: s)")),
               t.Figure(QStringLiteral("頻度因子 s = 1/τ0"), r.s, {}, QStringLiteral("1/s")),
               QStringLiteral("範囲: %1 K から %2 K まで, 積分の終わり T* = %3 K").arg(t(r.lowT), t(r.highT), t(r.endT)),
               t.Figure(QStringLiteral("ln τ の残差の二乗平均平方根"), r.rmsResidual, {}, QString())};
  return run;
}

TRun RunHeatingRate(std::span<const TSeriesCurve> series, const TText& t) {
  const THeatingRateResult r = HeatingRateMethod(series);
  TRun run{{}, HeatingRatePlot(r), {}, r.notices, {}, {}};
  if (r.fit) {
    run.E = r.fit->E, run.EStandardError = r.fit->EStandardError;
    run.lines = {t.Figure(QStringLiteral("活性化エネルギー E"), r.fit->E, r.fit->EStandardError, QStringLiteral("eV")),
                 t.Figure(QStringLiteral("ln s"), r.fit->lnFrequency, r.fit->lnFrequencyStandardError, QStringLiteral("(s: 1/s)")),
                 t.Figure(QStringLiteral("頻度因子 s"), r.fit->frequency, {}, QStringLiteral("1/s"))};
  }
  run.lines.push_back(QStringLiteral("曲線: β (K/min), ピーク温度 Tm (K)"));
  for (const THeatingRateRow& row : r.rows)
    run.lines.push_back(QStringLiteral("  %1: β = %2, Tm = %3%4")
                            .arg(QString::fromStdString(row.label), t(row.beta * 60), t(row.Tm),
                                 row.leftOut.empty() ? QString() : QStringLiteral(" (外した)")));
  return run;
}

TRun RunCharge(const TSeriesCurve& c, const TChoices& w, const TText& t) {
  TChargeOptions o;
  o.beta = c.beta;
  o.area = w.area;
  const TChargeResult r = ReleasedCharge(c.points, o);
  TRun run{{}, TStraightLinePlot{"放出電荷: 直線の図はありません", "", "", {}}, {}, r.notices, {}, {}};
  run.lines = {t.Figure(QStringLiteral("放出電荷 Q"), r.whole.charge, r.whole.chargeStandardError, QStringLiteral("C"))};
  if (r.whole.polarization)
    run.lines.push_back(t.Figure(QStringLiteral("分極 P = Q/A"), *r.whole.polarization, r.whole.polarizationStandardError,
                                 QStringLiteral("C/m²")));
  if (r.whole.carriersPerArea)
    run.lines.push_back(t.Figure(QStringLiteral("面積あたりの捕獲キャリア N = Q/(qA)"), *r.whole.carriersPerArea,
                                 r.whole.carriersPerAreaStandardError, QStringLiteral("1/m²")));
  return run;
}

TRun RunPartialHeating(std::span<const TSeriesCurve> series, const TChoices& w, const TText& t) {
  TInitialRiseOptions o;
  o.windowLow = w.low, o.windowHigh = w.high;
  const TPartialHeatingResult r = PartialHeating(series, o);
  TRun run{{}, PartialHeatingPlot(r, false), {}, r.notices, {}, {}};
  run.lines.push_back(QStringLiteral("曲線: Tstop (K), Tm (K), 初期立ち上がりの E (eV)"));
  for (const TPartialHeatingRow& row : r.rows) {
    run.lines.push_back(QStringLiteral("  %1: Tstop = %2, Tm = %3, E = %4 ± %5")
                            .arg(QString::fromStdString(row.label), t(row.stopT), t(row.Tm), t(row.E), t(row.EStandardError)));
    // A row left out has its notice among the result's already.
    if (row.Tm)
      for (const TNotice& n : row.notices) run.notices.push_back({n.code, row.label + ": " + n.text});
  }
  for (const TPartialHeatingSegment& s : r.segments)
    run.lines.push_back(s.plateau ? QStringLiteral("ピーク (平坦部): Tstop %1–%2 K, Tm = %3 K, E = %4 eV")
                                        .arg(t(s.stopLow), t(s.stopHigh), t(s.TmMean), t(s.EMean))
                                  : QStringLiteral("分布 (傾いた部分): Tstop %1–%2 K, Tm %3–%4 K, E %5–%6 eV")
                                        .arg(t(s.stopLow), t(s.stopHigh), t(s.TmLow), t(s.TmHigh), t(s.ELow), t(s.EHigh)));
  return run;
}

TRun RunThermalSampling(std::span<const TSeriesCurve> series, const TChoices& w, const TText& t) {
  TBucciOptions o;
  o.windowLow = w.low, o.windowHigh = w.high;
  const TThermalSamplingResult r = ThermalSampling(series, o);
  TRun run{{}, ThermalSamplingPlot(r), {}, r.notices, {}, {}};
  if (r.compensation) {
    const TCompensationPoint& p = *r.compensation;
    run.lines = {t.Figure(QStringLiteral("補償温度 Tc"), p.Tc, p.TcStandardError, QStringLiteral("K")),
                 t.Figure(QStringLiteral("ln τc"), p.lnTauC, p.lnTauCStandardError, QStringLiteral("(τc: s)")),
                 QStringLiteral("交わりの χ² = %1 (自由度 %2)").arg(t(p.chiSquare)).arg(p.degreesOfFreedom)};
  }
  run.lines.push_back(QStringLiteral("Bucci の直線: E (eV), ln τ0, 範囲 (K)"));
  for (const TSampledLine& l : r.lines) {
    if (!l.bucci) {
      run.lines.push_back(QStringLiteral("  %1: 外した").arg(QString::fromStdString(l.label)));
      continue;
    }
    const TBucciResult& b = *l.bucci;
    run.lines.push_back(QStringLiteral("  %1: E = %2 ± %3, ln τ0 = %4 ± %5, %6–%7")
                            .arg(QString::fromStdString(l.label), t(b.E), t(b.EStandardError), t(b.lnTau0),
                                 t(b.lnTau0StandardError), t(b.lowT), t(b.highT)));
  }
  return run;
}

}  // namespace

void TAnalysisForm::Analyse() {
  const auto method = static_cast<TAnalysisMethod>(std::clamp(MethodBox->currentIndex(), 0, 5));
  TChoices w;
  w.low = OptionalNumber(LowEdit->text(), QStringLiteral("範囲の下端 T1"));
  w.high = OptionalNumber(HighEdit->text(), QStringLiteral("範囲の上端 T2"));
  if (w.low.has_value() != w.high.has_value() || (w.low && !(*w.low < *w.high)))
    throw Error("範囲は T1 < T2 の二つの温度で決めてください (既定の範囲には両方を空に)");
  w.area = OptionalNumber(AreaEdit->text(), QStringLiteral("電極面積"));
  if (w.area && !(*w.area > 0)) throw Error("電極面積は 0 より大きい数でなければなりません");

  std::vector<TSeriesCurve> series;
  for (std::size_t i = 0; i < curves_.size(); ++i) {
    TSeriesCurve c;
    c.label = QFileInfo(curves_[i].name).fileName().toStdString();
    const int row = static_cast<int>(i);
    const double beta = Number(CurveTable->item(row, kBetaColumn)->text().trimmed(), QStringLiteral("昇温速度 β"));
    if (!(beta > 0)) throw Error("昇温速度 β は 0 より大きい数でなければなりません");
    c.beta = RatePerSecond(beta, TRateUnit::KelvinPerMinute);
    c.stopT = OptionalNumber(CurveTable->item(row, kStopColumn)->text(), QStringLiteral("Tstop"));
    c.points = curves_[i].points;
    series.push_back(std::move(c));
  }
  const TText t(numbers_);
  TRun run;
  QString failure;
  try {
    switch (method) {
      case TAnalysisMethod::InitialRise: run = RunInitialRise(series[0], w, t); break;
      case TAnalysisMethod::Bucci: run = RunBucci(series[0], w, t); break;
      case TAnalysisMethod::HeatingRate: run = RunHeatingRate(series, t); break;
      case TAnalysisMethod::Charge: run = RunCharge(series[0], w, t); break;
      case TAnalysisMethod::PartialHeating: run = RunPartialHeating(series, w, t); break;
      case TAnalysisMethod::ThermalSampling: run = RunThermalSampling(series, w, t); break;
    }
  } catch (const EAnalysisError& e) {
    failure = QStringLiteral("解析できません: ") + QString::fromStdString(e.what());
  }

  const bool single = method == TAnalysisMethod::InitialRise || method == TAnalysisMethod::Bucci ||
                      method == TAnalysisMethod::Charge;
  QStringList text{QStringLiteral("解析: ") + kMethodNames[static_cast<int>(method)]};
  for (std::size_t i = 0; i < (single ? std::size_t{1} : series.size()); ++i) {
    QString line = QStringLiteral("曲線: ") + QString::fromStdString(series[i].label) + QStringLiteral(", β = ") +
                   t(series[i].beta * 60) + QStringLiteral(" K/min");
    if (series[i].stopT) line += QStringLiteral(", Tstop = ") + t(*series[i].stopT) + QStringLiteral(" K");
    text.push_back(line + QStringLiteral(", %1 点").arg(series[i].points.size()));
  }
  TNotices read;
  for (std::size_t i = 0; i < (single ? std::size_t{1} : series.size()); ++i)
    read.insert(read.end(), curves_[i].warnings.begin(), curves_[i].warnings.end());
  run.notices.insert(run.notices.begin(), read.begin(), read.end());
  if (w.low) text.push_back(QStringLiteral("選んだ範囲: %1 K から %2 K").arg(t(*w.low), t(*w.high)));
  if (!failure.isEmpty()) text.push_back(failure);
  text += run.lines;
  for (const TNotice& n : run.notices)
    text.push_back(QStringLiteral("注意 [") + QString::fromStdString(n.code) + QStringLiteral("]: ") + NoticeText(n));

  TAnalysisChoices choices;
  choices.windowLow = w.low, choices.windowHigh = w.high, choices.area = w.area;
  if (single) series.resize(1);
  asked_ = TAsked{kMethodKeys[static_cast<int>(method)], choices, std::move(series), std::move(read)};
  shown_ = {run.E, run.EStandardError, run.used.size(), {}};
  for (const TNotice& n : run.notices) shown_.noticeCodes.push_back(n.code);
  report_ = text.join(QLatin1Char('\n')) + QLatin1Char('\n');
  ResultBox->setPlainText(report_);
  ShowCurves(run.used);
  ShowPlot(run.plot.value_or(TStraightLinePlot{kMethodNames[static_cast<int>(method)].toStdString(), "", "", {}}));
}

void TAnalysisForm::CopyReport() {
  if (report_.isEmpty()) return;
  QGuiApplication::clipboard()->setText(report_);
}

void TAnalysisForm::SaveReport() {
  if (report_.isEmpty()) return;
  SaveReportDialog.FileName = QStringLiteral("analysis.txt");
  SaveReportDialog.FilterIndex = 0;
  if (!Dialogs().Execute(SaveReportDialog, this)) return;
  const std::string fileName = SaveReportDialog.FileName.toStdString();
  const TReportFormat format = ReportFormatOf(SaveReportDialog.FileName, SaveReportDialog.FilterIndex);
  if (format == TReportFormat::Text || !asked_) return WriteResultFile(fileName, report_.toStdString());
  // The JSON and CSV tsccurve --analyse writes for the same curves and options.
  TAnalysisOutput out;
  try {
    out = AnalysisOutput(asked_->method, asked_->choices, asked_->series);
  } catch (const EAnalysisError& e) {
    throw Error("解析できません: " + std::string(e.what()));
  }
  out.notices.insert(out.notices.begin(), asked_->read.begin(), asked_->read.end());
  WriteResultFile(fileName, format == TReportFormat::Json ? AnalysisJson(asked_->method, true, asked_->series, out)
                                                          : AnalysisCsv(asked_->method, out));
}

}  // namespace tsc
