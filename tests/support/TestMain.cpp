#include <gtest/gtest.h>

#include <QApplication>

#include "platform/Application.h"
#include "platform/Fonts.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace {
QtMessageHandler g_previous = nullptr;

// The offscreen platform reports this for every window it shows; it says nothing about us.
void QuietMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.contains(QLatin1String("does not support propagateSizeHints"))) return;
  if (g_previous) g_previous(type, context, message);
  else std::fprintf(stderr, "%s\n", qPrintable(message));
}
}  // namespace

int main(int argc, char** argv) {
  g_previous = qInstallMessageHandler(QuietMessages);
  // The tests drive real widgets without a screen (CTest may give the offscreen one a size).
  if (!qgetenv("QT_QPA_PLATFORM").startsWith("offscreen")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qunsetenv("QT_QPA_PLATFORMTHEME");
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
    const QByteArray runtime = "/tmp/kelvora-test-runtime-" + QByteArray::number(getuid());
    mkdir(runtime.constData(), 0700);
    qputenv("XDG_RUNTIME_DIR", runtime);
  }
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  // What users see: a test of Qt's own texts fails if the translation is missing.
  kv::InstallTranslations();
  kv::InstallFonts();
  kv::InstallMathErrorBox();
  return RUN_ALL_TESTS();
}
