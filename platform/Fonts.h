#pragma once
#include <QFont>

namespace kv {

// Maps the faces the forms are designed in ("宋体"/SimSun, "MS Sans Serif") to installed
// faces with Chinese glyphs, independent of the user's locale, and makes "宋体" at 12 pixels the
// application font. Call once after QApplication.
void InstallFonts();

// "宋体" at the given pixel height, the font of every form.
QFont SongFont(int pixelSize = 12);

}  // namespace kv
