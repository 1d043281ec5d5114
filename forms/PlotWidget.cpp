/*
 * Shows a plot and tracks one current point in it. Mouse and keyboard both go through choose,
 * which clamps the index, stores it with setCurrent and then emits currentChanged; setCurrent
 * alone stays silent, so a listener can set a point back without a loop. The frame is laid out
 * anew at each use, so hit tests match what is painted.
 */
#include "forms/PlotWidget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace kv {

PlotWidget::PlotWidget(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  setMinimumSize(240, 180);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void PlotWidget::setData(PlotData data) {
  data_ = std::move(data);
  // An index past the new data becomes -1 without a signal; a smaller one stays and now means the
  // new data's point.
  if (current_ >= static_cast<int>(data_.x.size())) current_ = -1;
  update();
}

void PlotWidget::setCurrent(int index) {
  if (index < -1 || index >= static_cast<int>(data_.x.size())) index = -1;
  if (index == current_) return;
  current_ = index;
  update();
}

PlotFrame PlotWidget::frame() const { return FramePlot(data_, QRectF(rect()), font()); }

void PlotWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintPlot(painter, data_, frame(), font(), current_);
  if (hasFocus()) {
    painter.setPen(QPen(palette().highlight().color(), 1, Qt::DotLine));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}

void PlotWidget::choose(int index) {
  if (data_.x.empty()) return;
  // A -1 from NearestIndex becomes the first point here.
  index = std::clamp(index, 0, static_cast<int>(data_.x.size()) - 1);
  if (index == current_) return;
  setCurrent(index);
  emit currentChanged(index);
}

void PlotWidget::mouseMoveEvent(QMouseEvent* event) {
  const PlotFrame f = frame();
  if (f.inner.adjusted(-4, -4, 4, 4).contains(event->position())) choose(NearestIndex(data_, f, event->position().x()));
}

void PlotWidget::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  choose(NearestIndex(data_, frame(), event->position().x()));
}

void PlotWidget::keyPressEvent(QKeyEvent* event) {
  const int count = static_cast<int>(data_.x.size());
  // A page is a tenth of the points, 10 of 101, and at least 1 so that short data still moves.
  const int page = std::max(1, count / 10);
  const int at = current_ < 0 ? 0 : current_;
  switch (event->key()) {
    case Qt::Key_Left: choose(current_ < 0 ? 0 : at - 1); break;
    case Qt::Key_Right: choose(current_ < 0 ? 0 : at + 1); break;
    case Qt::Key_PageUp: choose(at - page); break;
    case Qt::Key_PageDown: choose(at + page); break;
    case Qt::Key_Home: choose(0); break;
    case Qt::Key_End: choose(count - 1); break;
    default: QWidget::keyPressEvent(event); return;
  }
  event->accept();
}

}  // namespace kv
