/*
 * Helps a form of fixed size open on a screen that may be too small for it. One part computes the
 * client size and moves the form's controls into a scroll area; the other measures the window's
 * frame and finds a position on the screen. The functions share no state.
 */
#include "forms/ScrollFit.h"

#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace kv {

QSize FittedClientSize(QSize designed, QSize room, int barExtent) {
  bool across = designed.width() > room.width();  // a horizontal bar is needed
  bool down = designed.height() > room.height();  // a vertical one
  // One bar takes room from the other direction: a 784 × 510 design in 800 × 500 with bars of 17
  // needs a vertical bar, 784 + 17 exceeds 800, so both are needed and the result is bounded to
  // 800 × 500.
  if (down && !across) across = designed.width() + barExtent > room.width();
  if (across && !down) down = designed.height() + barExtent > room.height();
  const QSize wanted = designed + QSize(down ? barExtent : 0, across ? barExtent : 0);
  return wanted.boundedTo(room);
}

QScrollArea* PutInScrollFrame(QWidget* form, QSize designed) {
  // Listed before the scroll frame exists, as that is a child of the form too and must not move
  // into itself.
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

std::optional<QMargins> ReportedFrame(const QWidget* window) {
  const QWindow* handle = window->windowHandle();
  if (!handle || !window->isVisible()) return std::nullopt;
  const QRect outer = handle->frameGeometry();
  const QRect inner = handle->geometry();
  if (outer == inner || !outer.contains(inner)) return std::nullopt;
  return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                  outer.bottom() - inner.bottom());
}

std::optional<QMargins> OwnOrOwnersFrame(const QWidget* window) {
  for (const QWidget* w = window; w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr)
    if (const std::optional<QMargins> frame = ReportedFrame(w)) return frame;
  return std::nullopt;
}

QSize FrameExtent(QMargins sides) { return {sides.left() + sides.right(), sides.top() + sides.bottom()}; }

QPoint KeptOnScreen(QRect frame, QRect available) {
  // QRect::right() is the last column inside, hence the + 1. The outer max wins for a frame wider
  // than the screen, which then starts at the left edge.
  const int x = std::max(available.left(), std::min(frame.left(), available.right() + 1 - frame.width()));
  const int y = std::max(available.top(), std::min(frame.top(), available.bottom() + 1 - frame.height()));
  return {x, y};
}

}  // namespace kv
