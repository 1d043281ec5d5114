#include "platform/Fonts.h"

#include <QStringList>

namespace kv {

void InstallFontSubstitutions() {
  const QStringList song{QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC")};
  QFont::insertSubstitutions(QStringLiteral("宋体"), song);
  QFont::insertSubstitutions(QStringLiteral("SimSun"), song);
  QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                             QStringList{QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK SC")});
}

QFont SongFont(int pixelSize) {
  QFont font(QStringLiteral("宋体"));
  font.setPixelSize(pixelSize);
  return font;
}

}  // namespace kv
