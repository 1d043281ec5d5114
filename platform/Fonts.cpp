#include "platform/Fonts.h"

#include <QApplication>
#include <QStringList>
#include <QWidget>

namespace kv {

namespace {
// Draws the interface font's Chinese characters, and those a Song face lacks.
QString ChineseSans() { return QStringLiteral("Noto Sans CJK SC"); }
}  // namespace

void InstallFonts() {
  const QStringList song{QStringLiteral("Noto Serif CJK SC"), ChineseSans()};
  QFont::insertSubstitutions(QStringLiteral("宋体"), song);
  QFont::insertSubstitutions(QStringLiteral("SimSun"), song);
  QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                             QStringList{QStringLiteral("DejaVu Sans"), ChineseSans()});
  // The application font stays the platform theme's general font (the desktop's face and size,
  // "Sans Serif" 9 pt where no desktop says otherwise), and so do the fonts the theme gives
  // menus and other kinds of widget. fontconfig would take their Chinese characters from the
  // first CJK face it lists, a Japanese one under most non-Chinese locales; a substitute is
  // consulted first for characters the face lacks, and replaces a face that is not installed.
  for (const QFont& font : {QApplication::font(), QApplication::font("QMenu")}) {
    for (const QString& family : font.families()) {
      if (family.compare(ChineseSans(), Qt::CaseInsensitive) != 0 &&
          !QFont::substitutes(family).contains(ChineseSans()))
        QFont::insertSubstitution(family, ChineseSans());
    }
  }
}

QFont SongFont(int pixelSize) {
  QFont font(QStringLiteral("宋体"));
  font.setPixelSize(pixelSize);
  return font;
}

void UseInterfaceFont(QWidget* bar) { bar->setFont(QApplication::font(bar)); }

}  // namespace kv
