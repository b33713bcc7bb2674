// The commands behind the window's buttons: Calculate, CLEAR, Save and Open. The calculation runs
// on a worker thread; its points, peaks and overflow reports reach the window in their order.
#include <QAction>
#include <QCoreApplication>

#include "calc/EntryFields.h"
#include "calc/Errors.h"
#include "calc/ResultText.h"
#include "ui/Application.h"
#include "ui/BackgroundJob.h"
#include "ui/CalculationFeed.h"
#include "ui/ErrorDisplay.h"
#include "resultfile/ResultFile.h"
#include "ui/Unit1.h"

namespace tsc {

void TForm1::FormCreate() { Series1->AddXY(0, 0); }

void TForm1::Button1Click() { Guard([this] { Calculate(); }); }
void TForm1::Button2Click() { Guard([this] { ClearResults(); }); }
void TForm1::Button3Click() { Guard([this] { SaveResults(); }); }
void TForm1::Button4Click() { Guard([this] { OpenResults(); }); }

bool TForm1::Guard(const std::function<void()>& command) {
  return RunGuarded(UserDialogs(), this, command);
}

TTscParameters TForm1::ReadEntries() const {
  const TEdit* const edits[] = {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7, Edit8};
  static_assert(std::size(edits) == kEntryFields.size());
  TEntryTexts texts;
  for (std::size_t i = 0; i < texts.size(); ++i) texts[i] = edits[i]->text().toStdString();
  return ParseEntries(texts, numberFormat_);
}

namespace {

// One event of a calculation, as the worker hands it to the window.
struct TCalculationEvent {
  enum class Kind : unsigned char { Start, Point, Peak, MathError };
  Kind kind;
  TCurvePoint point{};         // Point, Peak
  std::size_t gridPoints = 0;  // Start
  std::string text;            // MathError
};

}  // namespace

void TForm1::Calculate() {
  using Kind = TCalculationEvent::Kind;
  const TTscParameters p = ReadEntries();
  TCalculationFeed feed(*Memo1, *Series1, *Edit9, numberFormat_);

  // The worker computes with a calculator of its own that starts from the window's running
  // maximum. The window follows that maximum point by point as it takes the points, so that it
  // holds what the points taken put there, also after a cancel.
  const auto job = [p, imax = Calculator.Imax, format = numberFormat_](TJobChannel<TCalculationEvent>& channel) {
    TTscCalculator calculator;
    calculator.Imax = imax;
    calculator.MessageFormat = format;
    calculator.OnStart = [&](std::size_t n) { channel.Post({Kind::Start, {}, n, {}}); };
    calculator.OnPoint = [&](const TCurvePoint& point) { channel.Post({Kind::Point, point, 0, {}}); };
    calculator.OnPeak = [&](const TCurvePoint& peak) { channel.Post({Kind::Peak, peak, 0, {}}); };
    calculator.OnMathError = [&](const std::string& text) { channel.Post({Kind::MathError, {}, 0, text}); };
    calculator.Calculate(p);
  };
  const auto handle = [&](TCalculationEvent& event) {
    switch (event.kind) {
      case Kind::Start:
        // The calculator checks the grid first: an interval that cannot step it is refused before
        // anything is emptied.
        SetLastCalculation(p);
        Memo1->Clear();
        feed.SetProgress(UserDialogs().StartProgress(this, QStringLiteral("計算しています…"),
                                                     static_cast<qint64>(event.gridPoints),
                                                     TProgressCancel::Allowed));
        break;
      case Kind::Point:
        feed.AddPoint(event.point);  // a cancel raises here, before the point is taken
        ++lastCalculation_->points;
        if (!lastCalculation_->top || event.point.I > lastCalculation_->top->I) lastCalculation_->top = event.point;
        if (event.point.I > Calculator.Imax) Calculator.Imax = event.point.I;
        break;
      case Kind::Peak:
        feed.SetPeak(event.point);
        break;
      case Kind::MathError:
        feed.Flush();  // the box shows over everything delivered before it
        UserDialogs().ShowStopBox(nullptr, QString::fromStdString(event.text),
                                  ProgramFileName(QCoreApplication::applicationFilePath()));
        break;
    }
  };
  try {
    RunInBackground<TCalculationEvent>(job, handle);
  } catch (...) {
    feed.Flush();
    ScaleCurveOntoMeasured();
    throw;
  }
  feed.Flush();
  ScaleCurveOntoMeasured();
}

void TForm1::ClearResults() {
  Memo1->Clear();
  Series1->Clear();
  ClearMeasuredCurve();
  Edit9->clear();
  // The peak box shows the largest value of the curve on display, which starts over here.
  Calculator.Imax = 0;
  SetLastCalculation(std::nullopt);
}

void TForm1::SetLastCalculation(std::optional<TTscParameters> parameters) {
  if (parameters) lastCalculation_ = TLastCalculation{*parameters, 0, std::nullopt};
  else lastCalculation_.reset();
  CopyReport1->setEnabled(lastCalculation_.has_value());
}

void TForm1::SaveResults() {
  SaveDialog1.FileName = QStringLiteral("data.txt");
  if (!UserDialogs().Execute(SaveDialog1, this)) return;
  // The list's text goes to the file piece by piece: a long list is never made as one text.
  WriteResultFile(SaveDialog1.FileName.toStdString(),
                  [this](const TTextSink& write) { Memo1->WriteText(write); });
}

void TForm1::OpenResults() {
  if (!UserDialogs().Execute(OpenDialog1, this)) return;
  bool endedAtNul = false;
  std::string text = ReadResultFile(OpenDialog1.FileName.toStdString(), kMemoCapacity, &endedAtNul);
  if (!Memo1->HasText(text)) Memo1->SetText(std::move(text));
  if (endedAtNul) {
    // The list holds no NUL: what follows one is not in it, and a Save would not write it.
    UserDialogs().ShowStopBox(this,
                              QStringLiteral("このファイルには NUL 文字 (値 0 のバイト) があり、一覧にはその手前までを"
                                             "読み込みました。ファイル保存すると、NUL 文字から後ろは保存されません。"),
                              ProgramFileName(QCoreApplication::applicationFilePath()));
  }
}

}  // namespace tsc
