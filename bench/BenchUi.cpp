/*
 * Stands in for the user while a benchmark runs: a constructed BenchUi registers itself through
 * kv::SetUi, and the answers then come from its public fields and from each request's own
 * defaults. The caller sets the paths beforehand and reads the box count afterwards. Progress and
 * modal dialogs go on to kv::QtUi().
 */
#include "BenchUi.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

#include "platform/QtPrinter.h"

namespace kvbench {

void PrepareOffscreen() {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qunsetenv("QT_QPA_PLATFORMTHEME");
  // True for an unset variable as well as an empty one; the user id in the folder name keeps users
  // on one machine apart.
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
    const QByteArray runtime = "/tmp/kelvora-bench-runtime-" + QByteArray::number(getuid());
    QDir().mkpath(QString::fromLocal8Bit(runtime));
    // Set after mkpath, so a folder left by an earlier run gets owner-only access too.
    QFile::setPermissions(QString::fromLocal8Bit(runtime), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime);
  }
}


BenchUi::BenchUi() { kv::SetUi(this); }
BenchUi::~BenchUi() { kv::SetUi(nullptr); }

kv::MsgResult BenchUi::messageBox(const kv::MessageBoxRequest& request) {
  // kv_gen fails its run when this is not 0 after a step.
  ++boxes;
  lastBox = request.text;
  return request.buttons == kv::MsgButtons::YesNo ? kv::MsgResult::Yes : kv::MsgResult::Ok;
}

int BenchUi::choose(const kv::ChoiceRequest& request) {
  ++boxes;
  lastBox = request.text;
  return request.defaultButton;
}

std::optional<QString> BenchUi::openFileName(const kv::FileDialogRequest&) {
  // An empty path acts as a cancelled dialog, and boxes stays unchanged.
  if (openPath.isEmpty()) return std::nullopt;
  return openPath;
}

std::optional<QString> BenchUi::saveFileName(const kv::FileDialogRequest&) {
  if (savePath.isEmpty()) return std::nullopt;
  return savePath;
}

std::optional<kv::SaveTextChoice> BenchUi::saveTextFileName(const kv::FileDialogRequest& request,
                                                            kv::TextEncoding offered) {
  // savePath decides here too; the offered encoding is accepted as it is.
  const std::optional<QString> path = saveFileName(request);
  if (!path) return std::nullopt;
  return kv::SaveTextChoice{*path, offered};
}

bool BenchUi::shellOpen(const QString&) { return false; }

bool BenchUi::startProgram(const QString&, const QStringList&) { return false; }

std::optional<int> BenchUi::chooseFromList(const kv::ListChoiceRequest&) { return std::nullopt; }

std::unique_ptr<kv::PrinterDevice> BenchUi::defaultPrinter() {
  if (pdfPath.isEmpty()) return nullptr;
  return kv::MakePdfPrinter(pdfPath);
}

std::unique_ptr<kv::Progress> BenchUi::progress(const kv::ProgressRequest& request) {
  return kv::QtUi().progress(request);
}

void BenchUi::showModal(QDialog* dialog) { kv::QtUi().showModal(dialog); }

}  // namespace kvbench
