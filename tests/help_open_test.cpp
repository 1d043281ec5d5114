// 帮助主题 on the desktops the program meets: the route chosen from what the system offers, what
// the probe finds on a PATH of stand-in commands, the menu command through the fake services,
// and the viewer started for real.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include "platform/Application.h"
#include "platform/HelpViewer.h"
#include "support/AppFixture.h"

using kvtest::AppTest;

namespace {

// A PATH holding only the stand-ins a case writes into it; the real PATH comes back afterwards.
class StubPath {
 public:
  StubPath() : saved_(qgetenv("PATH")) { qputenv("PATH", QFile::encodeName(dir_.path())); }
  ~StubPath() { qputenv("PATH", saved_); }
  StubPath(const StubPath&) = delete;
  StubPath& operator=(const StubPath&) = delete;

  QString path(const QString& name) const { return dir_.filePath(name); }

  // A command that writes its arguments, one a line, into <name>.args (shell built-ins only:
  // nothing else is on this PATH).
  void recorder(const QString& name) { write(name, QStringLiteral("printf '%s\\n' \"$@\" > '%1'\n").arg(path(name + ".args"))); }
  // xdg-mime naming `entry` as the default application of the MIME type `type` only.
  void xdgMime(const QString& type, const QString& entry) {
    write(QStringLiteral("xdg-mime"),
          QStringLiteral("[ \"$1 $2 $3\" = 'query default %1' ] && echo %2\nexit 0\n").arg(type, entry));
  }

 private:
  void write(const QString& name, const QString& body) {
    QFile file(path(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("#!/bin/sh\n") + body.toLocal8Bit());
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }

  QTemporaryDir dir_;
  QByteArray saved_;
};

// What a desktop offers, as stand-ins on the PATH.
struct Offer {
  bool opener;   // xdg-utils
  bool handler;  // a desktop entry for CHM files (xchm's)
  bool viewer;   // xchm
};

void Install(StubPath& stubs, const Offer& offer) {
  if (offer.opener) {
    stubs.recorder(QStringLiteral("xdg-open"));
    stubs.xdgMime(QStringLiteral("application/vnd.ms-htmlhelp"), offer.handler ? QStringLiteral("xchm.desktop") : QString());
  }
  if (offer.viewer) stubs.recorder(QStringLiteral("xchm"));
}

const Offer kFull{true, true, true};
const Offer kViewerOnly{false, false, true};  // xchm without xdg-utils
const Offer kNoHandler{true, false, true};

}  // namespace

TEST(HelpRoute, TheDesktopOnlyWithAnApplicationForChmFiles) {
  struct Case {
    bool opener;
    const char *handler, *viewer;
    kv::HelpRoute route;
  };
  const Case cases[] = {
      {true, "xchm.desktop", "/usr/bin/xchm", kv::HelpRoute::Desktop},
      {true, "kchmviewer.desktop", "", kv::HelpRoute::Desktop},
      {true, "", "/usr/bin/xchm", kv::HelpRoute::Viewer},
      {false, "", "/usr/bin/xchm", kv::HelpRoute::Viewer},
      {false, "xchm.desktop", "/usr/bin/xchm", kv::HelpRoute::Viewer},  // nothing to hand it to
      {true, "", "", kv::HelpRoute::NoViewer},
      {false, "", "", kv::HelpRoute::NoViewer},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kv::ChooseHelpRoute({c.opener, c.handler, c.viewer}), c.route) << c.opener << " " << c.handler << " " << c.viewer;
}

TEST(HelpRoute, TheProbeReadsThePathAndAsksXdgMime) {
  {
    StubPath stubs;
    Install(stubs, kFull);
    const kv::HelpDesktop found = kv::ProbeHelpDesktop();
    EXPECT_TRUE(found.hasOpener);
    EXPECT_EQ(found.chmHandler, "xchm.desktop");
    EXPECT_EQ(found.viewer, stubs.path("xchm"));
  }
  {
    // Desktop entries of older viewers list the type by its alias only.
    StubPath stubs;
    stubs.recorder(QStringLiteral("xdg-open"));
    stubs.xdgMime(QStringLiteral("application/x-chm"), QStringLiteral("kchmviewer.desktop"));
    stubs.recorder(QStringLiteral("kchmviewer"));
    const kv::HelpDesktop found = kv::ProbeHelpDesktop();
    EXPECT_EQ(found.chmHandler, "kchmviewer.desktop");
    EXPECT_EQ(found.viewer, stubs.path("kchmviewer"));
  }
  {
    StubPath stubs;
    Install(stubs, kNoHandler);
    stubs.recorder(QStringLiteral("kchmviewer"));
    const kv::HelpDesktop found = kv::ProbeHelpDesktop();
    EXPECT_TRUE(found.hasOpener);
    EXPECT_EQ(found.chmHandler, "");
    EXPECT_EQ(found.viewer, stubs.path("xchm"));  // xchm first
  }
  {
    StubPath stubs;
    const kv::HelpDesktop found = kv::ProbeHelpDesktop();
    EXPECT_FALSE(found.hasOpener);
    EXPECT_EQ(found.chmHandler, "");
    EXPECT_EQ(found.viewer, "");
  }
}

class HelpOpenTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    kv::SetExeFileName(program_.filePath("kelvora"));
    QFile chm(chmPath());
    ASSERT_TRUE(chm.open(QIODevice::WriteOnly));
  }
  void TearDown() override {
    kv::SetExeFileName(QString());
    AppTest::TearDown();
  }
  QString chmPath() const { return program_.filePath("Kelvora.chm"); }

 private:
  QTemporaryDir program_;
};

