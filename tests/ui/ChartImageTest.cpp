// Pictures and data of the chart: its menu and shortcuts in the window, with real files in a
// temporary folder; tsccurve's --image, CSV and peak report compared with what the window gives.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QXmlStreamReader>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/ui/FakeDialogs.h"
#include "tests/ui/FileBytes.h"
#include "tests/ui/FileSizeLimit.h"
#include "tests/ui/RunTsccurve.h"
#include "calc/CurveWriters.h"
#include "ui/chart/ChartImage.h"
#include "ui/Unit1.h"

namespace tsc {
namespace {

using namespace Qt::Literals::StringLiterals;

const QString kChartTitle = u"温度Ｔの変化に対する熱刺激放出電流Ｉtscの変化"_s;

// Where two pictures differ: "" when they are the same size and every pixel is equal.
std::string Differs(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) {
    return "sizes " + std::to_string(a.width()) + "x" + std::to_string(a.height()) + " and " +
           std::to_string(b.width()) + "x" + std::to_string(b.height());
  }
  const QImage x = a.convertToFormat(QImage::Format_RGB32);
  const QImage y = b.convertToFormat(QImage::Format_RGB32);
  int count = 0;
  QPoint first;
  for (int row = 0; row < x.height(); ++row) {
    for (int column = 0; column < x.width(); ++column) {
      if (x.pixel(column, row) != y.pixel(column, row) && count++ == 0) first = QPoint(column, row);
    }
  }
  if (count == 0) return "";
  return std::to_string(count) + " pixels, the first at " + std::to_string(first.x()) + "," +
         std::to_string(first.y());
}

// The texts of an SVG file's <text> elements in document order, joined; none when the file is not
// well-formed XML with an <svg> root. viewBox receives the root's viewBox.
std::optional<QString> SvgTexts(const QString& path, QString* viewBox = nullptr) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QXmlStreamReader xml(&file);
  QString texts;
  bool root = true;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    if (root) {
      if (xml.name() != u"svg"_s) return std::nullopt;
      if (viewBox) *viewBox = xml.attributes().value(u"viewBox"_s).toString();
      root = false;
    } else if (xml.name() == u"text"_s) {
      texts += xml.readElementText();
    }
  }
  if (xml.hasError() || root) return std::nullopt;
  return texts;
}

class ChartPictures : public FormWithFakeDialogs {
 protected:
  void SetUp() override { ASSERT_TRUE(folder.isValid()); }
  QString Path(const char* name) const { return folder.filePath(QString::fromUtf8(name)); }
  QString Path(const QString& name) const { return folder.filePath(name); }

  // The window's chart after CLEAR and 計算 with Et 0.5: the curve alone.
  void CalculateEt05() {
    form.Edit1->setText("0.5");
    form.Button2->click();
    form.Button1->click();
  }
  QImage WindowChart() const { return form.Chart1->grab().toImage(); }

