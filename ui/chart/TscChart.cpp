#include "ui/chart/TscChart.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLineF>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <stdexcept>

#include "calc/ResultText.h"

namespace tsc {
namespace {

const QColor kSeriesColor(255, 0, 0);
const QColor kLeftWallColor(255, 255, 128);
const QColor kGridColor(128, 128, 128);
const QColor kTitleColor(0, 0, 255);
const QString kTitle = QStringLiteral("温度Ｔの変化に対する熱刺激放出電流Ｉtscの変化");
const QString kLeftAxisTitle = QStringLiteral("電流I");

constexpr double kMarginPx = 4;
constexpr double kDepthPercent = 15;
constexpr double kTickPx = 4;
constexpr double kMinorTickPx = 2;
constexpr double kLabelGapPx = 2;
constexpr double kLegendGapPx = 8;
constexpr double kLegendPaddingPx = 3;
constexpr double kLegendSymbolPx = 16;
constexpr double kLegendShadowPx = 3;
constexpr double kLegendTopFraction = 0.10;
constexpr double kBottomLabelSeparationPx = 8;
constexpr double kMarkerRadiusPx = 2;

// A mincho face at 12 pixels; IPA P Mincho where installed, any serif face otherwise.
QFont ChartFont() {
  QFont font(QStringLiteral("IPAPMincho"));
  font.setStyleHint(QFont::Serif);
  font.setPixelSize(12);
  return font;
}

QString ToQString(const std::string& text) { return QString::fromStdString(text); }

// Cuts the segment a-b (data units) to the view. Works on half values so that no difference of
// two doubles overflows. False when nothing of it lies in the view.
bool ClipToView(double& x0, double& y0, double& x1, double& y1, TAxisRange vx, TAxisRange vy) {
  const double hx0 = x0 * 0.5;
  const double hy0 = y0 * 0.5;
  const double dx = x1 * 0.5 - hx0;
  const double dy = y1 * 0.5 - hy0;
  double t0 = 0;
  double t1 = 1;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {hx0 - vx.min * 0.5, vx.max * 0.5 - hx0, hy0 - vy.min * 0.5,
                       vy.max * 0.5 - hy0};
  for (int e = 0; e < 4; ++e) {
    if (p[e] == 0) {
      if (q[e] < 0) return false;
      continue;
    }
    const double r = q[e] / p[e];
    if (p[e] < 0) {
      if (r > t1) return false;
      t0 = std::max(t0, r);
    } else {
      if (r < t0) return false;
      t1 = std::min(t1, r);
    }
  }
  if (t0 > 0) {
    x0 = 2 * (hx0 + t0 * dx);
    y0 = 2 * (hy0 + t0 * dy);
  }
  if (t1 < 1) {
    x1 = 2 * (hx0 + t1 * dx);
    y1 = 2 * (hy0 + t1 * dy);
  }
  return true;
}

}  // namespace

struct TChart::TLayout {
  TChartGeometry g;
  // Automatic axes of a series without finite values carry no labels.
  bool xShown = false;
  bool yShown = false;
  TAxisScale x;
  TAxisScale y;
  std::vector<TAxisLabel> xLabels;
  std::vector<TAxisLabel> yLabels;
  std::vector<double> xMinor;
  std::vector<double> yMinor;
  std::vector<std::string> legend;
  QRectF inner;
  double textHeight = 0;

  // Positions on the front face, where the axes and labels stand.
  double FrontX(double v) const {
    return std::floor(x.ToPixel(v) - (g.plot.left() - g.front.left()));
  }
  double FrontY(double v) const {
    return std::floor(y.ToPixel(v) + (g.front.top() - g.plot.top()));
  }
};

TChart::TChart(QWidget* parent) : QWidget(parent), leftAxisTitle_(kLeftAxisTitle), title_(kTitle) {
  setFont(ChartFont());
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::NoFocus);
  // The menu opens from the mouse events below, never from a context-menu event, so that a right
  // drag that scrolls opens none.
  setContextMenuPolicy(Qt::PreventContextMenu);
  contextMenu_ = new QMenu(this);
  series_.OnChange = [this] { SeriesChanged(); };
}

TChart::~TChart() = default;

QString TChart::TitleText() { return kTitle; }

