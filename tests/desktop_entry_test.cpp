// The desktop entry the package installs: clean for desktop-file-validate, in one main menu
// category, and naming the window class the program's X11 windows carry.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>

#include "platform/Application.h"

namespace {

QString EntryPath() { return QStringLiteral(KV_SOURCE_DIR "/packaging/org.kelvora.Kelvora.desktop"); }

// The value of `key` in the [Desktop Entry] group.
QString Value(const QString& key) {
  QFile file(EntryPath());
  if (!file.open(QIODevice::ReadOnly)) return QString();
  for (const QString& line : QString::fromUtf8(file.readAll()).split('\n'))
    if (line.startsWith(key + '=')) return line.mid(key.size() + 1);
  return QString();
}

}  // namespace

TEST(DesktopEntry, ValidatesWithoutEvenAHint) {
  const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
  if (validator.isEmpty()) GTEST_SKIP() << "desktop-file-validate (package desktop-file-utils) is not installed";
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(validator, {EntryPath()});
  ASSERT_TRUE(process.waitForFinished(30000));
  EXPECT_EQ(process.exitCode(), 0);
  EXPECT_EQ(QString::fromLocal8Bit(process.readAll()), "");
}

TEST(DesktopEntry, OneMainCategory) {
  // The main categories a desktop menu sorts programs into.
  const QSet<QString> main = {"AudioVideo", "Audio",   "Video",    "Development", "Education",
                              "Game",       "Graphics", "Network", "Office",      "Science",
                              "Settings",   "System",  "Utility"};
  int mains = 0;
  for (const QString& category : Value("Categories").split(';', Qt::SkipEmptyParts)) mains += main.contains(category);
  EXPECT_EQ(mains, 1) << Value("Categories").toStdString();
}

// Qt gives an X11 window the class of WM_CLASS from the application name, which the program
// sets to its title at start-up (under Xvfb, xprop shows WM_CLASS "kelvora", "Kelvora"); the
// desktop matches the windows to the entry by it. On Wayland the app id does that.
TEST(DesktopEntry, StartupWMClassIsTheWindowClass) {
  EXPECT_EQ(Value("StartupWMClass"), kv::ApplicationTitle());
  EXPECT_EQ(Value("StartupWMClass"), "Kelvora");
}