  QMenu* Menu() const { return form.Chart1->ContextMenu(); }
  QRectF Plot() const { return form.Chart1->Geometry().plot; }
  void Mouse(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, QPointF at) {
    QMouseEvent event(type, at, form.Chart1->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(form.Chart1, &event);
  }
  // A right click on the chart at `from`, released at `to` after moving there in two steps.
  void RightClick(QPointF from, QPointF to) {
    Mouse(QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, from);
    if (to != from) {
      Mouse(QEvent::MouseMove, Qt::NoButton, Qt::RightButton, (from + to) / 2);
      Mouse(QEvent::MouseMove, Qt::NoButton, Qt::RightButton, to);
    }
    Mouse(QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, to);
  }
  // Opens the chart's menu and clicks one of its items.
  void ChooseFromMenu(QAction* item) {
    Menu()->hide();
    RightClick(Plot().center(), Plot().center());
    ASSERT_TRUE(Menu()->isVisible());
    QTest::mouseClick(Menu(), Qt::LeftButton, {}, Menu()->actionGeometry(item).center());
    EXPECT_FALSE(Menu()->isVisible());
  }
  std::string LastBox() const {
    return dialogs->boxes.empty() ? "" : dialogs->boxes.back().text.toStdString();
  }

  QTemporaryDir folder;
};

// ---------------------------------------------------------------------------------------------
// tsccurve --image

TEST_F(ChartPictures, TsccurvePngHasThePixelsOfTheWindowsChartAfterTheSameCalculate) {
  CalculateEt05();
  for (const QSize size : {QSize(400, 193), QSize(640, 300), QSize(120, 90)}) {
    const QString sizeText = QString::number(size.width()) + u'x' + QString::number(size.height());
    SCOPED_TRACE(sizeText.toStdString());
    const QString png = folder.filePath(u"et05-"_s + sizeText + u".png"_s);
    QStringList arguments = {u"--Et"_s, u"0.5"_s, u"--image"_s, png, u"-o"_s, u"-"_s};
    if (size != QSize(400, 193)) arguments << u"--size"_s << sizeText;  // 400x193 is the default
    const TRun run = RunTsccurve(arguments);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The result lines, asked for with the picture, are written as without it.
    EXPECT_EQ(run.out, Golden("et05_curve.txt"));

    form.Chart1->resize(size);
    EXPECT_EQ(Differs(QImage(png), WindowChart()), "");
  }
}

TEST_F(ChartPictures, TsccurveSvgIsWellFormedWithTheTitleAndLabelsAsText) {
  const TRun run = RunTsccurve({u"--Et"_s, u"0.5"_s, u"--size"_s, u"500x250"_s, u"--image"_s, Path("et05.svg")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  QString viewBox;
  const std::optional<QString> texts = SvgTexts(Path("et05.svg"), &viewBox);
  ASSERT_TRUE(texts.has_value());
  EXPECT_EQ(viewBox, u"0 0 500 250"_s);
  // The pieces of one line of text follow each other.
  for (const QString& text : {kChartTitle, u"電流I"_s, u"200"_s, u"300"_s, u"400"_s}) {
    EXPECT_TRUE(texts->contains(text)) << text.toStdString() << " not in " << texts->toStdString();
  }
}

// A copy of tsccurve alone in bin/ of a temporary tree draws its picture: it needs nothing beside it.
TEST_F(ChartPictures, TsccurveAloneDrawsItsPicture) {
  QTemporaryDir tree(folder.filePath(u"tree-XXXXXX"_s));
  ASSERT_TRUE(tree.isValid());
  const QDir bin(tree.filePath(u"bin"_s));
  ASSERT_TRUE(QDir().mkpath(bin.path()));
  ASSERT_TRUE(QFile::copy(QStringLiteral(TSC_TSCCURVE), bin.filePath(u"tsccurve"_s)));
  const QString png = tree.filePath(u"et05.png"_s);
  const TRun run = RunTsccurve({u"--Et"_s, u"0.5"_s, u"--image"_s, png}, bin.filePath(u"tsccurve"_s));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(QImage(png).size(), QSize(400, 193)) << run.err;
}

TEST_F(ChartPictures, TsccurveRefusesUnusablePictureOptions) {
  QDir(folder.path()).mkdir(u"folder.png"_s);
  const struct {
    const char* name;
    QStringList arguments;
    int exitCode;
    const char* message;
  } cases[] = {
      {"no image format", {u"--image"_s, Path("a.jpg")}, 2, "--image needs a .png or .svg"},
      {"no file name", {u"--image"_s}, 2, "--image needs a value"},
      {"size without height", {u"--size"_s, u"640"_s}, 2, "--size needs WxH"},
      {"size too large", {u"--size"_s, u"4001x10"_s}, 2, "--size needs WxH"},
      {"missing folder", {u"--image"_s, Path("no/such/a.png")}, 1,
       "を作成できません: No such file or directory"},
      {"missing folder, lines asked for", {u"--image"_s, Path("no/such/a.png"), u"-o"_s, u"-"_s}, 1,
       "を作成できません: No such file or directory"},
      {"a folder", {u"--image"_s, Path("folder.png")}, 1, "を作成できません"},
      {"an entry that is not a number", {u"--Et"_s, u"x"_s, u"--image"_s, Path("b.png")}, 1,
       "は浮動小数点数ではありません"},
  };
  for (const auto& c : cases) {
    const TRun run = RunTsccurve(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
    // The lines go out in full, when asked for, although the picture cannot be written; with only
    // the picture asked for there are none.
    EXPECT_EQ(run.out, c.arguments.contains(u"-o"_s) ? Golden("default_curve.txt") : "") << c.name;
  }
  EXPECT_FALSE(QFile::exists(Path("b.png")));
}

TEST(ImageOptions, SizeAndFormatTexts) {
  const struct {
    const char* text;
    std::optional<TImageSize> size;
  } sizes[] = {
      {"640x480", TImageSize{640, 480}}, {"1x1", TImageSize{1, 1}},
      {"4000x4000", TImageSize{4000, 4000}}, {"0640x0480", TImageSize{640, 480}},
      {"0x10", std::nullopt},  {"10x0", std::nullopt},      {"4001x1", std::nullopt},
      {"640", std::nullopt},   {"640x", std::nullopt},      {"x480", std::nullopt},
      {" 640x480", std::nullopt}, {"640x480 ", std::nullopt}, {"+640x480", std::nullopt},
      {"-1x5", std::nullopt},  {"640X480", std::nullopt},   {"640x480x2", std::nullopt},
      {"99999999999999999999x1", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& c : sizes) {
    const std::optional<TImageSize> got = ParseImageSize(c.text);
    ASSERT_EQ(got.has_value(), c.size.has_value()) << c.text;
    if (got) {
      EXPECT_TRUE(got->width == c.size->width && got->height == c.size->height) << c.text;
    }
  }

  const struct {
    const char* name;
    std::optional<TImageFormat> format;
  } names[] = {
      {"a.png", TImageFormat::Png}, {"/x/B.SVG", TImageFormat::Svg}, {"c.Png", TImageFormat::Png},
      {"a.jpg", std::nullopt},      {".png", std::nullopt},          {"png", std::nullopt},
      {"a.png.txt", std::nullopt},  {"a.svgz", std::nullopt},        {"", std::nullopt},
  };
  for (const auto& c : names) EXPECT_EQ(ImageFormatOfName(c.name), c.format) << c.name;
}

// ---------------------------------------------------------------------------------------------
// The chart's menu

TEST_F(ChartPictures, AStillRightClickOpensTheMenuAndARightDragScrollsWithoutIt) {
  const QPointF centre = Plot().center();
  const QPointF title = form.Chart1->Geometry().title.center();
  const struct {
    const char* name;
    QPointF from;
    QPointF to;
    bool menu;
    bool scrolled;
  } cases[] = {
      {"still, in the plot", centre, centre, true, false},
      {"still, on the title", title, title, true, false},
      {"a drag of 3 pixels in the plot scrolls", centre, centre + QPointF(3, 2), false, true},
      {"a right drag in the plot scrolls", centre, centre + QPointF(40, 30), false, true},
      {"40 pixels both ways from the title", title, title + QPointF(40, 40), false, false},
      {"16 pixels one way from the title", title, title + QPointF(40, 16), true, false},
  };
  for (const auto& c : cases) {
    form.Chart1->UndoZoom();
    Menu()->hide();
    RightClick(c.from, c.to);
    EXPECT_EQ(Menu()->isVisible(), c.menu) << c.name;
    EXPECT_EQ(!form.Chart1->AutomaticScale(), c.scrolled) << c.name;
  }
  Menu()->hide();

  QStringList items;
  for (const QAction* action : Menu()->actions()) items << action->text();
  EXPECT_EQ(items, (QStringList{u"画像を保存…"_s, u"画像をコピー"_s, u"データを CSV で保存…"_s, u"ピーク解析をコピー"_s, u""_s,
                                u"測定曲線を開く…"_s, u"測定曲線を消す"_s, u"曲線の当てはめ…"_s, u"曲線の解析…"_s}));
}

TEST_F(ChartPictures, SaveImageWritesThePictureInTheFormatOfTheNameOrTheFilter) {
  CalculateEt05();
  const QImage shown = WindowChart();
  const struct {
    const char* name;
    std::optional<int> filter;  // 0: PNG, 1: SVG
    TImageFormat format;
  } cases[] = {
      {"a.png", std::nullopt, TImageFormat::Png},
      {"b.svg", std::nullopt, TImageFormat::Svg},
      {"C.SVG", 0, TImageFormat::Svg},
      {"d.image", 1, TImageFormat::Svg},
      {"e", 0, TImageFormat::Png},
  };
  for (const auto& c : cases) {
    dialogs->answers.push_back(Path(c.name));
    dialogs->chosenFilter = c.filter;
    ChooseFromMenu(form.SaveImage1);
    ASSERT_FALSE(dialogs->shown.empty());
    EXPECT_EQ(dialogs->shown.back().FileName, u"chart.png"_s) << c.name;
    if (c.format == TImageFormat::Png) {
      EXPECT_EQ(Differs(QImage(Path(c.name), "png"), shown), "") << c.name;
    } else {
      const std::optional<QString> texts = SvgTexts(Path(c.name));
      ASSERT_TRUE(texts.has_value()) << c.name;
      EXPECT_TRUE(texts->contains(kChartTitle)) << c.name;
    }
  }
  EXPECT_TRUE(dialogs->boxes.empty());

  // Cancelled: nothing is written.
  ChooseFromMenu(form.SaveImage1);
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), qsizetype(std::size(cases)));
}

TEST_F(ChartPictures, CopyImagePutsThePictureOnTheClipboard) {
  CalculateEt05();
  QApplication::clipboard()->setText(u"earlier"_s);
  ChooseFromMenu(form.CopyImage1);
  EXPECT_EQ(Differs(QApplication::clipboard()->image(), WindowChart()), "");
}

// The picture and the CSV are written like the result file: a failure shows the error box and
// keeps an earlier file, with no temporary file left beside it.
TEST_F(ChartPictures, AFailingSaveShowsTheErrorAndKeepsTheEarlierFile) {
  CalculateEt05();
  const struct {
    QAction* item;
    QString suffix;
    const char* earlier;
  } saves[] = {{form.SaveImage1, u"png"_s, "earlier picture"}, {form.SaveCsv1, u"csv"_s, "earlier data"}};
  for (const auto& save : saves) {
    SCOPED_TRACE(save.suffix.toStdString());
    const QString folderName = u"folder."_s + save.suffix;
    const QString old = Path(u"old."_s + save.suffix);
    const QString missing = Path(u"no/such/a."_s + save.suffix);
    QDir(folder.path()).mkdir(folderName);
    WriteBytes(old, save.earlier);
    const struct {
      const char* name;
      QString path;
      std::string box;
      bool sizeLimit;
    } cases[] = {
        {"missing folder", missing, "ファイル " + missing.toStdString() + " を作成できません.", false},
        {"a folder", Path(folderName), "ファイル " + Path(folderName).toStdString() + " を作成できません.", false},
        {"write fails part way", old, "ストリームへの書き込みエラー.", true},
    };
    const std::size_t boxesBefore = dialogs->boxes.size();
    for (const auto& c : cases) {
      dialogs->answers.push_back(c.path);
      if (c.sizeLimit) {
        FileSizeLimit limit(1024);  // the picture and the points each take several kilobytes
        ChooseFromMenu(save.item);
      } else {
        ChooseFromMenu(save.item);
      }
      EXPECT_EQ(LastBox(), c.box) << c.name;
    }
    EXPECT_EQ(dialogs->boxes.size(), boxesBefore + std::size(cases));
    EXPECT_EQ(ReadBytes(old), save.earlier);
    EXPECT_TRUE(QFileInfo(Path(folderName)).isDir());
  }
  // Only the two earlier files: no temporary file is left, hidden or not.
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// The real save dialog: both filters, PNG first; a typed name takes the chosen filter's suffix, and
// the chosen filter comes back.
TEST(ChartPictureDialog, TheRealDialogOffersPngAndSvgAndReportsTheChosenFilter) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  TForm1 form;
  TFileDialog settings = form.SaveDialog2;
  settings.FileName = folder.filePath(u"chart.png"_s);
  bool seen = false;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    seen = true;
    EXPECT_EQ(dialog->nameFilters(), (QStringList{u"PNG 画像 (*.png)"_s, u"SVG 画像 (*.svg)"_s}));
    EXPECT_EQ(dialog->defaultSuffix(), u"png"_s);
    dialog->selectNameFilter(u"SVG 画像 (*.svg)"_s);
    emit dialog->filterSelected(u"SVG 画像 (*.svg)"_s);
    EXPECT_EQ(dialog->defaultSuffix(), u"svg"_s);
    dialog->selectFile(u"picture"_s);
    static_cast<QDialog*>(dialog)->accept();  // as OK does
  });
  ASSERT_TRUE(form.UserDialogs().Execute(settings, &form));
  EXPECT_TRUE(seen);
  EXPECT_EQ(settings.FilterIndex, 1);
  EXPECT_EQ(settings.FileName, folder.filePath(u"picture.svg"_s));
}

// ---------------------------------------------------------------------------------------------
// The chart's data: its points as CSV and the last calculation's peak report

// The rows of a CSV of points after its header "T (K),I", each number read back as a double; ""
// as `problem` when every line is "x,y" with two whole numbers.
struct TCsvRows {
  std::vector<double> xs, ys;
  std::string problem;
};
TCsvRows ReadCsvRows(const std::string& text) {
  TCsvRows rows;
  std::istringstream lines(text);
  std::string line;
  if (!std::getline(lines, line) || line != "T (K),I") rows.problem = "header " + line;
  while (rows.problem.empty() && std::getline(lines, line)) {
    const char* start = line.c_str();
    char* end = nullptr;
    const double x = std::strtod(start, &end);
    if (end == start || *end != ',') {
      rows.problem = "row " + line;
      break;
    }
    start = end + 1;
    const double y = std::strtod(start, &end);
    if (end == start || *end != '\0') rows.problem = "row " + line;
    rows.xs.push_back(x);
    rows.ys.push_back(y);
  }
  return rows;
}

// The lines of a text that do not start with "# ".
std::string WithoutComments(const std::string& text) {
  std::istringstream lines(text);
  std::string kept, line;
  while (std::getline(lines, line)) {
    if (line.rfind("# ", 0) != 0) kept += line + "\n";
  }
  return kept;
}

// One entry typed into the window and given to tsccurve.
struct TEntry {
  TEdit* TForm1::*edit;
  QString option;
  QString text;
};

TEST_F(ChartPictures, SaveCsvWritesTheSeriesPointsInXOrderAsTheyAre) {
  const TEntry Et05{&TForm1::Edit1, u"--Et"_s, u"0.5"_s};
  const TEntry Et08{&TForm1::Edit1, u"--Et"_s, u"0.8"_s};
  const TEntry fineGrid{&TForm1::Edit8, u"--Interval"_s, u"0.002"_s};
  const TEntry clear{nullptr, {}, {}};
  const struct {
    const char* name;
    std::vector<TEntry> steps;  // each typed, then 計算; `clear` presses CLEAR
  } cases[] = {
      {"the first point alone", {}},
      {"nothing after CLEAR", {clear}},
      {"the first point and a curve", {Et05}},
      {"two curves over the same temperatures", {Et05, Et08}},
      {"a curve longer than one block of conversion", {clear, fineGrid}},
  };
  for (const auto& c : cases) {
    TForm1 window;
    window.SetUserDialogs(std::make_unique<FakeDialogs>());
    auto& fake = static_cast<FakeDialogs&>(window.UserDialogs());
    for (const TEntry& step : c.steps) {
      if (step.edit == nullptr) {
        window.Button2->click();
        continue;
      }
      (window.*step.edit)->setText(step.text);
      window.Button1->click();
    }
    const QString path = folder.filePath(QString::fromUtf8(c.name) + u".csv"_s);
    fake.answers.push_back(path);
    window.SaveCsv1->trigger();
    ASSERT_EQ(fake.shown.size(), 1u) << c.name;
    EXPECT_EQ(fake.shown[0].FileName, u"chart.csv"_s) << c.name;
    EXPECT_EQ(fake.shown[0].Filter, u"CSV ファイル (*.csv)"_s) << c.name;
    EXPECT_TRUE(fake.boxes.empty()) << c.name;

    const TCsvRows rows = ReadCsvRows(ReadBytes(path));
    EXPECT_EQ(rows.problem, "") << c.name;
    // Compared as bits: every double, 0 and the tiniest I included, reads back as itself.
    EXPECT_EQ(rows.xs, window.Series1->XValues()) << c.name;
    EXPECT_EQ(rows.ys, window.Series1->YValues()) << c.name;
    EXPECT_TRUE(std::is_sorted(rows.xs.begin(), rows.xs.end())) << c.name;
  }
  EXPECT_EQ(ReadBytes(Path("the first point alone.csv")), "T (K),I\n0,0\n");
  EXPECT_EQ(ReadBytes(Path("nothing after CLEAR.csv")), "T (K),I\n");
}

TEST_F(ChartPictures, SaveCsvAfterClearAndCalculateGivesTsccurvesCsvWithoutTheInputLines) {
  CalculateEt05();
  dialogs->answers.push_back(Path("et05.csv"));
  ChooseFromMenu(form.SaveCsv1);
  const TRun run = RunTsccurve({u"--Et"_s, u"0.5"_s, u"-f"_s, u"csv"_s});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("# Et = 0.5"), std::string::npos);
  EXPECT_EQ(ReadBytes(Path("et05.csv")), WithoutComments(run.out));
}

