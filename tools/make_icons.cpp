// Writes the program icon as PNG files for the desktop's icon theme:
//   make_icons <folder>   ->  <folder>/<size>x<size>/kelvora.png
#include <QApplication>
#include <QDir>

#include "platform/Pictures.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc < 2) return 2;
  const QIcon icon = kv::DrawProgramIcon();
  for (int size : {16, 32, 48, 64, 128, 256}) {
    const QString folder = QStringLiteral("%1/%2x%2").arg(QString::fromLocal8Bit(argv[1])).arg(size);
    QDir().mkpath(folder);
    if (!icon.pixmap(size, size).save(folder + QStringLiteral("/kelvora.png"))) return 1;
  }
  return 0;
}
