// The fit's picture (ui/fitchart): flat, so that a point stands on the pixels of its axis labels'
// ticks, in the fit window and in tsccurve's --image alike; a legend that lists every entry or
// counts those left out; the residual panel lined up and zoomed with the fit chart, its axis
// labelled; both panels in the picture.
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QSpinBox>
#include <QTimer>
#include <QImage>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "fit/GlowFit.h"
#include "fit/MeasuredCurve.h"
#include "tests/fit/FitData.h"
#include "tests/ui/FileBytes.h"
#include "tests/ui/RunTsccurve.h"
#include "ui/UserDialogs.h"
#include "ui/chart/ChartImage.h"
#include "ui/chart/ImageFormat.h"
#include "ui/chart/TscChart.h"
#include "ui/fitchart/FitChart.h"

namespace tsc {
namespace {

using namespace Qt::Literals::StringLiterals;

const QRgb kTickGrey = qRgb(128, 128, 128);
const QRgb kMeasuredNavy = qRgb(0, 0, 128);
const QRgb kFitRed = qRgb(255, 0, 0);

// The fit chart over its residual panel, at a size, as the window and the picture make them.
struct TPanels {
  // A widget never shown takes its size when it is first drawn: drawn once here, its charts stand
  // where they will be drawn.
  explicit TPanels(QSize size) : panels(new TChart, new TChart) {
    panels.resize(size);
    ChartPicture(panels);
  }
  TChart& Fit() { return panels.Fit(); }
  TChart& Residual() { return panels.Residual(); }
  QImage FitImage() { return ChartPicture(panels).copy(Fit().geometry()); }
  TFitPanels panels;
};

// The pixel columns of the bottom axis's label ticks and the rows of the left axis's, read from the
// picture: a major tick reaches 4 pixels from its axis, a minor one 2.
std::vector<int> BottomTickColumns(const QImage& image, const TChart& chart) {
  const int row = static_cast<int>(chart.Geometry().front.bottom()) + 1 + 4;
  std::vector<int> columns;
  for (int x = 0; x < image.width(); ++x)
    if (image.pixel(x, row) == kTickGrey) columns.push_back(x);
  return columns;
}
// Bottom to top, as the labels' values rise.
std::vector<int> LeftTickRows(const QImage& image, const TChart& chart) {
  const int column = static_cast<int>(chart.Geometry().front.left()) - 1 - 4;
  std::vector<int> rows;
  for (int y = image.height() - 1; y >= 0; --y)
    if (image.pixel(column, y) == kTickGrey) rows.push_back(y);
  return rows;
}

// The texts of an SVG joined in order (it writes a text in runs of one font each).
std::string SvgTexts(const std::string& svg) {
  std::string texts;
  for (std::size_t end = svg.find("</text>"); end != std::string::npos; end = svg.find("</text>", end + 1))
    texts += svg.substr(svg.rfind('>', end) + 1, end - svg.rfind('>', end) - 1);
  return texts;
}

// Where the label of `value` stands: its tick's column (bottom) or row (left) in the picture.
std::optional<int> TickOf(const std::vector<TAxisLabel>& labels, const std::vector<int>& ticks, double value) {
  if (labels.size() != ticks.size()) return std::nullopt;
  for (std::size_t i = 0; i < labels.size(); ++i)
    if (labels[i].value == value) return ticks[i];
  return std::nullopt;
}

TEST(FitPicture, APointAt400KAnd1000StandsOnTheTicksOfThoseLabels) {
  TPanels p(QSize(800, 600));
  const std::vector<double> T = {300, 400, 500};
  const std::vector<double> I = {0, 1000, 500};
  AddMeasuredSeries(p.Fit(), T, I);
  const QImage image = p.FitImage();
  const std::vector<TAxisLabel> bottom = p.Fit().BottomLabels();
  const std::vector<TAxisLabel> left = p.Fit().LeftLabels();
  const std::optional<int> column = TickOf(bottom, BottomTickColumns(image, p.Fit()), 400);
  const std::optional<int> row = TickOf(left, LeftTickRows(image, p.Fit()), 1000);
  ASSERT_TRUE(column && row) << "the labels 400 and 1,000 with one tick each";
  EXPECT_EQ(std::find_if(left.begin(), left.end(), [](const TAxisLabel& l) { return l.value == 1000; })->text, "1,000");
  const QPointF at = p.Fit().ToPixel(400, 1000);
  EXPECT_EQ(std::floor(at.x()), *column);
  EXPECT_EQ(std::floor(at.y()), *row);
  // The point's marker, a ring, is centred on that pixel.
  int x0 = image.width(), x1 = -1, y0 = image.height(), y1 = -1;
  for (int y = *row - 6; y <= *row + 6; ++y)
    for (int x = *column - 6; x <= *column + 6; ++x)
      if (image.pixel(x, y) == kMeasuredNavy) x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  ASSERT_GE(x1, x0);
  EXPECT_NEAR((x0 + x1) / 2.0, *column, 0.5);
  EXPECT_NEAR((y0 + y1) / 2.0, *row, 0.5);
}

// tsccurve --fit --image of a peak Im 1000 at Tm 400 K: the fitted sum's top stands on the ticks
// of the labels 400 and 1,000 in the picture, under the residual panel's own labels.
TEST(FitPicture, TsccurvesPictureDrawsThePeakTopOnItsLabels) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString curve = folder.filePath(u"peak.csv"_s);
  const QString picture = folder.filePath(u"peak.png"_s);
  ASSERT_EQ(RunTsccurve({u"--simulate"_s, u"--peak"_s, u"1000,1.0,400"_s, u"--range"_s, u"300:500:0.5"_s, u"-o"_s, curve})
                .exitCode,
            0);
  ASSERT_EQ(RunTsccurve({u"--fit"_s, curve, u"--image"_s, picture}).exitCode, 0);
  const QImage image(picture);
  ASSERT_EQ(image.size(), QSize(800, 600));