void TChart::SetLeftAxisTitle(const QString& title) {
  leftAxisTitle_ = title;
  update();
}

void TChart::SetTitle(const QString& title) {
  title_ = title;
  update();
}

void TChart::SetBottomAxisTitle(const QString& title) {
  bottomAxisTitle_ = title;
  Invalidate();
  update();
}

void TChart::SetAxisMargin(double fraction) {
  axisMargin_ = std::isfinite(fraction) && fraction > 0 ? fraction : 0;
  Invalidate();
  update();
}

void TChart::SetFlat(bool flat) {
  flat_ = flat;
  Invalidate();
  update();
}

TFastLineSeries& TChart::AddNamedSeries(const QString& name, const TSeriesStyle& style) {
  named_.push_back(std::make_unique<TNamedSeries>(TNamedSeries{name, style, {}}));
  named_.back()->points.OnChange = [this] { SeriesChanged(); };
  SeriesChanged();
  return named_.back()->points;
}

void TChart::RemoveNamedSeries(const TFastLineSeries& points) {
  const auto it = std::find_if(named_.begin(), named_.end(), [&](const auto& s) { return &s->points == &points; });
  if (it == named_.end()) return;
  named_.erase(it);
  SeriesChanged();
}

void TChart::SetCurveTitle(const QString& title) {
  curveTitle_ = title;
  SeriesChanged();
}

bool TChart::CurveInLegend() const { return !named_.empty() && !curveTitle_.isEmpty(); }

QSize TChart::sizeHint() const { return {400, 193}; }

void TChart::SeriesChanged() {
  Invalidate();
  // A calculation adds a million points without returning to the event loop: ask for one paint.
  if (!updateQueued_ && isVisible() && updatesEnabled()) {
    updateQueued_ = true;
    update();
  }
}

void TChart::Invalidate() { layoutValid_ = false; }

void TChart::SetNumberFormat(const TNumberFormat& format) {
  numberFormat_ = format;
  Invalidate();
  update();
}

const TChart::TLayout& TChart::CurrentLayout() const {
  if (!layout_) layout_ = std::make_unique<TLayout>();
  if (!layoutValid_) {
    *layout_ = TLayout();
    BuildLayout(*layout_);
    layoutValid_ = true;
  }
  return *layout_;
}

