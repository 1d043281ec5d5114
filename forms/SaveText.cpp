#include "forms/SaveText.h"

#include <QFileInfo>

#include <atomic>
#include <cstring>

#include "core/text/TextStore.h"
#include "platform/Application.h"
#include "platform/Background.h"
#include "platform/FileName.h"
#include "platform/RewriteBackup.h"
#include "platform/TextFile.h"

namespace kv {

namespace {

QString SavingLabel(const QString& path) { return QStringLiteral("正在保存文件：%1").arg(ShownFileName(path)); }

bool AskYesNo(QWidget* parent, const QString& text) {
  return MessageBox(parent, text, NoticeCaption(), MsgIcon::Warning, MsgButtons::YesNo) == MsgResult::Yes;
}

}  // namespace

FileDialogRequest TextFileDialog(QWidget* parent) {
  FileDialogRequest dialog;
  dialog.parent = parent;
  dialog.defaultExt = QStringLiteral("txt");
  dialog.filter = QStringLiteral("文本文件(*.txt)|*.txt|所有文件(*.*)|*.*");
  return dialog;
}

std::optional<QString> ChooseSaveName(FileDialogRequest& dialog, QWidget* parent) {
  dialog.parent = parent;
  const std::optional<QString> chosen = Ui().saveFileName(dialog);
  if (!chosen) return std::nullopt;
  dialog.initialPath = *chosen;
  return ChosenFileName(QFileInfo(*chosen).absoluteFilePath());
}

SaveCheck CheckForSaving(QWidget* parent, const QString& path, const TextStore& store) {
  SaveCheck check;
  RunInBackground(parent, SavingLabel(path), [&] {
    check.unencodable = store.writeCp936([&check](const char* data, qsizetype size) {
      check.bytes += size;
      check.nul = check.nul || std::memchr(data, 0, size_t(size)) != nullptr;
    });
  });
  return check;
}

bool ConfirmSavingText(QWidget* parent, const SaveCheck& check) {
  if (check.unencodable > 0 &&
      !AskYesNo(parent, QStringLiteral("文本中有些字符不能按GBK(代码页936)保存，保存后将被替换为“?”。"
                                       "是否仍然保存？")))
    return false;
  return !check.nul ||
         AskYesNo(parent, QStringLiteral("文本中有空字符(NUL)，保存后再打开此文件时，只能读入第一个空字符之前的内容。"
                                         "是否仍然保存？"));
}

bool ConfirmOverwritingChanges(QWidget* parent, const QString& path, const FileIdentity& known) {
  if (!known.known()) return true;
  const FileIdentity now = IdentityOfPath(path);
  if (!now.known() || now == known) return true;
  return AskYesNo(parent, QStringLiteral("文件已被其他程序修改：%1。是否仍然保存并覆盖这些修改？").arg(ShownFileName(path)));
}

FileIdentity WriteStore(QWidget* parent, const QString& path, const TextStore& store, const SaveCheck& check) {
  std::atomic<int> permille{0};
  FileIdentity written;
  RunInBackground(
      parent, SavingLabel(path),
      [&] {
        written = WriteTextFile(path, [&](const ByteSink& sink) {
          qint64 done = 0;
          store.writeCp936([&](const char* data, qsizetype size) {
            sink(data, size);
            done += size;
            permille = check.bytes > 0 ? int(done * 1000 / check.bytes) : 0;
          });
        });
      },
      &permille);
  return written;
}

std::optional<FileIdentity> SaveTextFile(QWidget* parent, const QString& path, const TextStore& store) {
  const SaveCheck check = CheckForSaving(parent, path, store);
  if (!ConfirmSavingText(parent, check)) return std::nullopt;
  return WriteStore(parent, path, store, check);
}

bool SaveTextFile(QWidget* parent, const QString& path, const QString& text) {
  return SaveTextFile(parent, path, TextStore::fromText(text)).has_value();
}

void OfferRewriteBackup(QWidget* parent, const QString& path) {
  const std::optional<QString> backup = FindRewriteBackup(path);
  if (!backup) return;
  if (!AskYesNo(parent, QStringLiteral("上次保存文件%1时没有完成，保存前的内容留在%2。是否用它恢复此文件？")
                            .arg(ShownFileName(path), ShownFileName(*backup))))
    return;
  RestoreRewriteBackup(path, *backup);
}

}  // namespace kv
