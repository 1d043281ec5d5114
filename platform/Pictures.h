#pragma once
// The program's pictures, drawn from code so that they are sharp and need no image files.
#include <QIcon>
#include <QPixmap>

class QPainter;

namespace kv {

// Draws a picture on a grid × grid square; the icon calls it for every pixel size and device
// pixel ratio it is shown at, so the picture stays sharp on scaled screens.
using Drawing = void (*)(QPainter&);
QIcon DrawnIcon(Drawing draw, int grid);

QIcon ProgramIcon();
// The program icon with all its sizes drawn at once, for the desktop's icon files
// (resources/icons, made by the `icons` target).
QIcon DrawProgramIcon();
QIcon NoteIcon();
// The main menu's image list: 0 open, 1 save, 2 file, 3 information, 4 error.
QIcon LstMainPicture(int index);
constexpr int kLstMainCount = 5;
// The picture on close-kind buttons.
QIcon CloseGlyph();

}  // namespace kv
