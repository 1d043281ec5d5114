#pragma once
// A form of fixed design larger than the screen it opens on (a 784 × 510 dialog on a
// 1366 × 768 screen scaled by 1.5 has 512 pixels of height in all) keeps its layout and shows
// it inside a frame that fits, scrolling, so that every control, the buttons at its foot
// included, can still be reached. Where the form fits, the frame is exactly its designed size
// and shows no scroll bar.
#include <QMargins>
#include <QRect>
#include <QSize>
#include <optional>

class QScrollArea;
class QWidget;

namespace kv {

// The client size of the frame for a design of `designed` in `room`: the design itself when it
// fits, otherwise as much of it as fits plus the scroll bars (each `barExtent` thick) it then
// needs — a bar for one direction can make the other run out of room too.
QSize FittedClientSize(QSize designed, QSize room, int barExtent);

// Moves the form's controls onto a page of the designed size inside a borderless scroll frame
// that fills the form; their geometry, tab order and focus are unchanged.
QScrollArea* PutInScrollFrame(QWidget* form, QSize designed);

// The frame round `window` as its platform window reports it now (its sides around the client
// area), or none while the window is hidden or not yet framed. Not QWidget::frameGeometry(): Qt
// refreshes that copy only when the window moves, and a manager that frames a window where it
// stands leaves it stale (unframed, or as it read while the frame was still being built).
std::optional<QMargins> ReportedFrame(const QWidget* window);

// The reported frame of the first of the window and the windows it belongs to that has one.
std::optional<QMargins> OwnOrOwnersFrame(const QWidget* window);

// The whole width and height a frame of these sides adds to the client area.
QSize FrameExtent(QMargins sides);

// Where a window of `frame` (the frame's outer size and place) lies inside `available` once
// moved as little as possible to keep its top-left corner, and as much as fits, on the screen.
QPoint KeptOnScreen(QRect frame, QRect available);

}  // namespace kv
