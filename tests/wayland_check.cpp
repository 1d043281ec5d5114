// The real windows on a Wayland compositor: start-up, a dialog calculated and recorded into the
// record window, the record window saved, and every window drawn. scripts/wayland-check.sh
// starts a private compositor and runs this with QT_QPA_PLATFORM=wayland; it is no part of the
// offscreen test run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include "platform/Application.h"
#include "platform/Fonts.h"
#include "support/AppFixture.h"

namespace {

// How many colours a window's picture holds; a window the platform never drew is one colour.
int Colours(QWidget* window) {
  const QImage image = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
  QSet<QRgb> seen;
  for (int y = 0; y < image.height() && seen.size() < 3; y += 2)
    for (int x = 0; x < image.width() && seen.size() < 3; x += 2) seen.insert(image.pixel(x, y));
  return image.isNull() ? 0 : int(seen.size());
}

class WaylandCheck : public kvtest::AppTest {};

TEST_F(WaylandCheck, StartUpDialogRecordAndSaveOnTheCompositor) {
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("wayland"));
  // The app id by which the compositor finds the desktop entry's icon and name.
  EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("org.kelvora.Kelvora"));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(FrmMain)) << "the compositor never showed the main window";
  EXPECT_GT(Colours(FrmMain), 1) << "main window";

  TFrmNote* note = FrmMain->RecordWindows().value(0);
  ASSERT_NE(note, nullptr);
  EXPECT_GT(Colours(note), 1) << "record window";

  int dialogColours = 0;
  bool opened = false;
  kvtest::WhenModal([&](QWidget* modal) {
    opened = modal == FrmAreaRetangle;
    dialogColours = Colours(modal);
    FrmAreaRetangle->EditLen->setText(QStringLiteral("2.5"));
    FrmAreaRetangle->EditWidth->setText(QStringLiteral("4"));
    FrmAreaRetangle->BtnCalc->click();
    FrmAreaRetangle->BitBtn1->click();
  });
  FrmMain->MnuAreaRetangleClick();
  EXPECT_TRUE(opened);
  EXPECT_GT(dialogColours, 1) << "rectangle dialog";
  EXPECT_EQ(FrmAreaRetangle->EditArea->text(), QStringLiteral("10"));
  const QString recorded = RecordText(note);
  EXPECT_TRUE(recorded.contains(QStringLiteral("*****矩形面积计算*****"))) << recorded.toStdString();
  EXPECT_TRUE(recorded.contains(QStringLiteral("矩形的面积：10"))) << recorded.toStdString();

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("记录.txt"));
  ui.saveAnswers.push_back(path);
  note->setFocus();
  note->SaveFileAs();
  QFile saved(path);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << "the record window was not saved";
  // Written in code page 936: 面 is C3 E6.
  EXPECT_TRUE(saved.readAll().contains(QByteArray("\xC3\xE6", 2)));
  EXPECT_TRUE(ui.boxes.empty()) << ui.texts().join(" | ").toStdString();
}

// Shown the way the menus show them (each dialog its own surface), every other window is drawn.
TEST_F(WaylandCheck, EveryWindowIsDrawn) {
  const QList<QWidget*> forms = {AboutBox, FrmAreaCircle, FrmPCalc, FrmFMa, FrmGenStrs, FrmNCalc, FrmAtomR,
                                 FrmLuAtom, FrmCLife, FrmMa, FrmRound, FrmF2P, FrmEll, FrmGenStr};
  for (QWidget* form : forms) {
    form->show();
    QApplication::processEvents();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form)) << form->objectName().toStdString();
    EXPECT_GT(Colours(form), 1) << form->objectName().toStdString();
    form->hide();
  }
}

}  // namespace

int main(int argc, char** argv) {
  qunsetenv("QT_QPA_PLATFORMTHEME");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  kv::InstallFonts();
  kv::InstallMathErrorBox();
  return RUN_ALL_TESTS();
}
