// The chart (the window's Chart1): the plot of I against T, painted with QPainter in a 3-D look,
// with one fast-line series, its curve, and, for pictures of a fit, named series of their own. Flat
// (SetFlat), a value is drawn on the pixel of its axis labels' ticks: the plots of measured data and
// of fits are flat.
#pragma once

#include <QColor>
#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/chart/ChartAxis.h"
#include "ui/chart/FastLineSeries.h"

class QFontMetricsF;
class QMenu;
class QPainter;

namespace tsc {

// Where the parts of the chart stand, in widget pixels.
struct TChartGeometry {
  QRectF title;
  // Front face of the 3-D box: the axes run along its left and bottom edges.
  QRectF front;
  // The back wall is the front face moved right by depth and up by depth.
  double depth = 0;
  // The plane of the series, half way back: the line is clipped to it and mouse drags start in it
  // (and on the axis lines along the front face's left and bottom edges).
  QRectF plot;
  // Empty when the legend has no row.
  QRectF legend;
  std::size_t legendRows = 0;
};

// Where the legend stands: in a box right of the plot (the window's chart), in rows between the
// title and the plot, or nowhere.
enum class TLegendPlace { Right, Top, None };

// How a named series is drawn: a line, or a small circle at each point.
struct TSeriesStyle {
  QColor color;
  double width = 1;
  bool markers = false;
  Qt::PenStyle line = Qt::SolidLine;
};

class TChart : public QWidget {
  Q_OBJECT
 public:
  explicit TChart(QWidget* parent = nullptr);
  ~TChart() override;

  // "温度Ｔの変化に対する熱刺激放出電流Ｉtscの変化", shown above the plot.
  static QString TitleText();

  // How the axis labels and legend rows write their numbers ("." and "," until set).
  void SetNumberFormat(const TNumberFormat& format);
  const TNumberFormat& NumberFormat() const { return numberFormat_; }

  // The chart's curve (the window's Series1): the fast-line series drawn first.
  TFastLineSeries& Curve() { return series_; }
  const TFastLineSeries& Curve() const { return series_; }

  // Adds a series drawn over the curve, in the order added, and returns its points. The automatic
  // axes take in its points; while any named series exists, the legend names these series, one
  // row each, in place of the curve's values. The window itself has none.
  TFastLineSeries& AddNamedSeries(const QString& name, const TSeriesStyle& style);
  // Removes the named series whose points these are (nothing when none is).
  void RemoveNamedSeries(const TFastLineSeries& points);
  // While any named series exists and this title is not empty, the curve takes the legend's first
  // row, its line and this title, above the named series. Empty (the default): no row.
  void SetCurveTitle(const QString& title);
  // The curve is drawn (and scaled on the automatic axes) with its Y values times `factor`, so
  // that a curve of another unit lies over the named series; its points stay as they are. 1 (the
  // default, and what a factor that is not finite and above 0 gives): as they are.
  void SetCurveScale(double factor);
  double CurveScale() const { return curveScale_; }
  // The title along the left axis, "電流I" unless set.
  void SetLeftAxisTitle(const QString& title);
  // The title above the plot, TitleText() unless set.
  void SetTitle(const QString& title);
  // The title under the bottom axis's labels; empty (the default): none, and no room kept for it.
  void SetBottomAxisTitle(const QString& title);
  // A flat plot: no depth, the plot a white rectangle with the grid across it (the window's chart
  // keeps its 3-D box; pictures of straight-line plots are flat).
  void SetFlat(bool flat);
  // The free part of the automatic axes' ranges beyond the points, on each side, as a fraction of
  // the points' span (0, the default: the points reach the plot's edges), so that markers at the
  // ends are drawn whole.
  void SetAxisMargin(double fraction);
  // Set, automatic scaling of the left axis runs from -m to m, m the smallest 1, 2 or 5 x 10^k at
  // or above the largest |value| (with the axis margin), so that the axis of values scattered
  // about 0 (a residual) has labels at 0 and at both ends however short it is: largest |value| 0.7
  // gives -1 .. 1, 3 gives -5 .. 5.
  void SetLeftAxisAroundZero(bool around);
  // Where the legend stands, TLegendPlace::Right unless set. On top, its entries run in rows across
  // the chart, at most a third of its height, under the title.
  void SetLegendPlace(TLegendPlace place);
  // Keeps this chart's plot in line with `other`'s, both ways (null ends it, as does destroying
  // either): the plot's left edge stands as far from the chart's left side, and its right edge as
  // far from the right side, as the wider of the two needs, so that on two flat charts of one width
  // a value of the bottom axis falls on the same pixel column in both, whatever their labels.
  void AlignPlotWith(TChart* other);

  // The ranges the axes show now: automatic from the points, or as a zoom or scroll left them.
  TAxisRange BottomAxisRange() const;
  TAxisRange LeftAxisRange() const;
  bool AutomaticScale() const { return automatic_; }
  // Returns the axes to automatic scaling, as a drag towards the upper left does, and forgets the
  // range SetBottomAxisRange set.
  void UndoZoom();
  // Shows `range` on the bottom axis (a usable one; others are ignored): over automatic scaling
  // the left axis stays automatic, over a zoom it replaces the zoom's bottom range. Calls no
  // OnViewChanged, so that two charts may follow each other.
  void SetBottomAxisRange(TAxisRange range);
  // Called after a zoom, a scroll or UndoZoom changed the ranges the axes show.
  std::function<void()> OnViewChanged;

