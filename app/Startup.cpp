#include "app/Startup.h"

#include <QApplication>

#include "app/Dialogs.h"
#include "app/JournalRestore.h"
#include "app/RecordJournal.h"
#include "app/UAbout.h"
#include "app/UMain.h"
#include "core/MemoryBudget.h"
#include "platform/Application.h"
#include "platform/Fonts.h"
#include "platform/JournalFolder.h"
#include "platform/TextFile.h"
#include "record/UFrmNote.h"

namespace kv {
namespace {

// Errors that escape an event handler of Qt's own are shown, and the program goes on.
class KelvoraApplication final : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
      ShowException(error);
    } catch (...) {
      ShowErrorBox(QStringLiteral("Unknown error"));
    }
    return false;
  }
};

}  // namespace

void CreateForms() {
  // Wayland compositors know a window's icon and name only from the desktop entry its app id
  // names, never from the window icon; without this the id is the program file's name.
  QGuiApplication::setDesktopFileName(QStringLiteral("org.kelvora.Kelvora"));
  FrmMain = new TFrmMain();
  SetRecordSink(FrmMain);
  AboutBox = new TAboutBox(FrmMain);
  FrmMain->NewRecordWindow();
  for (const DialogRow& row : DialogTable()) row.create(FrmMain);
}

void StartRecordJournal(const QString& stateFolder) {
  FrmMain->Journal = new RecordJournal(FrmMain, stateFolder);
  for (TFrmNote* note : FrmMain->RecordWindows()) FrmMain->Journal->Watch(note);
  RestoreEndedRuns(FrmMain, *FrmMain->Journal);
}

void DestroyForms() {
  delete FrmMain;  // owns every other window
  FrmMain = nullptr;
  AboutBox = nullptr;
  for (const DialogRow& row : DialogTable()) row.forget();
}

int RunApplication(int argc, char** argv) {
  ShareOneHeapUnderAddressLimit();
  KelvoraApplication app(argc, argv);
  InstallTranslations();
  InstallFonts();
  InstallMathErrorBox();
  SetApplicationTitle(QStringLiteral("Kelvora"));
  try {
    CreateForms();
    FrmMain->showMaximized();
    StartRecordJournal(JournalStateFolder());
    app.exec();
  } catch (const std::exception& error) {
    ShowException(error);
  }
  DestroyForms();
  return 0;
}

}  // namespace kv
