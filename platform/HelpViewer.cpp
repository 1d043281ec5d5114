#include "platform/HelpViewer.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include "platform/Ui.h"

namespace kv {
namespace {

// The CHM type of the shared MIME database and its older alias, as desktop entries list them.
const QStringList kChmTypes = {QStringLiteral("application/vnd.ms-htmlhelp"), QStringLiteral("application/x-chm")};
// Viewers that show a CHM file given as their argument; xchm is the one the set-up installs.
const QStringList kViewers = {QStringLiteral("xchm"), QStringLiteral("kchmviewer")};
// xdg-mime reads a few small files; a hung one must not freeze the menu command for long.
constexpr int kQueryTimeoutMs = 3000;

QString DefaultApplicationFor(const QString& xdgMime, const QString& type) {
  QProcess query;
  query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), type});
  if (!query.waitForFinished(kQueryTimeoutMs)) {
    query.kill();
    query.waitForFinished();
    return QString();
  }
  if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) return QString();
  return QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed();
}

}  // namespace

HelpRoute ChooseHelpRoute(const HelpDesktop& desktop) {
  if (desktop.hasOpener && !desktop.chmHandler.isEmpty()) return HelpRoute::Desktop;
  if (!desktop.viewer.isEmpty()) return HelpRoute::Viewer;
  return HelpRoute::NoViewer;
}

HelpDesktop ProbeHelpDesktop() {
  HelpDesktop desktop;
  desktop.hasOpener = !QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty();
  const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
  if (desktop.hasOpener && !xdgMime.isEmpty())
    for (const QString& type : kChmTypes) {
      desktop.chmHandler = DefaultApplicationFor(xdgMime, type);
      if (!desktop.chmHandler.isEmpty()) break;
    }
  for (const QString& name : kViewers) {
    desktop.viewer = QStandardPaths::findExecutable(name);
    if (!desktop.viewer.isEmpty()) break;
  }
  return desktop;
}

HelpOpening OpenHelpFile(const QString& path) {
  const HelpDesktop desktop = ProbeHelpDesktop();
  const HelpRoute route = ChooseHelpRoute(desktop);
  if (route == HelpRoute::Desktop && Ui().shellOpen(path)) return {true, {}};
  if (!desktop.viewer.isEmpty()) {
    if (Ui().startProgram(desktop.viewer, {path})) return {true, {}};
    return {false, QStringLiteral("帮助文件查看器%1不能启动。").arg(desktop.viewer)};
  }
  if (route == HelpRoute::Desktop)
    return {false, QStringLiteral("桌面的打开命令 xdg-open 不能启动。")};
  return {false, QStringLiteral("没有找到CHM帮助文件查看器。请安装 xchm（Debian 软件包 xchm）后再试。")};
}

}  // namespace kv