void TChart::BuildLayout(TLayout& l) const {
  const QFontMetricsF fm(font());
  const double th = std::max(1.0, std::ceil(fm.height()));
  const double w = width();
  const double h = height();
  l.textHeight = th;
  l.g.title = QRectF(0, kMarginPx, w, th);
  const double innerTop = kMarginPx + th + kLabelGapPx;
  l.inner = QRectF(kMarginPx, innerTop, std::max(0.0, w - 2 * kMarginPx),
                   std::max(0.0, h - kMarginPx - innerTop));

  TAxisRange rx = viewX_;
  TAxisRange ry = viewY_;
  l.xShown = l.yShown = !automatic_;
  if (automatic_) {
    auto sx = series_.FiniteXSpan();
    auto sy = series_.FiniteYSpan();
    const auto join = [](std::optional<TAxisRange>& span, const std::optional<TAxisRange>& more) {
      if (!more) return;
      span = span ? TAxisRange{std::min(span->min, more->min), std::max(span->max, more->max)} : more;
    };
    for (const auto& s : named_) {
      join(sx, s->points.FiniteXSpan());
      join(sy, s->points.FiniteYSpan());
    }
    const auto widen = [this](std::optional<TAxisRange>& span) {
      if (!span || axisMargin_ == 0) return;
      const double width = span->max - span->min;
      const double pad = axisMargin_ * (width > 0 ? width : std::max(std::fabs(span->max), 1.0));
      if (std::isfinite(span->min - pad) && std::isfinite(span->max + pad)) *span = {span->min - pad, span->max + pad};
    };
    widen(sx);
    widen(sy);
    rx = sx ? AutomaticRange(sx->min, sx->max) : TAxisRange{};
    ry = sy ? AutomaticRange(sy->min, sy->max) : TAxisRange{};
    l.xShown = sx.has_value();
    l.yShown = sy.has_value();
  }

  // Legend: one row per point from the first, as many as fit under its top.
  double plotRight = l.inner.right();
  const double legendTop = std::floor(l.inner.top() + kLegendTopFraction * l.inner.height());
  const double rowSpace =
      l.inner.bottom() - legendTop - 2 * kLegendPaddingPx - 2 - kLegendShadowPx;
  const std::size_t fit = rowSpace > 0 ? static_cast<std::size_t>(rowSpace / th) : 0;
  const std::size_t curveRow = CurveInLegend() ? 1 : 0;
  const std::size_t rows = std::min(fit, named_.empty() ? series_.Count() : curveRow + named_.size());
  if (rows > 0) {
    double widest = 0;
    for (std::size_t i = 0; i < rows; ++i) {
      l.legend.push_back(named_.empty()      ? ChartValueText(series_.YValues()[i], numberFormat_)
                         : i < curveRow   ? curveTitle_.toStdString()
                                            : named_[i - curveRow]->name.toStdString());
      widest = std::max(widest, fm.horizontalAdvance(ToQString(l.legend.back())));
    }
    const double legendWidth =
        std::ceil(2 + 2 * kLegendPaddingPx + kLegendSymbolPx + kLegendPaddingPx + widest);
    const double legendHeight = static_cast<double>(rows) * th + 2 * kLegendPaddingPx + 2;
    l.g.legend = QRectF(l.inner.right() - kLegendShadowPx - legendWidth, legendTop, legendWidth,
                        legendHeight);
    l.g.legendRows = rows;
    plotRight = l.g.legend.left() - kLegendGapPx;
  }

  // The 3-D box: front face plus the depth up and to the right.
  const double regionLeft = l.inner.left();
  const double regionTop = std::round(l.inner.top() + th / 2);
  const double bottomTitle = bottomAxisTitle_.isEmpty() ? 0 : th + kLabelGapPx;
  const double regionBottom = l.inner.bottom() - (kTickPx + kLabelGapPx + th) - bottomTitle;
  const double regionWidth = std::max(0.0, plotRight - regionLeft);
  const double regionHeight = std::max(0.0, regionBottom - regionTop);
  const double depth = flat_ ? 0 : std::round(kDepthPercent / 100 * std::min(regionWidth, regionHeight));
  l.g.depth = depth;

  const double frontTop = regionTop + depth;
  const double frontBottom = std::max(frontTop, regionBottom);
  TTickStep yStep;
  if (l.yShown) {
    l.yLabels = ChooseLabels(
        ry, frontBottom - frontTop, [th](const std::string&) { return th; }, th / 2, numberFormat_, &yStep);
    l.yMinor = MinorTickValues(ry, yStep);
  }
  double widestY = 0;
  for (const TAxisLabel& label : l.yLabels) {
    widestY = std::max(widestY, fm.horizontalAdvance(ToQString(label.text)));
  }
  const double frontLeft =
      std::ceil(regionLeft + th + kLabelGapPx + widestY + kLabelGapPx + kTickPx + 1);
  const double frontRight = std::max(frontLeft, plotRight - depth);
  l.g.front = QRectF(QPointF(frontLeft, frontTop), QPointF(frontRight, frontBottom));

  TTickStep xStep;
  if (l.xShown) {
    l.xLabels = ChooseLabels(
        rx, frontRight - frontLeft,
        [&fm](const std::string& text) { return fm.horizontalAdvance(ToQString(text)); },
        kBottomLabelSeparationPx, numberFormat_, &xStep);
    l.xMinor = MinorTickValues(rx, xStep);
  }

  const double half = std::floor(depth / 2);
  l.g.plot = l.g.front.translated(half, -half);
  // The painter fills pixel k for k <= coordinate < k + 1, and the clip to the plot keeps pixels
  // left .. right - 1 and top .. bottom - 1. The ends of the range go on the centres of the last
  // pixels inside, so that values a rounding error apart never fall on different pixels.
  const QPointF first = l.g.plot.bottomLeft() + QPointF(0.5, -0.5);
  const QPointF last = l.g.plot.topRight() + QPointF(-0.5, 0.5);
  l.x = TAxisScale(rx, first.x(), std::max(first.x(), last.x()));
  l.y = TAxisScale(ry, std::max(first.y(), last.y()), last.y());
}

