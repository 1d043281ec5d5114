#pragma once
// Two kinds of text, as on the desktop the program runs on. The forms (calculator dialogs,
// record windows, the main window's panes) are designed in "宋体" at 12 pixels and keep it, so
// that their fields and captions fit the places they were laid out for. What the platform draws
// for every program — menus, message boxes, the status bar, tabs, Qt's own file and progress
// dialogs — takes the desktop's interface font at the desktop's size, as its neighbours do.
#include <QFont>

class QWidget;

namespace kv {

// Maps the faces the forms are designed in ("宋体"/SimSun, "MS Sans Serif") to installed faces
// with Chinese glyphs, and gives the desktop's interface font a Chinese sans for the characters
// its own face lacks, independent of the user's locale. Call once after QApplication, before
// the first window.
void InstallFonts();

// "宋体" at the given pixel height, the font of every form.
QFont SongFont(int pixelSize = 12);

// For a bar that lies inside a form (a menu bar, a status bar, a tab bar): the font the platform
// gives its kind, instead of the form's own, which it would otherwise inherit.
void UseInterfaceFont(QWidget* bar);

}  // namespace kv