  // The same panels drawn here tell where the fit chart stands in the picture.
  const TMeasuredCurve m = ReadMeasuredCurve(test::ReadText(curve.toStdString()));
  const TFitResult r = FitGlowCurve(m.T, m.I, TFitOptions{});
  ASSERT_EQ(r.status, TFitStatus::Fitted);
  TPanels p(QSize(800, 600));
  AddFitSeries(p.Fit(), r, m.T, m.I, TNumberFormat{});
  AddResidualSeries(p.Residual(), r, m.T, m.I);
  const QImage fitPart = image.copy(p.Fit().geometry());
  const std::optional<int> column = TickOf(p.Fit().BottomLabels(), BottomTickColumns(fitPart, p.Fit()), 400);
  const std::optional<int> row = TickOf(p.Fit().LeftLabels(), LeftTickRows(fitPart, p.Fit()), 1000);
  ASSERT_TRUE(column && row);
  // The sum's line, 2 pixels wide, tops out on the row of 1,000 and the column of 400 is among
  // those where it does.
  int top = fitPart.height();
  for (int y = 0; y < fitPart.height() && top == fitPart.height(); ++y)
    for (int x = 0; x < fitPart.width(); ++x)
      if (fitPart.pixel(x, y) == kFitRed && p.Fit().Geometry().plot.contains(x, y)) top = y;
  EXPECT_LE(std::abs(top - *row), 1);
  bool topAt400 = false;
  for (int y = top; y <= top + 1; ++y) topAt400 = topAt400 || fitPart.pixel(*column, y) == kFitRed;
  EXPECT_TRUE(topAt400);
  // The residual panel under it carries labels of its own.
  EXPECT_GT(p.Residual().geometry().top(), p.Fit().Geometry().front.bottom());
  EXPECT_EQ(p.Residual().geometry().bottom(), 599);
  EXPECT_GE(p.Residual().LeftLabels().size(), 3u);
}

// A fit of nine peaks with a background: measured, fit, nine peaks, background.
TFitResult NinePeaks(std::vector<double>& T, std::vector<double>& I) {
  TFitResult r;
  r.status = TFitStatus::Fitted;
  r.model.background = TBackground::Linear;
  r.model.backgroundParameters = {10, 0, 1};
  for (int k = 0; k < 9; ++k) r.model.peaks.push_back({100.0 + 10 * k, 1.2, 300.0 + 20 * k});
  for (double t = 280; t <= 480; t += 1) {
    T.push_back(t);
    I.push_back(ModelIntensity(r.model, t));
    r.residual.push_back(std::sin(t) * 0.5);
  }
  return r;
}

TEST(FitPicture, LegendListsEveryEntryOrCountsThoseLeftOut) {
  std::vector<double> T, I;
  const TFitResult r = NinePeaks(T, I);
  const struct {
    const char* name;
    QSize size;
    bool all;
  } cases[] = {{"the window's size", {900, 600}, true},
               {"a narrow picture", {400, 300}, false},
               {"a tiny picture", {120, 200}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TPanels p(c.size);
    AddFitSeries(p.Fit(), r, T, I, TNumberFormat{});
    const std::vector<std::string> legend = p.Fit().LegendTexts();
    ASSERT_FALSE(legend.empty());
    std::size_t listed = legend.size();
    const std::string more = "ほか ";
    if (legend.back().rfind(more, 0) == 0) {
      --listed;
      listed += std::stoul(legend.back().substr(more.size()));
    }
    EXPECT_EQ(listed, 12u);
    EXPECT_EQ(legend.size() == 12, c.all);
    if (legend.size() > 1) {
      EXPECT_EQ(legend[0], "測定値");
    }
    if (c.all) {
      EXPECT_EQ(legend[10].rfind("ピーク9 (Tm = 460.0 K)", 0), 0u) << legend[10];
      EXPECT_EQ(legend[11], "バックグラウンド");
    }
  }
  // The saved picture writes the same entries.
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  for (const auto& [size, text] : {std::pair{QSize(900, 600), "ピーク9 ("}, std::pair{QSize(400, 300), "ほか "}}) {
    const QString name = folder.filePath(u"nine.svg"_s);
    WriteFitPicture(r, T, I, TImageSize{size.width(), size.height()}, TNumberFormat{}, name.toStdString());
    const std::string svg = SvgTexts(ReadBytes(name));
    EXPECT_NE(svg.find(text), std::string::npos) << text;
    EXPECT_NE(svg.find("残差（測定値 − フィット）"), std::string::npos);
  }
}

void Mouse(TChart& chart, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, QPointF at) {
  QMouseEvent event(type, at, chart.mapToGlobal(at), button, buttons, Qt::NoModifier);
  QCoreApplication::sendEvent(&chart, &event);
}
void Drag(TChart& chart, Qt::MouseButton button, QPointF from, QPointF to) {
  Mouse(chart, QEvent::MouseButtonPress, button, button, from);
  Mouse(chart, QEvent::MouseMove, Qt::NoButton, button, to);
  Mouse(chart, QEvent::MouseButtonRelease, button, Qt::NoButton, to);
}

// Zooming, scrolling and undoing the zoom of either panel moves the other's temperature axis to the
// same range; the plots stay lined up, so that a temperature falls on one column in both.
TEST(FitPicture, ResidualPanelFollowsTheFitChartsZoom) {
  std::vector<double> T, I;
  const TFitResult r = NinePeaks(T, I);
  TPanels p(QSize(800, 600));
  AddFitSeries(p.Fit(), r, T, I, TNumberFormat{});
  AddResidualSeries(p.Residual(), r, T, I);
  const auto sameAxis = [&](const char* step) {
    SCOPED_TRACE(step);
    EXPECT_EQ(p.Fit().BottomAxisRange(), p.Residual().BottomAxisRange());
    EXPECT_EQ(p.Fit().Geometry().plot.left(), p.Residual().Geometry().plot.left());
    EXPECT_EQ(p.Fit().Geometry().plot.right(), p.Residual().Geometry().plot.right());
    EXPECT_EQ(p.Fit().ToPixel(400, 0).x(), p.Residual().ToPixel(400, 0).x());
  };
  const TAxisRange full = p.Fit().BottomAxisRange();
  sameAxis("automatic");

  const QRectF plot = p.Fit().Geometry().plot;
  Drag(p.Fit(), Qt::LeftButton, plot.topLeft() + QPointF(100, 20), plot.topLeft() + QPointF(300, 120));
  ASSERT_FALSE(p.Fit().AutomaticScale());
  EXPECT_LT(p.Fit().BottomAxisRange().max - p.Fit().BottomAxisRange().min, (full.max - full.min) / 2);
  sameAxis("zoomed");
  Drag(p.Fit(), Qt::RightButton, plot.center(), plot.center() + QPointF(40, 0));
  sameAxis("scrolled");
  Drag(p.Fit(), Qt::LeftButton, plot.center(), plot.center() - QPointF(60, 60));
  EXPECT_EQ(p.Fit().BottomAxisRange(), full);
  sameAxis("zoom undone");

  const QRectF residualPlot = p.Residual().Geometry().plot;
  Drag(p.Residual(), Qt::LeftButton, residualPlot.topLeft() + QPointF(50, 5),
       residualPlot.topLeft() + QPointF(250, residualPlot.height() - 5));
  EXPECT_LT(p.Fit().BottomAxisRange().max - p.Fit().BottomAxisRange().min, (full.max - full.min) / 2);
  sameAxis("residual zoomed");
}

// The residual's axis carries 0 and labels either side of it however short the panel and whatever
// the residual's size.
TEST(FitPicture, ResidualAxisCarriesSeveralLabels) {
  const struct {
    const char* name;
    double size;    // of the largest residual
    int height;     // of both panels
  } cases[] = {{"counts", 57, 300}, {"picoamperes", 3.3e-12, 300}, {"exact data", 2e-28, 300},
               {"below one", 0.34, 300}, {"a tall picture", 57, 1000}, {"lopsided", 9, 300}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TFitResult r;
    std::vector<double> T, I;
    for (int i = 0; i <= 200; ++i) {
      T.push_back(300 + i);
      I.push_back(1000);
      const double wave = std::sin(i * 0.7);
      r.residual.push_back(c.size * (std::string(c.name) == "lopsided" ? std::fabs(wave) : wave));
    }
    TPanels p(QSize(800, c.height));
    AddResidualSeries(p.Residual(), r, T, I);
    const std::vector<TAxisLabel> labels = p.Residual().LeftLabels();
    ASSERT_GE(labels.size(), 3u);
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](const TAxisLabel& l) { return l.text == "0"; }));
  }
}

// The real size question: the suggested size offered, sides limited to 1 … kMaxImageSide, the
// typed size returned on OK and none on キャンセル.
TEST(ImageSizeDialog, OffersTheSuggestedSizeAndReturnsTheTypedOne) {
  TQtUserDialogs dialogs;
  for (const bool accept : {true, false}) {
    SCOPED_TRACE(accept ? "OK" : "cancel");
    bool seen = false;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      seen = true;
      const QList<QSpinBox*> sides = box->findChildren<QSpinBox*>();
      ASSERT_EQ(sides.size(), 2);
      EXPECT_EQ(sides[0]->value(), 878);
      EXPECT_EQ(sides[1]->value(), kMaxImageSide);
      EXPECT_EQ(sides[0]->minimum(), 1);
      sides[0]->setValue(1200);
      sides[1]->setValue(900);
      accept ? box->accept() : box->reject();
    });
    const std::optional<QSize> size = dialogs.AskImageSize(nullptr, QSize(878, 9000));
    EXPECT_TRUE(seen);
    EXPECT_EQ(size, accept ? std::optional<QSize>(QSize(1200, 900)) : std::nullopt);
  }
}

}  // namespace
}  // namespace tsc