TAxisRange TChart::BottomAxisRange() const { return CurrentLayout().x.Range(); }
TAxisRange TChart::LeftAxisRange() const { return CurrentLayout().y.Range(); }
TChartGeometry TChart::Geometry() const { return CurrentLayout().g; }
std::vector<TAxisLabel> TChart::BottomLabels() const { return CurrentLayout().xLabels; }
std::vector<TAxisLabel> TChart::LeftLabels() const { return CurrentLayout().yLabels; }
std::vector<std::string> TChart::LegendTexts() const { return CurrentLayout().legend; }

bool TChart::IsClick(QPointF from, QPointF to) {
  return std::fabs(to.x() - from.x()) <= kClickPx && std::fabs(to.y() - from.y()) <= kClickPx;
}

std::optional<QPointF> TChart::ValueAt(QPointF pos) const {
  const TLayout& l = CurrentLayout();
  if (!l.g.plot.contains(pos)) return std::nullopt;
  return QPointF(l.x.FromPixel(pos.x()), l.y.FromPixel(pos.y()));
}

void TChart::DataClicked(QPointF pos, Qt::MouseButton button) {
  if (!OnDataClick) return;
  if (const std::optional<QPointF> value = ValueAt(pos)) OnDataClick(value->x(), value->y(), button);
}

QPointF TChart::ToPixel(double x, double y) const {
  const TLayout& l = CurrentLayout();
  return {l.x.ToPixel(x), l.y.ToPixel(y)};
}

void TChart::UndoZoom() {
  automatic_ = true;
  Invalidate();
  update();
}

void TChart::SetView(TAxisRange x, TAxisRange y) {
  automatic_ = false;
  viewX_ = x;
  viewY_ = y;
  Invalidate();
  update();
}

void TChart::HandlerFailed() {
  if (!OnHandlerError) throw;
  OnHandlerError(std::current_exception());
}

void TChart::resizeEvent(QResizeEvent* event) try {
  Invalidate();
  QWidget::resizeEvent(event);
} catch (...) {
  HandlerFailed();
}

void TChart::changeEvent(QEvent* event) try {
  if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) Invalidate();
  QWidget::changeEvent(event);
} catch (...) {
  HandlerFailed();
}

// ---------------------------------------------------------------------------------------------
// Painting, back to front

