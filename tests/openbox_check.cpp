// The real windows under a window manager that frames them (openbox on Xvfb): a dialog opens
// where it opened before, its frame placed around it the same way each time.
// scripts/openbox-check.sh starts the display and the manager and runs this; it is no part of
// the offscreen test run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTest>

#include "forms/CalcDialog.h"
#include "platform/Application.h"
#include "platform/Fonts.h"
#include "support/AppFixture.h"

// Readable points and rectangles in failure messages.
inline void PrintTo(const QPoint& p, std::ostream* out) { *out << p.x() << "," << p.y(); }
inline void PrintTo(const QRect& r, std::ostream* out) { *out << r.x() << "," << r.y() << " " << r.width() << "x" << r.height(); }

namespace {

class OpenboxCheck : public kvtest::AppTest {};

// Where the dialog's client area and frame are on the screen while it is up, once the manager
// has framed it.
struct Seen {
  QPoint client;
  QRect frame;
};

Seen OpenAndLook(QDialog* dialog) {
  Seen seen;
  kvtest::WhenModal([&](QWidget* modal) {
    EXPECT_TRUE(QTest::qWaitForWindowExposed(modal));
    // The frame arrives after the window is mapped, and what Qt knows of it a moment later.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return modal->frameGeometry().top() < modal->mapToGlobal(QPoint(0, 0)).y(); }, 5000));
    QTest::qWait(200);
    seen.client = modal->mapToGlobal(QPoint(0, 0));
    seen.frame = modal->frameGeometry();
  });
  kv::ShowModal(dialog);
  QTest::qWait(100);
  return seen;
}

TEST_F(OpenboxCheck, ADialogOpensWhereItOpenedBefore) {
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(FrmMain));
  for (QDialog* dialog : std::initializer_list<QDialog*>{FrmAreaRetangle, FrmAtomR}) {
    SCOPED_TRACE(dialog->objectName().toStdString());
    const Seen first = OpenAndLook(dialog);
    const Seen second = OpenAndLook(dialog);
    EXPECT_NE(first.frame.topLeft(), first.client) << "the manager put no frame round the dialog";
    EXPECT_EQ(first.client, second.client);
    EXPECT_EQ(first.frame, second.frame);
  }
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  const Seen centred = OpenAndLook(FrmAreaRetangle);
  EXPECT_EQ(QRect(centred.client, FrmAreaRetangle->size()).center(), available.center());
}

// On a small screen scaled by 1.5 (1366 × 768: 911 × 512 for the windows), the capacitor
// dialog, 510 high, does not fit once framed: it scrolls, and the whole window, frame included,
// is on the screen.
TEST_F(OpenboxCheck, ADialogTallerThanTheScreenFitsInsideItFramed) {
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  if (available.height() > 600) GTEST_SKIP() << "for a screen of 512 logical pixels in height";
  for (int showing = 0; showing < 2; ++showing) {
    const Seen seen = OpenAndLook(FrmCLife);
    SCOPED_TRACE(showing);
    EXPECT_TRUE(available.contains(seen.frame)) << seen.frame.x() << "," << seen.frame.y() << " "
                                                << seen.frame.width() << "x" << seen.frame.height();
  }
}

}  // namespace

int main(int argc, char** argv) {
  qunsetenv("QT_QPA_PLATFORMTHEME");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  kv::InstallTranslations();
  kv::InstallFonts();
  kv::InstallMathErrorBox();
  return RUN_ALL_TESTS();
}
