#pragma once
// Where MDI children go: the platform's default placement, each new child one title bar and
// frame further down and right, wrapping before it leaves the client area, all of one size;
// and where the window commands put them, cascaded or tiled, however many there are.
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

// The geometries of `count` cascaded children, in the order they stack (the last in front). As
// many as the default placement fits before it wraps are placed as it places them; more get
// lower windows, and past a smallest height further cascades to the right, each column as
// wide as its shift so that every title bar keeps its left end and some of its caption in sight.
// Only when even that runs out do later windows start again at the first place.
std::vector<QRect> CascadeGeometries(QSize client, int step, int count);

// The geometries of `count` tiled children, the one in front first: one above the other, each
// as wide as the client area; when they would be lower than `lowest`, in columns of equal width
// filled top to bottom, a column with fewer windows giving each more height. Together they cover
// the client area exactly.
std::vector<QRect> TileGeometries(QSize client, int lowest, int count);

// Adds and places the children of one MDI area; lives as the area's child.
class MdiPlacer : public QObject {
  Q_OBJECT

 public:
  static MdiPlacer* Of(QMdiArea* area);

  // Adds `window` to the area at its default place and shows it, in front and active. A window
  // added while the area is hidden is placed when the area first has its size.
  void open(QMdiSubWindow* window);
  // The children not minimised, cascaded (CascadeGeometries) in stacking order, the active one in
  // front.
  void cascade();
  // The children not minimised, tiled (TileGeometries), the active one first.
  void tile();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit MdiPlacer(QMdiArea* area);
  void place(QMdiSubWindow* window, int index);
  // The children to arrange, in stacking order with the active one last.
  std::vector<QMdiSubWindow*> arranged() const;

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