TEST_F(HelpOpenTest, TheMenuCommandOpensWhatTheDesktopOffersOrSaysWhatIsMissing) {
  const QString noViewer = QStringLiteral("没有找到CHM帮助文件查看器。请安装 xchm（Debian 软件包 xchm）后再试。");
  struct Case {
    const char* name;
    Offer offer;
    bool shellStarts, viewerStarts;
    bool shell;      // the desktop's open was asked
    bool viewer;     // xchm was started
    QString reason;  // the box's text after "不能打开帮助文件<path>。"; empty: no box
  };
  const Case cases[] = {
      {"xdg-utils and xchm", kFull, true, true, true, false, {}},
      {"xchm alone", kViewerOnly, true, true, false, true, {}},
      {"no application for CHM files", kNoHandler, true, true, false, true, {}},
      {"the desktop's open fails", kFull, false, true, true, true, {}},
      {"nothing installed", {false, false, false}, true, true, false, false, noViewer},
      {"xdg-utils alone", {true, false, false}, true, true, false, false, noViewer},
      {"the viewer does not start", kViewerOnly, true, false, false, true, QStringLiteral("帮助文件查看器%1不能启动。")},
      {"the desktop's open fails, no viewer", {true, true, false}, false, true, true, false,
       QStringLiteral("桌面的打开命令 xdg-open 不能启动。")},
  };
  for (const Case& c : cases) {
    StubPath stubs;
    Install(stubs, c.offer);
    ui.boxes.clear();
    ui.shellOpened.clear();
    ui.programsStarted.clear();
    ui.shellResult = c.shellStarts;
    ui.startResult = c.viewerStarts;
    FrmMain->MnuContent->trigger();

    EXPECT_EQ(ui.shellOpened, c.shell ? std::vector<QString>{chmPath()} : std::vector<QString>{}) << c.name;
    const std::vector<QStringList> started =
        c.viewer ? std::vector<QStringList>{{stubs.path("xchm"), chmPath()}} : std::vector<QStringList>{};
    EXPECT_EQ(ui.programsStarted, started) << c.name;
    if (c.reason.isEmpty()) {
      EXPECT_TRUE(ui.boxes.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(ui.boxes.size(), 1u) << c.name;
    const QString reason = c.reason.contains("%1") ? c.reason.arg(stubs.path("xchm")) : c.reason;
    EXPECT_EQ(ui.boxes[0].text, "不能打开帮助文件" + chmPath() + "。" + reason) << c.name;
    EXPECT_EQ(ui.boxes[0].caption, "系统提示");
    EXPECT_EQ(ui.boxes[0].icon, kv::MsgIcon::Warning);
    EXPECT_EQ(ui.boxes[0].buttons, kv::MsgButtons::Ok);
  }
}

// The real services start the viewer found on the PATH with the help file, as on a desktop
// without xdg-utils.
TEST_F(HelpOpenTest, TheRealServicesStartTheViewer) {
  StubPath stubs;
  Install(stubs, kViewerOnly);
  kv::SetUi(nullptr);
  const kv::HelpOpening opening = kv::OpenHelpFile(chmPath());
  kv::SetUi(&ui);
  EXPECT_TRUE(opening.opened) << opening.reason.toStdString();

  QFile args(stubs.path("xchm.args"));
  QElapsedTimer waited;
  waited.start();
  while (args.size() == 0 && waited.elapsed() < 10000) QThread::msleep(20);
  ASSERT_TRUE(args.open(QIODevice::ReadOnly)) << "xchm was not started";
  EXPECT_EQ(QString::fromLocal8Bit(args.readAll()), chmPath() + "\n");
}
