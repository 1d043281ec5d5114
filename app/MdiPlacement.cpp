#include "app/MdiPlacement.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QSignalBlocker>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>
#include <algorithm>

namespace kv {

int MdiStep(const QMdiSubWindow* window) {
  const QStyle* style = window->style();
  return style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window) +
         style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, window);
}

QRect DefaultMdiGeometry(QSize client, int step, int index) {
  step = qMax(1, step);
  const int wraps = client.height() / (3 * step);  // k: the last offset that still fits
  const int offset = step * (index % (wraps + 1));
  return {offset, offset, qMax(1, client.width() - wraps * step), qMax(1, client.height() - wraps * step)};
}

std::vector<QRect> CascadeGeometries(QSize client, int step, int count) {
  step = qMax(1, step);
  const int width = client.width();
  const int height = client.height();
  const int wraps = height / (3 * step);
  int rows = wraps + 1;
  int columns = 1;
  if (count > rows) {
    const int lowest = qMax(height / 3, 4 * step);
    const int mostRows = qMax(wraps + 1, (height - lowest) / step + 1);
    // A title bar under the next column shows from its left end to where that column starts.
    const int leastInSight = 6 * step;
    const auto inSight = [&](int r, int c) { return (width - (r - 1) * step) / c - (r - 1) * step >= leastInSight; };
    // The fewest columns that take every window; failing that, the most windows in sight.
    for (int c = 1; c <= width / leastInSight; ++c) {
      int fit = qMin(mostRows, (count + c - 1) / c);
      while (fit > 1 && !inSight(fit, c)) --fit;
      if (!inSight(fit, c)) continue;
      if (fit * c > rows * columns) {
        rows = fit;
        columns = c;
      }
      if (fit * c >= count) break;
    }
  }
  const int windowHeight = qMax(1, height - (rows - 1) * step);
  const int windowWidth = qMax(1, (width - (rows - 1) * step) / columns);
  std::vector<QRect> geometries;
  geometries.reserve(qMax(0, count));
  for (int i = 0; i < count; ++i) {
    const int place = i % (rows * columns);
    const int column = place / rows;
    const int row = place % rows;
    geometries.emplace_back(column * windowWidth + row * step, row * step, windowWidth, windowHeight);
  }
  return geometries;
}

std::vector<QRect> TileGeometries(QSize client, int lowest, int count) {
  std::vector<QRect> geometries;
  if (count <= 0) return geometries;
  lowest = qMax(1, lowest);
  const int mostRows = qMax(1, client.height() / lowest);
  const int columns = (count + mostRows - 1) / mostRows;
  geometries.reserve(count);
  for (int column = 0; column < columns; ++column) {
    // The first columns take one window more when they do not share evenly.
    const int inColumn = count / columns + (column < count % columns ? 1 : 0);
    const int left = client.width() * column / columns;
    const int right = client.width() * (column + 1) / columns;
    for (int row = 0; row < inColumn; ++row) {
      const int top = client.height() * row / inColumn;
      const int bottom = client.height() * (row + 1) / inColumn;
      geometries.emplace_back(left, top, right - left, bottom - top);
    }
  }
  return geometries;
}

MdiPlacer* MdiPlacer::Of(QMdiArea* area) {
  if (auto* placer = area->findChild<MdiPlacer*>(QString(), Qt::FindDirectChildrenOnly)) return placer;
  return new MdiPlacer(area);
}

MdiPlacer::MdiPlacer(QMdiArea* area) : QObject(area), area_(area), viewport_(area->viewport()) {
  viewport_->installEventFilter(this);
}

void MdiPlacer::place(QMdiSubWindow* window, int index) {
  window->setGeometry(DefaultMdiGeometry(area_->viewport()->size(), MdiStep(window), index));
}

namespace {

bool StaysOnTop(const QWidget* window) { return window->windowFlags() & Qt::WindowStaysOnTopHint; }

// Gives `window` the stays-on-top flag without telling it, or takes it away again.
void HoldOnTop(QMdiSubWindow* window, bool hold) {
  if (window) window->overrideWindowFlags(window->windowFlags().setFlag(Qt::WindowStaysOnTopHint, hold));
}

}  // namespace