void TChart::paintEvent(QPaintEvent*) try {
  updateQueued_ = false;
  const TLayout& l = CurrentLayout();
  QPainter p(this);
  PaintPanel(p);

  p.setFont(font());
  p.setPen(kTitleColor);
  p.drawText(l.g.title, Qt::AlignHCenter | Qt::AlignVCenter, title_);

  if (l.g.front.width() >= 1 && l.g.front.height() >= 1) {
    PaintWalls(p, l);
    p.save();
    p.setClipRect(l.g.plot);
    PaintSeries(p, l);
    for (const auto& s : named_) PaintNamedSeries(p, l, *s);
    p.restore();
    PaintAxes(p, l);
  }
  PaintLegend(p, l);

  if (drag_ == TDrag::Zoom) {
    p.setPen(QPen(Qt::black, 1, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(dragStart_, dragLast_).normalized());
  } else if (drag_ == TDrag::Range) {
    const QRectF band = QRectF(QPointF(dragStart_.x(), l.g.plot.top()), QPointF(dragLast_.x(), l.g.plot.bottom()))
                            .normalized()
                            .intersected(l.g.plot);
    p.fillRect(band, QColor(0, 120, 215, 50));
    p.setPen(QPen(QColor(0, 90, 180), 1, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(band);
  }
} catch (...) {
  HandlerFailed();
}

void TChart::PaintPanel(QPainter& p) const {
  const QPalette& pal = palette();
  p.fillRect(rect(), pal.color(QPalette::Button));
  const int r = width() - 1;
  const int b = height() - 1;
  p.setPen(pal.color(QPalette::Light));
  p.drawLine(0, 0, r, 0);
  p.drawLine(0, 0, 0, b);
  p.setPen(pal.color(QPalette::Dark));
  p.drawLine(0, b, r, b);
  p.drawLine(r, 0, r, b);
}

void TChart::PaintWalls(QPainter& p, const TLayout& l) const {
  const QRectF& f = l.g.front;
  const double d = l.g.depth;
  const QRectF back = f.translated(d, -d);

  // The back wall is not filled: the panel shows through; a flat plot is white.
  if (d == 0) p.fillRect(f, Qt::white);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(back);
  p.setBrush(kLeftWallColor);
  p.drawPolygon(QPolygonF({f.topLeft(), back.topLeft(), back.bottomLeft(), f.bottomLeft()}));
  p.setBrush(Qt::white);
  p.drawPolygon(QPolygonF({f.bottomLeft(), back.bottomLeft(), back.bottomRight(), f.bottomRight()}));
  p.setBrush(Qt::NoBrush);

  // Grid at the labels: across the floor or the left wall, then up or across the back wall.
  p.setPen(QPen(kGridColor, 1, Qt::DotLine));
  for (const TAxisLabel& label : l.yLabels) {
    const double y = l.FrontY(label.value);
    p.drawPolyline(QPolygonF({QPointF(f.left(), y), QPointF(back.left(), y - d),
                              QPointF(back.right(), y - d)}));
  }
  for (const TAxisLabel& label : l.xLabels) {
    const double x = l.FrontX(label.value);
    p.drawPolyline(QPolygonF({QPointF(x, f.bottom()), QPointF(x + d, back.bottom()),
                              QPointF(x + d, back.top())}));
  }
}

void TChart::PaintSeries(QPainter& p, const TLayout& l) const {
  if (series_.OrderedCount() < 2) return;
  const std::vector<QLineF> lines = LineSegments(series_, l);
  p.setPen(QPen(kSeriesColor, 1));
  p.drawLines(lines.data(), static_cast<int>(lines.size()));
}

std::vector<QLineF> TChart::LineSegments(const TFastLineSeries& series, const TLayout& l) {
  const std::vector<double>& xs = series.XValues();
  const std::vector<double>& ys = series.YValues();
  const std::size_t n = series.OrderedCount();
  if (n < 2) return {};
  const TAxisRange vx = l.x.Range();
  const TAxisRange vy = l.y.Range();

  // Only the points in view and one on either side of it reach the line.
  const auto begin = xs.begin();
  const auto end = begin + static_cast<std::ptrdiff_t>(n);
  const auto lo = std::lower_bound(begin, end, vx.min);
  const auto hi = std::upper_bound(lo, end, vx.max);
  const std::size_t from = static_cast<std::size_t>(lo - begin) - (lo != begin ? 1 : 0);
  const std::size_t to = static_cast<std::size_t>(hi - begin) + (hi != end ? 1 : 0);

  std::vector<QLineF> lines;
  bool haveLast = false;
  double lastX = 0;
  double lastY = 0;
  const auto vertex = [&](std::size_t i) {
    double x0 = lastX, y0 = lastY, x1 = xs[i], y1 = ys[i];
    if (haveLast && ClipToView(x0, y0, x1, y1, vx, vy)) {
      lines.emplace_back(l.x.ToPixel(x0), l.y.ToPixel(y0), l.x.ToPixel(x1), l.y.ToPixel(y1));
    }
    lastX = xs[i];
    lastY = ys[i];
    haveLast = true;
  };

  // Points on one pixel column reduce to the first, the lowest, the highest and the last, in
  // their order: that draws the same pixels as every segment between them.
  // Columns as the painter fills them: pixel k covers k <= x < k + 1.
  const double leftColumn = std::floor(l.g.plot.left()) - 2;
  const double rightColumn = std::ceil(l.g.plot.right()) + 2;
  bool open = false;
  long column = 0;
  std::size_t first = 0, low = 0, high = 0, last = 0;
  double lowY = 0, highY = 0;
  const auto flush = [&] {
    if (!open) return;
    const std::size_t a = std::min(low, high);
    const std::size_t b = std::max(low, high);
    vertex(first);
    if (a != first) vertex(a);
    if (b != a) vertex(b);
    if (last != b) vertex(last);
    open = false;
  };

  std::size_t i = from;
  while (i < to) {
    const double x = xs[i];
    const double y = ys[i];
    ++i;
    if (!std::isfinite(x) || !std::isfinite(y)) {
      // A point off every scale breaks the line.
      flush();
      haveLast = false;
      continue;
    }
    // Clamped to non-negative first, the truncation is the floor (and no call into libm).
    const auto c =
        static_cast<long>(std::clamp(l.x.ToPixel(x), leftColumn, rightColumn) - leftColumn);
    if (!open || c != column) {
      flush();
      open = true;
      column = c;
      first = low = high = i - 1;
      lowY = highY = y;
    }
    last = i - 1;
    if (y < lowY) {
      lowY = y;
      low = i - 1;
    }
    if (y > highY) {
      highY = y;
      high = i - 1;
    }
    // X ascends: the points before the next column's edge need no pixel of their own.
    const double edge = l.x.FromPixel(leftColumn + static_cast<double>(c + 1));
    for (; i < to && xs[i] < edge; ++i) {
      const double yi = ys[i];
      if (!std::isfinite(yi)) break;
      last = i;
      if (yi < lowY) {
        lowY = yi;
        low = i;
      }
      if (yi > highY) {
        highY = yi;
        high = i;
      }
    }
  }
  flush();
  return lines;
}

void TChart::PaintNamedSeries(QPainter& p, const TLayout& l, const TNamedSeries& s) const {
  QPainterPath path;
  if (!s.style.markers) {
    // One path per series: a break in the line starts a new subpath.
    const std::vector<QLineF> lines = LineSegments(s.points, l);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i == 0 || lines[i].p1() != lines[i - 1].p2()) path.moveTo(lines[i].p1());
      path.lineTo(lines[i].p2());
    }
  } else {
    // A marker per pixel: points that fall on one pixel draw one circle, so that a million
    // measured points cost no more than the plot has pixels.
    const QRectF& plot = l.g.plot;
    const auto columns = static_cast<std::size_t>(std::max(0.0, std::ceil(plot.width())));
    const auto rows = static_cast<std::size_t>(std::max(0.0, std::ceil(plot.height())));
    std::vector<bool> taken(columns * rows, false);
    const std::vector<double>& xs = s.points.XValues();
    const std::vector<double>& ys = s.points.YValues();
    for (std::size_t i = 0; i < xs.size(); ++i) {
      if (!std::isfinite(xs[i]) || !std::isfinite(ys[i])) continue;
      const double px = l.x.ToPixel(xs[i]);
      const double py = l.y.ToPixel(ys[i]);
      if (!(px >= plot.left() && px < plot.right() && py >= plot.top() && py < plot.bottom())) continue;
      const auto c = static_cast<std::size_t>(px - plot.left());
      const auto r = static_cast<std::size_t>(py - plot.top());
      if (c >= columns || r >= rows || taken[r * columns + c]) continue;
      taken[r * columns + c] = true;
      path.addEllipse(QPointF(px, py), kMarkerRadiusPx, kMarkerRadiusPx);
    }
  }
  if (path.isEmpty()) return;
  p.setPen(QPen(s.style.color, s.style.width, s.style.line));
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
}

void TChart::PaintAxes(QPainter& p, const TLayout& l) const {
  const QRectF& f = l.g.front;
  const double th = l.textHeight;

  p.setPen(QPen(Qt::black, 2));
  p.drawLine(QPointF(f.left(), f.top()), QPointF(f.left(), f.bottom()));
  p.drawLine(QPointF(f.left(), f.bottom()), QPointF(f.right(), f.bottom()));

  const double axisLeft = f.left() - 1;
  const double axisBelow = f.bottom() + 1;
  p.setPen(QPen(kGridColor, 1));
  for (double v : l.yMinor) {
    const double y = l.FrontY(v);
    p.drawLine(QPointF(axisLeft - kMinorTickPx, y), QPointF(axisLeft, y));
  }
  for (double v : l.xMinor) {
    const double x = l.FrontX(v);
    p.drawLine(QPointF(x, axisBelow), QPointF(x, axisBelow + kMinorTickPx));
  }
  for (const TAxisLabel& label : l.yLabels) {
    const double y = l.FrontY(label.value);
    p.drawLine(QPointF(axisLeft - kTickPx, y), QPointF(axisLeft, y));
  }
  for (const TAxisLabel& label : l.xLabels) {
    const double x = l.FrontX(label.value);
    p.drawLine(QPointF(x, axisBelow), QPointF(x, axisBelow + kTickPx));
  }

  p.setPen(Qt::black);
  const double labelRight = axisLeft - kTickPx - kLabelGapPx;
  for (const TAxisLabel& label : l.yLabels) {
    const double y = l.FrontY(label.value);
    p.drawText(QRectF(l.inner.left(), y - th / 2, labelRight - l.inner.left(), th),
               Qt::AlignRight | Qt::AlignVCenter, ToQString(label.text));
  }
  const double labelTop = axisBelow + kTickPx + 1;
  for (const TAxisLabel& label : l.xLabels) {
    const double x = l.FrontX(label.value);
    p.drawText(QRectF(x - 200, labelTop, 400, th), Qt::AlignHCenter | Qt::AlignTop,
               ToQString(label.text));
  }

  if (!bottomAxisTitle_.isEmpty()) {
    p.drawText(QRectF(f.left(), labelTop + th + kLabelGapPx, f.width(), th), Qt::AlignHCenter | Qt::AlignTop,
               bottomAxisTitle_);
  }

  // The left axis title reads upwards.
  p.save();
  p.translate(l.inner.left() + th / 2, (f.top() + f.bottom()) / 2);
  p.rotate(-90);
  p.drawText(QRectF(-f.height(), -th / 2, 2 * f.height(), th), Qt::AlignCenter, leftAxisTitle_);
  p.restore();
}

void TChart::PaintLegend(QPainter& p, const TLayout& l) const {
  if (l.g.legendRows == 0) return;
  const QRectF& box = l.g.legend;
  p.fillRect(box.translated(kLegendShadowPx, kLegendShadowPx), Qt::black);
  p.fillRect(box, Qt::white);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(box.adjusted(0, 0, -1, -1));

  const double th = l.textHeight;
  const double symbolLeft = box.left() + 1 + kLegendPaddingPx;
  const double textLeft = symbolLeft + kLegendSymbolPx + kLegendPaddingPx;
  for (std::size_t i = 0; i < l.legend.size(); ++i) {
    const double top = box.top() + 1 + kLegendPaddingPx + static_cast<double>(i) * th;
    const double middle = std::round(top + th / 2);
    const std::size_t curveRow = CurveInLegend() ? 1 : 0;
    if (named_.empty() || i < curveRow) {
      p.setPen(QPen(kSeriesColor, 1));
      p.drawLine(QPointF(symbolLeft, middle), QPointF(symbolLeft + kLegendSymbolPx, middle));
    } else {
      const TSeriesStyle& style = named_[i - curveRow]->style;
      p.setPen(QPen(style.color, style.width, style.line));
      if (style.markers) {
        p.drawEllipse(QPointF(symbolLeft + kLegendSymbolPx / 2, middle), kMarkerRadiusPx, kMarkerRadiusPx);
      } else {
        p.drawLine(QPointF(symbolLeft, middle), QPointF(symbolLeft + kLegendSymbolPx, middle));
      }
    }
    p.setPen(Qt::black);
    p.drawText(QRectF(textLeft, top, box.right() - textLeft, th), Qt::AlignLeft | Qt::AlignVCenter,
               ToQString(l.legend[i]));
  }
}

// ---------------------------------------------------------------------------------------------
// Mouse: left drag zooms or restores, right drag scrolls, a still right click opens the menu

bool TChart::IsDrag(QPointF from, QPointF to) {
  return std::fabs(to.x() - from.x()) > kZoomThresholdPx &&
         std::fabs(to.y() - from.y()) > kZoomThresholdPx;
}

bool TChart::StartsDrag(QPointF pos) const {
  const TLayout& l = CurrentLayout();
  if (l.g.plot.contains(pos)) return true;
  // The axes are painted only on a front face of at least a pixel each way (see paintEvent). A
  // 2-pixel pen along x = L covers L - 1 <= x < L + 1 and, with its square cap, reaches one pixel
  // past either end.
  const QRectF& f = l.g.front;
  if (f.width() < 1 || f.height() < 1) return false;
  const double x = pos.x();
  const double y = pos.y();
  const bool onLeft = x >= f.left() - 1 && x < f.left() + 1 && y >= f.top() - 1 && y < f.bottom() + 1;
  const bool onBottom =
      y >= f.bottom() - 1 && y < f.bottom() + 1 && x >= f.left() - 1 && x < f.right() + 1;
  return onLeft || onBottom;
}

void TChart::mousePressEvent(QMouseEvent* event) try {
  const QPointF pos = event->position();
  if (drag_ != TDrag::None) {
    QWidget::mousePressEvent(event);
    return;
  }
  if (event->button() == Qt::RightButton) {
    // Anywhere on the chart a right click may open the menu; where a drag starts it may scroll.
    rightClick_ = true;
    rightPress_ = pos;
    if (StartsDrag(pos)) {
      drag_ = TDrag::Scroll;
      dragStart_ = dragLast_ = pos;
    }
    event->accept();
    return;
  }
  if (event->button() == Qt::LeftButton && StartsDrag(pos)) {
    drag_ = OnRangeDrag ? TDrag::Range : TDrag::Zoom;
    dragStart_ = dragLast_ = pos;
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
} catch (...) {
  HandlerFailed();
}

void TChart::mouseMoveEvent(QMouseEvent* event) try {
  const QPointF pos = event->position();
  if (drag_ == TDrag::Zoom || drag_ == TDrag::Range) {
    dragLast_ = pos;
    update();
  } else if (drag_ == TDrag::Scroll) {
    const TLayout& l = CurrentLayout();
    if (!StartsDrag(pos)) {
      drag_ = TDrag::None;
      return;
    }
    const double dx = pos.x() - dragLast_.x();
    const double dy = pos.y() - dragLast_.y();
    if (dx == 0 && dy == 0) return;
    dragLast_ = pos;
    // The values that stood dx, dy pixels before the edges now stand at the edges.
    const TAxisRange x{l.x.FromPixel(l.x.P0() - dx), l.x.FromPixel(l.x.P1() - dx)};
    const TAxisRange y{l.y.FromPixel(l.y.P0() - dy), l.y.FromPixel(l.y.P1() - dy)};
    if (IsUsableRange(x.min, x.max) && IsUsableRange(y.min, y.max)) {
      SetView(x, y);
      rightClick_ = false;
    }
  } else {
    QWidget::mouseMoveEvent(event);
  }
} catch (...) {
  HandlerFailed();
}

void TChart::mouseReleaseEvent(QMouseEvent* event) try {
  const QPointF pos = event->position();
  if (event->button() == Qt::RightButton && (rightClick_ || drag_ == TDrag::Scroll)) {
    if (drag_ == TDrag::Scroll) drag_ = TDrag::None;
    const bool still = rightClick_ && !IsDrag(rightPress_, pos);
    rightClick_ = false;
    if (still && IsClick(rightPress_, pos)) DataClicked(pos, Qt::RightButton);
    if (still && !contextMenu_->isEmpty()) contextMenu_->popup(event->globalPosition().toPoint());
    return;
  }
  if (drag_ == TDrag::Range && event->button() == Qt::LeftButton) {
    drag_ = TDrag::None;
    update();
    if (std::fabs(pos.x() - dragStart_.x()) <= kRangeDragPx || !OnRangeDrag) return;
    const TLayout& l = CurrentLayout();
    const double left = std::clamp(std::min(pos.x(), dragStart_.x()), l.g.plot.left(), l.g.plot.right());
    const double right = std::clamp(std::max(pos.x(), dragStart_.x()), l.g.plot.left(), l.g.plot.right());
    const double a = l.x.FromPixel(left), b = l.x.FromPixel(right);
    OnRangeDrag(std::min(a, b), std::max(a, b));
    return;
  }
  if (drag_ != TDrag::Zoom || event->button() != Qt::LeftButton) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  drag_ = TDrag::None;
  update();
  if (!IsDrag(dragStart_, pos)) {
    if (IsClick(dragStart_, pos)) DataClicked(pos, Qt::LeftButton);
    return;
  }
  if (pos.x() < dragStart_.x() || pos.y() < dragStart_.y()) {
    UndoZoom();
    return;
  }
  const TLayout& l = CurrentLayout();
  const QRectF band = QRectF(dragStart_, pos).intersected(l.g.plot);
  const TAxisRange x{l.x.FromPixel(band.left()), l.x.FromPixel(band.right())};
  const TAxisRange y{l.y.FromPixel(band.bottom()), l.y.FromPixel(band.top())};
  if (IsUsableRange(x.min, x.max) && IsUsableRange(y.min, y.max)) SetView(x, y);
} catch (...) {
  HandlerFailed();
}

}  // namespace tsc
