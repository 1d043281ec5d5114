#pragma once
// Where a dialog appears on the screen, the same at every showing. Qt moves a window by its
// frame, but a window shown for the first time has no frame yet: the desktop then puts its
// client area where the frame was meant to go, and every later showing, the frame known, lands
// lower by the title bar (or half of it when centred). Placing the client area instead gives
// one place from the first showing on. Call from the window's showEvent, before it is mapped.
#include <QPoint>

class QWidget;

namespace kv {

// The client area's top-left corner at `topLeft`.
void PlaceClientArea(QWidget* window, QPoint topLeft);
// The client area centred on the primary screen's available area.
void CentreClientArea(QWidget* window);

}  // namespace kv
