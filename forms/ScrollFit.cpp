#include "forms/ScrollFit.h"

#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>

namespace kv {

QSize FittedClientSize(QSize designed, QSize room, int barExtent) {
  bool across = designed.width() > room.width();  // a horizontal bar is needed
  bool down = designed.height() > room.height();  // a vertical one
  if (down && !across) across = designed.width() + barExtent > room.width();
  if (across && !down) down = designed.height() + barExtent > room.height();
  const QSize wanted = designed + QSize(down ? barExtent : 0, across ? barExtent : 0);
  return wanted.boundedTo(room);
}

QScrollArea* PutInScrollFrame(QWidget* form, QSize designed) {
  const QList<QWidget*> controls = form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  QWidget* focus = form->focusWidget();  // a moved control loses the focus
  auto* frame = new QScrollArea(form);
  frame->setObjectName(QStringLiteral("ScrollFrame"));
  frame->setFrameShape(QFrame::NoFrame);
  frame->setFocusPolicy(Qt::NoFocus);
  frame->setWidgetResizable(false);
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("ScrollPage"));
  page->setFixedSize(designed);
  // The page joins the form's window before the controls move onto it: moved within one window,
  // a control keeps its place in the tab order.
  frame->setWidget(page);
  for (QWidget* control : controls) {
    if (!control->isWindow()) control->setParent(page);  // at the same place on the page
  }
  if (focus) focus->setFocus();
  auto* fill = new QVBoxLayout(form);
  fill->setContentsMargins(0, 0, 0, 0);
  fill->addWidget(frame);
  return frame;
}

namespace {

// The first of the window and the windows it belongs to that has a frame, or none.
const QWidget* FramedWindow(const QWidget* window) {
  for (const QWidget* w = window; w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr)
    if (w->frameGeometry() != w->geometry()) return w;
  return nullptr;
}

}  // namespace

QMargins FrameMargins(const QWidget* window) {
  const QWidget* framed = FramedWindow(window);
  if (!framed) return {};
  const QRect outer = framed->frameGeometry();
  const QRect inner = framed->geometry();
  return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                  outer.bottom() - inner.bottom());
}

QSize FrameExtent(const QWidget* window) {
  const QWidget* framed = FramedWindow(window);
  if (!framed) return {0, 0};
  const QMargins sides = FrameMargins(framed);
  const QSize drawn = framed->frameGeometry().size() - framed->geometry().size();
  return drawn.expandedTo(QSize(sides.left() + sides.right(), sides.top() + sides.bottom()));
}

QPoint KeptOnScreen(QRect frame, QRect available) {
  const int x = std::max(available.left(), std::min(frame.left(), available.right() + 1 - frame.width()));
  const int y = std::max(available.top(), std::min(frame.top(), available.bottom() + 1 - frame.height()));
  return {x, y};
}

}  // namespace kv
