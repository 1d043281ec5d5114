// The real windows under a window manager that frames them (openbox on Xvfb): a dialog opens
// where it opened before, its frame placed around it the same way each time, as the X server
// shows them.
// scripts/openbox-check.sh starts the display and the manager and runs this; it is no part of
// the offscreen test run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QProcess>
#include <QRegularExpression>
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

// What a program prints, or nothing if it does not finish within 5 s.
QString Output(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(5000)) return {};
  return QString::fromUtf8(process.readAllStandardOutput());
}

// The number after `label` in xwininfo's or xprop's text ("  Width: 353", "Parent window id:
// 0x200261 (has no name)"), or 0.
quint64 Field(const QString& text, const QString& label) {
  const qsizetype at = text.indexOf(label);
  if (at < 0) return 0;
  const QString value = text.mid(at + label.size()).trimmed().section(QRegularExpression(QStringLiteral("[\\s,(]")), 0, 0);
  return value.startsWith(QLatin1String("0x")) ? value.mid(2).toULongLong(nullptr, 16) : value.toULongLong();
}

// A window as the X server holds it, in the display's pixels, read afresh with xwininfo (what Qt
// keeps of the frame is a copy it refreshes only when the window moves).
struct XWindow {
  quint64 root = 0, parent = 0;
  QRect outer;  // border included
  bool viewable = false;
};

XWindow ReadXWindow(quint64 id) {
  const QString text = Output(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(id),
                                                           QStringLiteral("-tree"), QStringLiteral("-stats")});
  XWindow window;
  window.root = Field(text, QStringLiteral("Root window id:"));
  window.parent = Field(text, QStringLiteral("Parent window id:"));
  const int border = int(Field(text, QStringLiteral("Border width:")));
  window.outer = QRect(int(Field(text, QStringLiteral("Absolute upper-left X:"))) - border,
                       int(Field(text, QStringLiteral("Absolute upper-left Y:"))) - border,
                       int(Field(text, QStringLiteral("Width:"))) + 2 * border,
                       int(Field(text, QStringLiteral("Height:"))) + 2 * border);
  window.viewable = text.contains(QLatin1String("Map State: IsViewable"));
  return window;
}

// Where a top-level window and the frame round it are on the screen: the frame is the window the
// manager put it in, the one just below the root (the window itself while it has no frame).
struct Seen {
  QRect client;
  QRect frame;
  bool viewable = false;
  bool operator==(const Seen&) const = default;
  bool Framed() const { return viewable && frame.top() < client.top() && frame.contains(client); }
};

Seen OnScreen(const QWidget* window) {
  const XWindow client = ReadXWindow(window->internalWinId());
  XWindow top = client;
  for (int depth = 0; depth < 8 && top.parent != 0 && top.parent != top.root; ++depth) top = ReadXWindow(top.parent);
  return {client.outer, top.outer, client.viewable && top.viewable};
}

// The area the window manager leaves to windows, in the display's pixels.
QRect WorkArea() {
  // "_NET_WORKAREA(CARDINAL) = 0, 0, 1366, 768, ..."
  const QStringList values =
      Output(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")}).section(u'=', 1).split(u',');
  if (values.size() < 4) return {};
  return QRect(values[0].toInt(), values[1].toInt(), values[2].toInt(), values[3].toInt());
}

// Opens the dialog and sees it while it is up, once the manager has framed and activated it and
// it has stopped moving (a dialog refits on activation); also its client area as Qt places it.
struct Look {
  Seen seen;
  QPoint logicalClient;
};

Look OpenAndLook(QDialog* dialog) {
  Look look;
  kvtest::WhenModal([&](QWidget* modal) {
    EXPECT_TRUE(QTest::qWaitForWindowExposed(modal));
    // Generous: a loaded machine can keep the manager from framing a window for seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return modal->isActiveWindow() && OnScreen(modal).Framed(); }, 20000))
        << "the manager put no frame round the dialog";
    EXPECT_TRUE(QTest::qWaitFor([&] {
      look.seen = OnScreen(modal);
      QTest::qWait(250);
      return OnScreen(modal) == look.seen;
    }, 20000)) << "the dialog did not come to rest";
    look.logicalClient = modal->mapToGlobal(QPoint(0, 0));
  });
  kv::ShowModal(dialog);
  QTest::qWait(100);
  return look;
}

TEST_F(OpenboxCheck, ADialogOpensWhereItOpenedBefore) {
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(FrmMain));
  for (QDialog* dialog : std::initializer_list<QDialog*>{FrmAreaRetangle, FrmAtomR}) {
    SCOPED_TRACE(dialog->objectName().toStdString());
    const Seen first = OpenAndLook(dialog).seen;
    const Seen second = OpenAndLook(dialog).seen;
    EXPECT_TRUE(first.Framed()) << "the manager put no frame round the dialog";
    EXPECT_EQ(first.client, second.client);
    EXPECT_EQ(first.frame, second.frame);
  }
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  const Look centred = OpenAndLook(FrmAreaRetangle);
  EXPECT_EQ(QRect(centred.logicalClient, FrmAreaRetangle->size()).center(), available.center());
}

// On a small screen scaled by 1.5 (1366 × 768: 911 × 512 for the windows), the capacitor
// dialog, 510 high, does not fit once framed: it scrolls, and every dialog, frame included, is
// wholly in the manager's work area, pixel for pixel, at its first showing and later.
TEST_F(OpenboxCheck, EveryDialogIsWhollyOnASmallScreenFramed) {
  if (QGuiApplication::primaryScreen()->availableGeometry().height() > 600)
    GTEST_SKIP() << "for a screen of at most 600 logical pixels in height";
  const QRect workArea = WorkArea();
  ASSERT_FALSE(workArea.isEmpty());
  for (const kv::DialogRow& row : kv::DialogTable()) {
    SCOPED_TRACE(row.className);
    for (int showing = 0; showing < 2; ++showing) {
      SCOPED_TRACE(showing);
      const Seen seen = OpenAndLook(row.instance()).seen;
      EXPECT_TRUE(seen.Framed());
      EXPECT_TRUE(workArea.contains(seen.frame)) << seen.frame.x() << "," << seen.frame.y() << " "
                                                 << seen.frame.width() << "x" << seen.frame.height();
    }
  }
}

// The title of the window the manager holds active, by xprop, or nothing with its id 0.
struct ActiveWindow {
  quint64 id = 0;
  QString title;
};

QString Xprop(const QStringList& arguments) { return Output(QStringLiteral("xprop"), arguments); }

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