void MdiPlacer::open(QMdiSubWindow* window) {
  const int index = created_++;
  // QMdiArea raises the new child when it is added, the previously active one when that is
  // deactivated and the new one again when it is activated; each raise walks every child and
  // looks each one up in the area's list, unless the child raised stays on top. While no child
  // stays on top the walk changes nothing, so the two hold the flag for those steps only, and
  // afterwards their flags, the new one's system menu (whose one checkable item is "Stay on
  // Top") and their stacking are an ordinary child's.
  const QList<QMdiSubWindow*> children = area_->subWindowList();
  const bool borrow = std::none_of(children.begin(), children.end(), StaysOnTop) && !StaysOnTop(window);
  QMdiSubWindow* previous = borrow ? area_->activeSubWindow() : nullptr;
  if (borrow) HoldOnTop(window, true);
  // QMdiArea searches for the least-overlapping spot of every child it adds, at a cost that
  // grows with the number of children, unless the child has no size yet.
  window->resize(0, 0);
  area_->addSubWindow(window);
  if (area_->isVisible()) {
    pending_.clear();  // the area has its size: the first windows stay where they are
    place(window, index);
  } else {
    place(window, index);  // marks it moved, so QMdiArea does not place it when shown
    pending_.push_back({window, index, window->geometry()});
  }
  HoldOnTop(previous, true);
  window->show();
  HoldOnTop(previous, false);
  if (!borrow) return;
  HoldOnTop(window, false);
  if (QMenu* menu = window->systemMenu()) {
    for (QAction* action : menu->actions()) {
      if (!action->isCheckable()) continue;
      const QSignalBlocker quiet(action);  // its toggle would set the flag again
      action->setChecked(false);
    }
  }
}

bool MdiPlacer::eventFilter(QObject* watched, QEvent* event) {
  // The viewport as it was seen at the start: while the area is destroyed it still reports
  // events, but is no scroll area any more.
  if (watched == viewport_ && !pending_.empty() && area_->isVisible() &&
      (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
    for (Pending& p : pending_) {
      // A window moved, resized or maximised since is the user's, no longer ours to place.
      if (!p.window || p.window->isMaximized() || p.window->isMinimized() || p.window->geometry() != p.given)
        continue;
      place(p.window, p.index);
      p.given = p.window->geometry();
    }
  }
  return QObject::eventFilter(watched, event);
}

std::vector<QMdiSubWindow*> MdiPlacer::arranged() const {
  std::vector<QMdiSubWindow*> windows;
  for (QMdiSubWindow* child : area_->subWindowList(QMdiArea::StackingOrder))
    if (child->isVisible() && !child->isMinimized()) windows.push_back(child);
  QMdiSubWindow* active = area_->activeSubWindow();
  if (auto it = std::find(windows.begin(), windows.end(), active); it != windows.end()) {
    windows.erase(it);
    windows.push_back(active);
  }
  return windows;
}

void MdiPlacer::cascade() {
  const std::vector<QMdiSubWindow*> windows = arranged();
  if (windows.empty()) return;
  pending_.clear();
  const std::vector<QRect> geometries =
      CascadeGeometries(area_->viewport()->size(), MdiStep(windows.front()), int(windows.size()));
  for (size_t i = 0; i < windows.size(); ++i) {
    if (windows[i]->isMaximized()) windows[i]->showNormal();
    windows[i]->setGeometry(geometries[i]);
  }
  windows.back()->raise();  // the others keep their stacking; the active one comes in front
}

void MdiPlacer::tile() {
  std::vector<QMdiSubWindow*> windows = arranged();
  if (windows.empty()) return;
  pending_.clear();
  std::reverse(windows.begin(), windows.end());  // the window in front goes first, on top
  // Lower than three title bars a window shows no line of its text.
  const std::vector<QRect> geometries =
      TileGeometries(area_->viewport()->size(), 3 * MdiStep(windows.front()), int(windows.size()));
  for (size_t i = 0; i < windows.size(); ++i) {
    if (windows[i]->isMaximized()) windows[i]->showNormal();
    windows[i]->setGeometry(geometries[i]);
  }
}

}  // namespace kv
