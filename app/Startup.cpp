#include "app/Startup.h"

#include <QApplication>

#include "app/Dialogs.h"
#include "app/UAbout.h"
#include "app/UMain.h"
#include "platform/Application.h"
#include "platform/Fonts.h"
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
  FrmAreaRetangle = new TFrmAreaRetangle(FrmMain);
  FrmAreaCircle = new TFrmAreaCircle(FrmMain);
  FrmPCalc = new TFrmPCalc(FrmMain);
  FrmFMa = new TFrmFMa(FrmMain);
  FrmGenStrs = new TFrmGenStrs(FrmMain);
  FrmNCalc = new TFrmNCalc(FrmMain);
  FrmAtomR = new TFrmAtomR(FrmMain);
  FrmLuAtom = new TFrmLuAtom(FrmMain);
  FrmCLife = new TFrmCLife(FrmMain);
  FrmMa = new TFrmMa(FrmMain);
  FrmRound = new TFrmRound(FrmMain);
  FrmF2P = new TFrmF2P(FrmMain);
  FrmEll = new TFrmEll(FrmMain);
  FrmGenStr = new TFrmGenStr(FrmMain);}

void DestroyForms() {
  delete FrmMain;  // owns every other window
  FrmMain = nullptr;
  AboutBox = nullptr;
  FrmAreaRetangle = nullptr;
  FrmAreaCircle = nullptr;
  FrmPCalc = nullptr;
  FrmFMa = nullptr;
  FrmGenStrs = nullptr;
  FrmNCalc = nullptr;
  FrmAtomR = nullptr;
  FrmLuAtom = nullptr;
  FrmCLife = nullptr;
  FrmMa = nullptr;
  FrmRound = nullptr;
  FrmF2P = nullptr;
  FrmEll = nullptr;
  FrmGenStr = nullptr;
}

int RunApplication(int argc, char** argv) {
  KelvoraApplication app(argc, argv);
  InstallFonts();
  InstallMathErrorBox();
  SetApplicationTitle(QStringLiteral("Kelvora"));
  try {
    CreateForms();
    FrmMain->showMaximized();
    app.exec();
  } catch (const std::exception& error) {
    ShowException(error);
  }
  DestroyForms();
  return 0;
}

}  // namespace kv
