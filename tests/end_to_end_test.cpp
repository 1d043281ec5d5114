// From start-up through the menus to a saved record file, as a user goes.
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "support/AppFixture.h"

class EndToEndTest : public kvtest::AppTest {};

TEST_F(EndToEndTest, CalculateRecordAndSaveARectangle) {
  QTemporaryDir dir;
  kvtest::WhenModal([](QWidget* dialog) {
    ASSERT_EQ(dialog, FrmAreaRetangle);
    FrmAreaRetangle->EditLen->selectAll();
    QTest::keyClicks(FrmAreaRetangle->EditLen, QStringLiteral("2.5"));
    FrmAreaRetangle->EditWidth->selectAll();
    QTest::keyClicks(FrmAreaRetangle->EditWidth, QStringLiteral("4"));
    QTest::mouseClick(FrmAreaRetangle->BtnCalc, Qt::LeftButton);
    QTest::mouseClick(FrmAreaRetangle->BitBtn1, Qt::LeftButton);  // record and close
  });
  FrmMain->MnuAreaRetangle->trigger();
  EXPECT_FALSE(FrmAreaRetangle->isVisible());

  ui.saveAnswers = {dir.filePath("result")};
  FrmMain->MnuSave->trigger();
  const QString path = dir.filePath("result.txt");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The file is code page 936 with CR LF line ends.
  EXPECT_EQ(file.readAll().toHex(),
            QByteArray("2a2a2a2a2abed8d0cec3e6bbfdbcc6cbe32a2a2a2a2a0d0a"  // *****矩形面积计算*****
                       "bed8d0ceb5c4b3a4b6c8a3ba322e350d0a"                // 矩形的长度：2.5
                       "bed8d0ceb5c4bfedb6c8a3ba340d0a"                    // 矩形的宽度：4
                       "bed8d0ceb5c4c3e6bbfda3ba31300d0a"                  // 矩形的面积：10
                       "3d3d3d3d3d3d3d3d3d3d3d3d3d3d3d3d3d3d3d3d3d3d3d3d3d3d3d3d3d0d0a"));
  EXPECT_EQ(FrmMain->RecordWindows().front()->windowTitle(), path);
  EXPECT_TRUE(ui.boxes.empty());
}