// Both take long for a long curve and may be cancelled; the cancel changes nothing.
TEST_F(ChartPictures, ACancelledCsvSaveOrReportCopyChangesNothing) {
  form.Edit8->setText(u"0.002"_s);  // some 100000 points: two blocks of the CSV, many progress reports
  form.Button2->click();
  form.Button1->click();
  WriteBytes(Path("old.csv"), "earlier data");
  QApplication::clipboard()->setText(u"earlier"_s);
  dialogs->cancelAtReport = 2;

  dialogs->answers.push_back(Path("old.csv"));
  ChooseFromMenu(form.SaveCsv1);
  ChooseFromMenu(form.CopyReport1);

  ASSERT_EQ(dialogs->progresses.size(), 3u);  // the calculation's, then the two commands'
  for (std::size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(dialogs->progresses[i].total, qint64(form.Series1->Count())) << i;
    EXPECT_EQ(dialogs->progresses[i].reports.size(), 2u) << i;
  }
  EXPECT_TRUE(dialogs->boxes.empty());
  EXPECT_EQ(ReadBytes(Path("old.csv")), "earlier data");
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 1);  // no temporary file left
  EXPECT_EQ(QApplication::clipboard()->text(), u"earlier"_s);
}

TEST_F(ChartPictures, CopyReportCopiesTsccurvesReportOfTheLastCalculation) {
  const struct {
    const char* name;
    std::vector<TEntry> entries;  // typed, then CLEAR and 計算
    std::size_t cancelAtReport;
    bool refusedAfter;  // then a 計算 that the grid check refuses
  } cases[] = {
      {"the initial entries", {}, 0, false},
      {"Et 0.5", {{&TForm1::Edit1, u"--Et"_s, u"0.5"_s}}, 0, false},
      {"a peak above the range", {{&TForm1::Edit1, u"--Et"_s, u"1.2"_s}}, 0, false},
      {"a refused calculation leaves the earlier one", {{&TForm1::Edit1, u"--Et"_s, u"0.5"_s}}, 0, true},
      // More points than the worker may hand over before the window takes them.
      {"a long curve", {{&TForm1::Edit8, u"--Interval"_s, u"0.001"_s}}, 0, false},
      // Cancelled at the second report, after 2048 of the 20001 points.
      {"a cancelled calculation", {{&TForm1::Edit8, u"--Interval"_s, u"0.01"_s}}, 2, false},
  };
  for (const auto& c : cases) {
    TForm1 window;
    window.SetUserDialogs(std::make_unique<FakeDialogs>());
    auto& fake = static_cast<FakeDialogs&>(window.UserDialogs());
    fake.cancelAtReport = c.cancelAtReport;
    QStringList arguments = {u"-f"_s, u"report"_s};
    for (const TEntry& entry : c.entries) {
      (window.*entry.edit)->setText(entry.text);
      arguments << entry.option << entry.text;
    }
    window.Button2->click();
    window.Button1->click();
    if (c.cancelAtReport != 0) {
      // The points delivered are the grid up to the last one shown.
      const std::vector<double>& shown = window.Series1->XValues();
      ASSERT_EQ(shown.size(), 2048u) << c.name;
      arguments << u"--Tend"_s << QString::fromStdString(ExactNumberText(shown.back()));
    }
    if (c.refusedAfter) {
      window.Edit8->setText(u"0"_s);
      window.Button1->click();
      EXPECT_EQ(fake.boxes.size(), 1u) << c.name;
    }
    ASSERT_TRUE(window.CopyReport1->isEnabled()) << c.name;
    QApplication::clipboard()->setText(u"earlier"_s);
    window.CopyReport1->trigger();

    const TRun run = RunTsccurve(arguments);
    ASSERT_EQ(run.exitCode, 0) << c.name << ": " << run.err;
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), run.out) << c.name;
  }
}

