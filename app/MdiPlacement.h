#pragma once
// Where MDI children go: the platform's default placement, each new child one title bar and
// frame further down and right, wrapping before it leaves the client area, all of one size.
// Placed by us and never by QMdiArea, whose least-overlap search costs more with every window.
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <vector>

class QMdiArea;
class QMdiSubWindow;

namespace kv {

// The offset between two cascaded children: a title bar and a frame, from the style.
int MdiStep(const QMdiSubWindow* window);

// The geometry of the child numbered `index` (from 0, in creation order) in a client area of
// size `client`, with the step `step`.
QRect DefaultMdiGeometry(QSize client, int step, int index);

// Adds and places the children of one MDI area; lives as the area's child.
class MdiPlacer : public QObject {
  Q_OBJECT

 public:
  static MdiPlacer* Of(QMdiArea* area);

  // Adds `window` to the area at its default place and shows it, in front and active. A window
  // added while the area is hidden is placed when the area first has its size.
  void open(QMdiSubWindow* window);
  // The children not minimised, each `MdiStep` below and right of the previous one in stacking
  // order (the active one in front), at the default size, wrapping like the placement.
  void cascade();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit MdiPlacer(QMdiArea* area);
  void place(QMdiSubWindow* window, int index);

  QMdiArea* area_;
  QObject* viewport_;
  int created_ = 0;
  struct Pending {
    QPointer<QMdiSubWindow> window;
    int index;
    QRect given;
  };
  // Windows added before the area was shown, placed again while its size settles.
  std::vector<Pending> pending_;
};

}  // namespace kv
