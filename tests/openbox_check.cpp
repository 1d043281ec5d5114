// The real windows under a window manager that frames them (openbox on Xvfb): a dialog opens
// where it opened before, its frame placed around it the same way each time.
// scripts/openbox-check.sh starts the display and the manager and runs this; it is no part of
// the offscreen test run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QProcess>
#include <QTest>

#include "forms/CalcDialog.h"
#include "platform/Application.h"
#include "platform/Fonts.h"
#include "platform/Ui.h"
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
// dialog, 510 high, does not fit once framed: it scrolls, and every dialog, frame included, is
// wholly on the screen at its first showing and later.
TEST_F(OpenboxCheck, EveryDialogIsWhollyOnASmallScreenFramed) {
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  if (available.height() > 600) GTEST_SKIP() << "for a screen of at most 600 logical pixels in height";
  for (const kv::DialogRow& row : kv::DialogTable()) {
    SCOPED_TRACE(row.className);
    for (int showing = 0; showing < 2; ++showing) {
      SCOPED_TRACE(showing);
      const Seen seen = OpenAndLook(row.instance());
      EXPECT_TRUE(available.contains(seen.frame)) << seen.frame.x() << "," << seen.frame.y() << " "
                                                  << seen.frame.width() << "x" << seen.frame.height();
    }
  }
}

// The title of the window the manager holds active, by xprop, or nothing with its id 0.
struct ActiveWindow {
  quint64 id = 0;
  QString title;
};

QString Xprop(const QStringList& arguments) {
  QProcess xprop;
  xprop.start(QStringLiteral("xprop"), arguments);
  if (!xprop.waitForFinished(5000)) return {};
  return QString::fromUtf8(xprop.readAllStandardOutput());
}

ActiveWindow Active() {
  ActiveWindow active;
  // "_NET_ACTIVE_WINDOW(WINDOW): window id # 0x600007"
  const QString root = Xprop({QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")});
  active.id = root.section(u'#', 1).trimmed().section(u',', 0, 0).toULongLong(nullptr, 16);
  if (active.id == 0) return active;
  // "_NET_WM_NAME(UTF8_STRING) = "打开"", or "_NET_WM_NAME:  not found."
  const QString name = Xprop({QStringLiteral("-id"), QString::number(active.id), QStringLiteral("_NET_WM_NAME")});
  if (name.contains(u'=')) active.title = name.section(u'=', 1).trimmed().remove(u'"');
  return active;
}

// Under the GTK platform theme the open and save dialogs are GTK's own windows; they have the
// titles Qt's dialogs have. Only in the run with QT_QPA_PLATFORMTHEME=gtk3 and KV_CHECK_GTK set.
TEST_F(OpenboxCheck, TheGtkFileDialogsHaveTheirTitles) {
  if (!qEnvironmentVariableIsSet("KV_CHECK_GTK")) GTEST_SKIP() << "for the run with the GTK platform theme";
  for (const bool save : {false, true}) {
    SCOPED_TRACE(save ? "save" : "open");
    ActiveWindow seen;
    kvtest::WhenModal([&](QWidget*) {
      const auto ours = [](quint64 id) {
        for (QWidget* window : QApplication::topLevelWidgets())
          if (window->internalWinId() == id) return true;
        return false;
      };
      EXPECT_TRUE(QTest::qWaitFor([&] {
        seen = Active();
        return seen.id != 0 && !ours(seen.id);
      }, 10000)) << "no window of GTK's became active";
    });
    kv::FileDialogRequest request;
    request.filter = QStringLiteral("文本文件(*.txt)|*.txt|所有文件(*.*)|*.*");
    request.defaultExt = QStringLiteral("txt");
    if (save) {
      kv::QtUi().saveFileName(request);
    } else {
      kv::QtUi().openFileName(request);
    }
    EXPECT_EQ(seen.title, save ? QStringLiteral("另存为") : QStringLiteral("打开"));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("KV_CHECK_GTK")) qunsetenv("QT_QPA_PLATFORMTHEME");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  kv::InstallTranslations();
  kv::InstallFonts();
  kv::InstallMathErrorBox();
  return RUN_ALL_TESTS();
}