// A grid without points has a report in the window that says so; tsccurve refuses to write one.
TEST_F(ChartPictures, CopyReportOfAGridWithoutPointsSaysItHasNone) {
  form.Edit4->setText(u"500"_s);
  form.Button1->click();
  ASSERT_TRUE(form.CopyReport1->isEnabled());
  form.CopyReport1->trigger();
  EXPECT_TRUE(QApplication::clipboard()->text().contains(u"The curve has no points"_s));

  const TRun run = RunTsccurve({u"-f"_s, u"report"_s, u"--To"_s, u"500"_s});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("the curve has no points"), std::string::npos) << run.err;
}

TEST_F(ChartPictures, CopyReportIsDisabledUntilACalculationAndAfterClear) {
  EXPECT_FALSE(form.CopyReport1->isEnabled());
  // A refused first calculation is no calculation.
  form.Edit8->setText(u"0"_s);
  form.Button1->click();
  EXPECT_FALSE(form.CopyReport1->isEnabled());
  form.Edit8->setText(u"0.2"_s);
  form.Button1->click();
  EXPECT_TRUE(form.CopyReport1->isEnabled());
  form.Button2->click();
  EXPECT_FALSE(form.CopyReport1->isEnabled());

  QApplication::clipboard()->setText(u"earlier"_s);
  form.CopyReport1->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), u"earlier"_s);
}

