// The toolkit's floor for start-up: a maximised main window holding an MDI area, shown.
#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>

#include "Child.h"

int main(int argc, char** argv) {
  const qint64 start = kvbench::ProcessStartNs();
  kvbench::PrepareEnvironment();
  QApplication app(argc, argv);
  QMainWindow window;
  window.setCentralWidget(new QMdiArea);
  window.showMaximized();
  if (!kvbench::WaitPainted(&window)) return 3;
  kvbench::ReportAndExit(kvbench::MonotonicNs() - start);
}
