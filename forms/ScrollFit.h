#pragma once
// A form of fixed design larger than the screen it opens on (a 784 × 510 dialog on a
// 1366 × 768 screen scaled by 1.5 has 512 pixels of height in all) keeps its layout and shows
// it inside a frame that fits, scrolling, so that every control, the buttons at its foot
// included, can still be reached. Where the form fits, the frame is exactly its designed size
// and shows no scroll bar.
#include <QMargins>
#include <QRect>
#include <QSize>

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

// The window frame's extent around a top-level widget's client area: its own once the window
// system has framed it (kept while it is hidden between showings), else that of the window it
// belongs to, else none.
QMargins FrameMargins(const QWidget* window);

// The frame's whole width and height around the client area, of the window FrameMargins takes
// it from: at a fractional scale the frame as drawn can be a pixel more than its sides add up to.
QSize FrameExtent(const QWidget* window);

// Where a window of `frame` (the frame's outer size and place) lies inside `available` once
// moved as little as possible to keep its top-left corner, and as much as fits, on the screen.
QPoint KeptOnScreen(QRect frame, QRect available);

}  // namespace kv