// ---------------------------------------------------------------------------------------------
// Shortcuts

class ShownChartPictures : public ChartPictures {
 protected:
  void SetUp() override {
    ChartPictures::SetUp();
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  }
};

TEST_F(ShownChartPictures, CtrlShiftSSavesAndCtrlShiftCCopiesFromAnyControl) {
  CalculateEt05();
  const QImage shown = WindowChart();
  const std::vector<QWidget*> controls = {form.Edit1, form.Edit9, form.Button2, form.BitBtn1};
  int saved = 0;
  for (QWidget* control : controls) {
    control->setFocus(Qt::TabFocusReason);
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    const std::string name = focused->objectName().toStdString();
    const QString path = folder.filePath(QString::number(++saved) + u".png"_s);
    dialogs->answers.push_back(path);
    QTest::keyClick(focused, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Differs(QImage(path, "png"), shown), "") << name;

    QApplication::clipboard()->setText(u"earlier"_s);
    QTest::keyClick(focused, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Differs(QApplication::clipboard()->image(), shown), "") << name;
    EXPECT_TRUE(form.isVisible()) << name;
  }
  // The keys typed nothing into the entry.
  EXPECT_EQ(form.Edit1->text(), u"0.5"_s);
  EXPECT_TRUE(dialogs->boxes.empty());

  // From the result list too.
  form.Memo1->setFocus(Qt::TabFocusReason);
  QWidget* list = QApplication::focusWidget();
  QApplication::clipboard()->setText(u"earlier"_s);
  QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(Differs(QApplication::clipboard()->image(), shown), "");
}

TEST_F(ShownChartPictures, CtrlCStillCopiesTextInTheResultListAndTheEntries) {
  form.Button1->click();
  const std::string golden = Golden("default_curve.txt");
  const std::string firstLine = golden.substr(0, golden.find("\r\n"));

  form.Memo1->setFocus(Qt::TabFocusReason);
  QWidget* list = QApplication::focusWidget();
  QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
  const QMimeData* copied = QApplication::clipboard()->mimeData();
  ASSERT_NE(copied, nullptr);
  EXPECT_FALSE(copied->hasImage());
  EXPECT_EQ(copied->text().toStdString().substr(0, firstLine.size() + 1), firstLine + "\n");

  form.Edit2->setFocus(Qt::TabFocusReason);
  QTest::keyClick(form.Edit2, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(form.Edit2, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), u"1e8"_s);
}

}  // namespace
}  // namespace tsc
