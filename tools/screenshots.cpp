// Renders the main window (with text in its record window), the About box and every dialog to PNG
// files, as a person sees them:
//   screenshots <folder>
// Under QT_SCALE_FACTOR=2 the files hold twice the pixels, as a screen of that ratio shows them.
#include <QApplication>
#include <QDir>
#include <QWidget>

#include "app/Dialogs.h"
#include "app/Startup.h"
#include "app/UAbout.h"
#include "app/UMain.h"
#include "platform/Fonts.h"
#include "record/UFrmNote.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc < 2) return 2;
  const QString folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(folder);
  kv::InstallFonts();
  kv::CreateForms();
  FrmMain->resize(1024, 640);
  FrmMain->show();
  TFrmNote* note = FrmMain->RecordWindows().value(0);
  if (!note) note = FrmMain->NewRecordWindow();
  if (note) {
    note->AppendLine(QStringLiteral("*****矩形面积计算*****"));
    note->AppendLine(QStringLiteral("长：2.0  宽：3.0  面积：6"));
  }
  QApplication::processEvents();
  int failures = FrmMain->grab().save(folder + "/FrmMain.png") ? 0 : 1;
  const QList<QWidget*> forms = {AboutBox, FrmAreaRetangle, FrmAreaCircle, FrmPCalc, FrmFMa, FrmGenStrs,
                                 FrmNCalc, FrmAtomR, FrmLuAtom, FrmCLife, FrmMa, FrmRound, FrmF2P, FrmEll,
                                 FrmGenStr};
  for (QWidget* form : forms) {
    form->show();
    QApplication::processEvents();
    if (!form->grab().save(folder + "/" + form->objectName() + ".png")) ++failures;
    form->hide();
  }
  kv::DestroyForms();
  return failures;
}