  TChartGeometry Geometry() const;
  // The labels the axes carry at the current size and ranges.
  std::vector<TAxisLabel> BottomLabels() const;
  std::vector<TAxisLabel> LeftLabels() const;
  // Texts of the legend's entries in their order: first point first, or the named series. Where
  // not every named series finds room, the last entry says how many are left out ("ほか 3 件").
  std::vector<std::string> LegendTexts() const;
  // The legend's last entry where it cannot list every named series: "ほか N 件".
  static QString MoreEntriesText(std::size_t n);
  // A point of the series in widget pixels (on the series plane).
  QPointF ToPixel(double x, double y) const;

  QSize sizeHint() const override;

  // A drag must move further than this in both directions to zoom or restore; a right click that
  // moves no further and scrolls nothing opens the context menu.
  static constexpr int kZoomThresholdPx = 16;
  static bool IsDrag(QPointF from, QPointF to);

  // True where a press starts a zoom or scroll drag: inside the plot, or on a shown axis line (the
  // left or the bottom one, each 2 pixels wide).
  bool StartsDrag(QPointF pos) const;

  // The menu a still right click opens at the pointer; the window puts its items in. Empty, it
  // does not open.
  QMenu* ContextMenu() const { return contextMenu_; }

  // Where an exception that escapes one of the chart's event handlers goes: each handler catches
  // it, so that it never unwinds through Qt's event delivery, and passes it here (the window shows
  // it with its error display). Unset, it goes on to the application's guard.
  std::function<void(std::exception_ptr)> OnHandlerError;

  // Set, a left drag picks a range of the bottom axis in place of zooming: on release it is called
  // with the values under the drag's two ends, lower first, when the drag moved more than
  // kRangeDragPx across; the band is shown while dragging. Unset (the window's chart): zooms.
  std::function<void(double low, double high)> OnRangeDrag;
  static constexpr int kRangeDragPx = 3;

  // Set, a left or right click in the plot (moving no more than kClickPx either way) calls it with the values under the
  // pointer and the button (a right click still opens the menu where it has items). Unset (the
  // window's chart): a click does nothing.
  std::function<void(double x, double y, Qt::MouseButton button)> OnDataClick;
  // The values under widget pixel pos (on the series plane), or nothing outside the plot.
  std::optional<QPointF> ValueAt(QPointF pos) const;
  static constexpr int kClickPx = 3;
  static bool IsClick(QPointF from, QPointF to);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  struct TLayout;
  enum class TDrag { None, Zoom, Scroll, Range };

  // In a handler's catch: passes the exception being handled to OnHandlerError.
  void HandlerFailed();
  // Calls OnDataClick for a still click at pos, where it lies in the plot.
  void DataClicked(QPointF pos, Qt::MouseButton button);
  void SeriesChanged();
  bool CurveInLegend() const;
  void Invalidate();
  const TLayout& CurrentLayout() const;
  // `alone`: without the plot lined up with another chart's (the margins this chart needs itself).
  void BuildLayout(TLayout& layout, bool alone = false) const;
  void SetView(TAxisRange x, TAxisRange y);
  void ViewChanged();
  void BuildRightLegend(TLayout& l, const QFontMetricsF& fm) const;
  void BuildTopLegend(TLayout& l, const QFontMetricsF& fm) const;
  // The named series' legend entries (the curve's first where it has one): text and series index.
  std::vector<std::pair<std::string, int>> NamedLegendEntries() const;
  void PaintLegendSymbol(QPainter& p, int series, QPointF left) const;

  void PaintPanel(QPainter& p) const;
  void PaintWalls(QPainter& p, const TLayout& l) const;
  void PaintSeries(QPainter& p, const TLayout& l) const;
  // The segments that draw the line of `series` in the plot, reduced to four points per pixel column.
  // Its Y values are drawn times yScale.
  static std::vector<QLineF> LineSegments(const TFastLineSeries& series, const TLayout& l, double yScale = 1);
  void PaintAxes(QPainter& p, const TLayout& l) const;
  void PaintLegend(QPainter& p, const TLayout& l) const;

  struct TNamedSeries {
    QString name;
    TSeriesStyle style;
    TFastLineSeries points;
  };
  void PaintNamedSeries(QPainter& p, const TLayout& l, const TNamedSeries& s) const;

  TFastLineSeries series_;
  TNumberFormat numberFormat_;
  std::vector<std::unique_ptr<TNamedSeries>> named_;
  QString leftAxisTitle_;
  QString bottomAxisTitle_;
  bool flat_ = false;
  double axisMargin_ = 0;
  TLegendPlace legendPlace_ = TLegendPlace::Right;
  bool aroundZero_ = false;
  TChart* alignedWith_ = nullptr;
  // The bottom range SetBottomAxisRange set over automatic scaling.
  std::optional<TAxisRange> fixedX_;
  QString curveTitle_;
  double curveScale_ = 1;
  QString title_;

  // Automatic scaling, or the ranges a zoom or scroll set (kept over Clear and new points).
  bool automatic_ = true;
  TAxisRange viewX_;
  TAxisRange viewY_;

  TDrag drag_ = TDrag::None;
  QPointF dragStart_;
  QPointF dragLast_;
  // A right button press that opens the menu on release unless it scrolls or moves too far.
  bool rightClick_ = false;
  QPointF rightPress_;
  QMenu* contextMenu_ = nullptr;

  bool updateQueued_ = false;
  mutable bool layoutValid_ = false;
  mutable std::unique_ptr<TLayout> layout_;
};

}  // namespace tsc
