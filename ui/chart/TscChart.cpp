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
constexpr double kTopLegendEntryGapPx = 14;
constexpr double kTopLegendShare = 1.0 / 3;
// Legend entries that stand for no named series.
constexpr int kCurveEntry = -1;
constexpr int kMoreEntry = -2;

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
  // Per legend entry: the named series it stands for, kCurveEntry (the curve's line) or kMoreEntry.
  std::vector<int> legendSeries;
  // Per entry of a legend on top: the left end of its symbol, on the entry's middle line.
  std::vector<QPointF> legendAt;
  // What the plot needs on its own from the left side to the axis and from the right side to the
  // plot's right end (see AlignPlotWith).
  double needLeft = 0;
  double needRight = 0;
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

TChart::~TChart() { AlignPlotWith(nullptr); }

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

void TChart::SetLeftAxisAroundZero(bool around) {
  aroundZero_ = around;
  Invalidate();
  update();
}

void TChart::SetLegendPlace(TLegendPlace place) {
  legendPlace_ = place;
  Invalidate();
  update();
}

void TChart::AlignPlotWith(TChart* other) {
  if (other == this) other = nullptr;
  if (alignedWith_ != nullptr) {
    alignedWith_->alignedWith_ = nullptr;
    alignedWith_->Invalidate();
    alignedWith_->update();
  }
  if (other != nullptr && other->alignedWith_ != nullptr) other->AlignPlotWith(nullptr);
  alignedWith_ = other;
  if (other != nullptr) other->alignedWith_ = this;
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

void TChart::SetCurveScale(double factor) {
  if (!(factor > 0) || !std::isfinite(factor)) factor = 1;
  if (factor == curveScale_) return;
  curveScale_ = factor;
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

void TChart::Invalidate() {
  layoutValid_ = false;
  // The other chart's plot follows this one's needs.
  if (alignedWith_ != nullptr && alignedWith_->layoutValid_) {
    alignedWith_->layoutValid_ = false;
    alignedWith_->update();
  }
}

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

void TChart::BuildLayout(TLayout& l, bool alone) const {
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
    // The curve as drawn: scaled by a positive factor, its span scales with it.
    if (sy && curveScale_ != 1) sy = TAxisRange{sy->min * curveScale_, sy->max * curveScale_};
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
    if (aroundZero_ && sy) {
      const double largest = std::max(std::fabs(sy->min), std::fabs(sy->max));
      if (largest > 0 && largest <= DBL_MAX / 10) {
        const double m = NiceStepAtLeast(largest).Value();
        sy = TAxisRange{-m, m};
      }
    }
    rx = fixedX_ ? *fixedX_ : sx ? AutomaticRange(sx->min, sx->max) : TAxisRange{};
    ry = sy ? AutomaticRange(sy->min, sy->max) : TAxisRange{};
    l.xShown = sx.has_value() || fixedX_.has_value();
    l.yShown = sy.has_value();
  }

  if (legendPlace_ == TLegendPlace::Right) BuildRightLegend(l, fm);
  if (legendPlace_ == TLegendPlace::Top) BuildTopLegend(l, fm);
  const double plotRight =
      l.g.legendRows > 0 && legendPlace_ == TLegendPlace::Right ? l.g.legend.left() - kLegendGapPx : l.inner.right();
  const double plotTop = l.g.legendRows > 0 && legendPlace_ == TLegendPlace::Top ? l.g.legend.bottom() + kLabelGapPx
                                                                                : l.inner.top();

  // The 3-D box: front face plus the depth up and to the right.
  const double regionLeft = l.inner.left();
  const double regionTop = std::round(plotTop + th / 2);
  const double bottomTitle = bottomAxisTitle_.isEmpty() ? 0 : th + kLabelGapPx;
  const double regionBottom = l.inner.bottom() - (kTickPx + kLabelGapPx + th) - bottomTitle;
  double regionRight = plotRight;
  const double regionHeight = std::max(0.0, regionBottom - regionTop);
  l.needRight = w - regionRight;
  // What the chart lined up with needs on its own.
  std::unique_ptr<TLayout> other;
  if (alignedWith_ != nullptr && !alone) {
    other = std::make_unique<TLayout>();
    alignedWith_->BuildLayout(*other, true);
    regionRight = std::min(regionRight, w - other->needRight);
  }
  const double regionWidth = std::max(0.0, regionRight - regionLeft);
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
  double frontLeft = std::ceil(regionLeft + th + kLabelGapPx + widestY + kLabelGapPx + kTickPx + 1);
  l.needLeft = frontLeft;
  if (other) frontLeft = std::max(frontLeft, other->needLeft);
  const double frontRight = std::max(frontLeft, regionRight - depth);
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

QString TChart::MoreEntriesText(std::size_t n) { return QStringLiteral("ほか %1 件").arg(n); }

std::vector<std::pair<std::string, int>> TChart::NamedLegendEntries() const {
  std::vector<std::pair<std::string, int>> entries;
  if (named_.empty()) return entries;
  if (CurveInLegend()) entries.emplace_back(curveTitle_.toStdString(), kCurveEntry);
  for (std::size_t i = 0; i < named_.size(); ++i) entries.emplace_back(named_[i]->name.toStdString(), static_cast<int>(i));
  return entries;
}

// A box right of the plot: one row per point from the first (the window's chart), or per named
// series, as many as fit under its top; named series that do not fit are counted in the last row.
void TChart::BuildRightLegend(TLayout& l, const QFontMetricsF& fm) const {
  const double th = l.textHeight;
  const double legendTop = std::floor(l.inner.top() + kLegendTopFraction * l.inner.height());
  const double rowSpace = l.inner.bottom() - legendTop - 2 * kLegendPaddingPx - 2 - kLegendShadowPx;
  const std::size_t fit = rowSpace > 0 ? static_cast<std::size_t>(rowSpace / th) : 0;
  const std::vector<std::pair<std::string, int>> named = NamedLegendEntries();
  const std::size_t entries = named_.empty() ? series_.Count() : named.size();
  const std::size_t rows = std::min(fit, entries);
  if (rows == 0) return;
  double widest = 0;
  for (std::size_t i = 0; i < rows; ++i) {
    if (named_.empty()) {
      l.legend.push_back(ChartValueText(series_.YValues()[i], numberFormat_));
      l.legendSeries.push_back(kCurveEntry);
    } else if (rows < entries && i + 1 == rows) {
      l.legend.push_back(MoreEntriesText(entries - i).toStdString());
      l.legendSeries.push_back(kMoreEntry);
    } else {
      l.legend.push_back(named[i].first);
      l.legendSeries.push_back(named[i].second);
    }
    widest = std::max(widest, fm.horizontalAdvance(ToQString(l.legend.back())));
  }
  const double legendWidth = std::ceil(2 + 2 * kLegendPaddingPx + kLegendSymbolPx + kLegendPaddingPx + widest);
  const double legendHeight = static_cast<double>(rows) * th + 2 * kLegendPaddingPx + 2;
  l.g.legend = QRectF(l.inner.right() - kLegendShadowPx - legendWidth, legendTop, legendWidth, legendHeight);
  l.g.legendRows = rows;
}

namespace {

// Entries laid out in rows of at most a given width, each row centred.
struct TFlow {
  std::vector<double> at;         // the left end of each entry
  std::vector<std::size_t> rowOf;  // its row, 0 for the first
  std::size_t rows = 0;
};

TFlow FlowEntries(const std::vector<double>& widths, double left, double width) {
  std::vector<double> at(widths.size());
  std::vector<std::size_t> rowOf(widths.size());
  std::vector<double> rowWidth(1, 0);
  for (std::size_t i = 0; i < widths.size(); ++i) {
    double& used = rowWidth.back();
    if (used > 0 && used + kTopLegendEntryGapPx + widths[i] > width) rowWidth.push_back(0);
    double& row = rowWidth.back();
    if (row > 0) row += kTopLegendEntryGapPx;
    at[i] = row;
    row += widths[i];
    rowOf[i] = rowWidth.size() - 1;
  }
  for (std::size_t i = 0; i < widths.size(); ++i)
    at[i] += left + std::max(0.0, std::floor((width - rowWidth[rowOf[i]]) / 2));
  return {at, rowOf, widths.empty() ? 0 : rowWidth.size()};
}

}  // namespace

// Rows between the title and the plot, entries side by side, at most kTopLegendShare of the
// chart's height; where they cannot hold every entry, the last one counts those left out.
void TChart::BuildTopLegend(TLayout& l, const QFontMetricsF& fm) const {
  const std::vector<std::pair<std::string, int>> named = NamedLegendEntries();
  if (named.empty()) return;
  const double th = l.textHeight;
  const std::size_t maxRows = std::max<std::size_t>(1, static_cast<std::size_t>(kTopLegendShare * l.inner.height() / th));
  const auto width = [&](const QString& text) {
    return std::ceil(kLegendSymbolPx + kLegendPaddingPx + fm.horizontalAdvance(text));
  };
  std::vector<double> widths;
  for (const auto& entry : named) widths.push_back(width(ToQString(entry.first)));
  // Shown: the first `shown` entries, and the count of the rest where that is not all.
  std::size_t shown = named.size();
  TFlow flow = FlowEntries(widths, l.inner.left(), l.inner.width());
  while (flow.rows > maxRows && shown > 0) {
    --shown;
    std::vector<double> some(widths.begin(), widths.begin() + static_cast<std::ptrdiff_t>(shown));
    some.push_back(width(MoreEntriesText(named.size() - shown)));
    flow = FlowEntries(some, l.inner.left(), l.inner.width());
  }
  if (flow.rows > maxRows) return;
  for (std::size_t i = 0; i < flow.at.size(); ++i) {
    const bool more = i == shown;
    l.legend.push_back(more ? MoreEntriesText(named.size() - shown).toStdString() : named[i].first);
    l.legendSeries.push_back(more ? kMoreEntry : named[i].second);
  }
  for (std::size_t i = 0; i < flow.at.size(); ++i)
    l.legendAt.emplace_back(flow.at[i], std::round(l.inner.top() + (static_cast<double>(flow.rowOf[i]) + 0.5) * th));
  l.g.legend = QRectF(l.inner.left(), l.inner.top(), l.inner.width(), static_cast<double>(flow.rows) * th);
  l.g.legendRows = flow.rows;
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
  fixedX_.reset();
  Invalidate();
  update();
  ViewChanged();
}

void TChart::SetBottomAxisRange(TAxisRange range) {
  if (!IsUsableRange(range.min, range.max)) return;
  if (automatic_) {
    fixedX_ = range;
  } else {
    viewX_ = range;
  }
  Invalidate();
  update();
}

void TChart::SetView(TAxisRange x, TAxisRange y) {
  automatic_ = false;
  viewX_ = x;
  viewY_ = y;
  Invalidate();
  update();
  ViewChanged();
}

void TChart::ViewChanged() {
  if (OnViewChanged) OnViewChanged();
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
  const std::vector<QLineF> lines = LineSegments(series_, l, curveScale_);
  p.setPen(QPen(kSeriesColor, 1));
  p.drawLines(lines.data(), static_cast<int>(lines.size()));
}

std::vector<QLineF> TChart::LineSegments(const TFastLineSeries& series, const TLayout& l, double yScale) {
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
    double x0 = lastX, y0 = lastY, x1 = xs[i], y1 = ys[i] * yScale;
    if (haveLast && ClipToView(x0, y0, x1, y1, vx, vy)) {
      lines.emplace_back(l.x.ToPixel(x0), l.y.ToPixel(y0), l.x.ToPixel(x1), l.y.ToPixel(y1));
    }
    lastX = xs[i];
    lastY = ys[i] * yScale;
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
    const double y = ys[i] * yScale;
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
      const double yi = ys[i] * yScale;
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

void TChart::PaintLegendSymbol(QPainter& p, int series, QPointF left) const {
  if (series == kMoreEntry) return;
  const QPointF right = left + QPointF(kLegendSymbolPx, 0);
  if (series == kCurveEntry) {
    p.setPen(QPen(kSeriesColor, 1));
    p.drawLine(left, right);
    return;
  }
  const TSeriesStyle& style = named_[static_cast<std::size_t>(series)]->style;
  p.setPen(QPen(style.color, style.width, style.line));
  if (style.markers) {
    p.drawEllipse(QPointF(left.x() + kLegendSymbolPx / 2, left.y()), kMarkerRadiusPx, kMarkerRadiusPx);
  } else {
    p.drawLine(left, right);
  }
}

void TChart::PaintLegend(QPainter& p, const TLayout& l) const {
  if (l.g.legendRows == 0) return;
  const double th = l.textHeight;
  p.setBrush(Qt::NoBrush);
  if (legendPlace_ == TLegendPlace::Top) {
    for (std::size_t i = 0; i < l.legend.size(); ++i) {
      const QPointF at = l.legendAt[i];
      const bool more = l.legendSeries[i] == kMoreEntry;
      PaintLegendSymbol(p, l.legendSeries[i], at);
      const double textLeft = more ? at.x() : at.x() + kLegendSymbolPx + kLegendPaddingPx;
      p.setPen(Qt::black);
      p.drawText(QRectF(textLeft, at.y() - th / 2, l.inner.right() - textLeft, th), Qt::AlignLeft | Qt::AlignVCenter,
                 ToQString(l.legend[i]));
    }
    return;
  }
  const QRectF& box = l.g.legend;
  p.fillRect(box.translated(kLegendShadowPx, kLegendShadowPx), Qt::black);
  p.fillRect(box, Qt::white);
  p.setPen(QPen(Qt::black, 1));
  p.drawRect(box.adjusted(0, 0, -1, -1));

  const double symbolLeft = box.left() + 1 + kLegendPaddingPx;
  const double textLeft = symbolLeft + kLegendSymbolPx + kLegendPaddingPx;
  for (std::size_t i = 0; i < l.legend.size(); ++i) {
    const double top = box.top() + 1 + kLegendPaddingPx + static_cast<double>(i) * th;
    const double middle = std::round(top + th / 2);
    PaintLegendSymbol(p, l.legendSeries[i], QPointF(symbolLeft, middle));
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
