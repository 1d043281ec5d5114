// Kelvora's start-up as the program runs it (app/Startup.cpp), up to the main window shown with
// every form created.
#include <QApplication>

#include "Child.h"
#include "app/Startup.h"
#include "app/UMain.h"
#include "platform/Application.h"
#include "platform/Fonts.h"

int main(int argc, char** argv) {
  const qint64 start = kvbench::ProcessStartNs();
  kvbench::PrepareEnvironment();
  QApplication app(argc, argv);
  kv::InstallFonts();
  kv::InstallTranslations();
  kv::InstallMathErrorBox();
  kv::SetApplicationTitle(QStringLiteral("Kelvora"));
  kv::CreateForms();
  FrmMain->showMaximized();
  if (!kvbench::WaitPainted(FrmMain)) return 3;
  kvbench::ReportAndExit(kvbench::MonotonicNs() - start);
}
