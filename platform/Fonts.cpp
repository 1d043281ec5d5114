#include "platform/Fonts.h"

#include <QApplication>
#include <QStringList>

namespace kv {

void InstallFonts() {
  const QStringList song{QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC")};
  QFont::insertSubstitutions(QStringLiteral("宋体"), song);
  QFont::insertSubstitutions(QStringLiteral("SimSun"), song);
  QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                             QStringList{QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK SC")});
  // Menus, the window list and every text document start from the application font. Chinese
  // Windows shows menus in 宋体 9 pt (12 pixels); with the forms' own face there is one face
  // to load at start-up instead of two (each costs ~10 % of the start-up time).
  QApplication::setFont(SongFont(12));
}

QFont SongFont(int pixelSize) {
  QFont font(QStringLiteral("宋体"));
  font.setPixelSize(pixelSize);
  return font;
}

}  // namespace kv
