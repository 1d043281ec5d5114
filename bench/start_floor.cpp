// The toolkit's floor for start-up: a maximised main window holding an MDI area, shown.
// With the argument "cjk" the window also shows one Chinese menu title in the Song face the
// program uses, which brings in the font database and the Chinese font: what any window with
// Chinese text pays.
#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenuBar>

#include <cstring>

#include "Child.h"

int main(int argc, char** argv) {
  const qint64 start = kvbench::ProcessStartNs();
  kvbench::PrepareEnvironment();
  QApplication app(argc, argv);
  QMainWindow window;
  window.setCentralWidget(new QMdiArea);
  if (argc > 1 && std::strcmp(argv[1], "cjk") == 0) {
    QFont::insertSubstitution(QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC"));
    QFont song(QStringLiteral("SimSun"));
    song.setPixelSize(12);
    window.setFont(song);
    window.menuBar()->addMenu(QStringLiteral("文件(&File)"));
  }
  window.showMaximized();
  if (!kvbench::WaitPainted(&window)) return 3;
  kvbench::ReportAndExit(kvbench::MonotonicNs() - start);
}
