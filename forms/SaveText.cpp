#include "forms/SaveText.h"

#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <memory>

#include "core/text/SnapshotEncoder.h"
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

// What the questions before saving ask about, found while the text is encoded.
struct SaveCheck {
  qint64 bytes = 0;
  qsizetype unencodable = 0;  // characters the code page cannot hold, written as '?'
};

void Take(SaveCheck& check, const ByteSink* sink, const char* data, qsizetype size) {
  if (sink) (*sink)(data, size);
  check.bytes += size;
}

// The text encoded into sink (none: only checked), with how far it is in permille.
SaveCheck Encode(const TextSnapshot& text, TextEncoding encoding, const ByteSink* sink, std::atomic<int>& permille) {
  SaveCheck check;
  check.unencodable = WriteEncoded(text, encoding, [&](const char* data, qsizetype size) { Take(check, sink, data, size); }, permille);
  return check;
}

// Before writing characters the code page cannot hold (the user typed or pasted them: bytes
// read from the file are written back as they were): a question (caption "系统提示", warning
// icon, Yes/No). Returns whether to go on.
bool ConfirmSavingText(QWidget* parent, const SaveCheck& check) {
  return check.unencodable == 0 ||
         AskYesNo(parent, QStringLiteral("文本中有些字符不能按GBK(代码页936)保存，保存后将被替换为“?”。"
                                         "是否仍然保存？"));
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

std::optional<SaveTextChoice> ChooseSaveTextName(FileDialogRequest& dialog, QWidget* parent, TextEncoding offered) {
  dialog.parent = parent;
  std::optional<SaveTextChoice> chosen = Ui().saveTextFileName(dialog, offered);
  if (!chosen) return std::nullopt;
  dialog.initialPath = chosen->path;
  chosen->path = ChosenFileName(QFileInfo(chosen->path).absoluteFilePath());
  return chosen;
}

// One pass writes the new file and checks the text at once; the questions come after it, while
// the file is still as it was, and No discards what was written. A file rewritten in place is
// checked first and written after the questions. Whether the file is still the one the window
// knows is checked on the save's own descriptors, before anything is written and again before
// the file is touched.
std::optional<FileIdentity> SaveTextFile(QWidget* parent, const QString& path, const TextSnapshot& text,
                                         TextEncoding encoding, const FileIdentity& known) {
  std::unique_ptr<TextFileSave> save;
  SaveCheck check;
  std::atomic<int> permille{0};
  bool prepared = false;
  bool changed = false;
  const auto prepare = [&] {
    prepared = save->prepare([&](const ByteSink& sink) { check = Encode(text, encoding, &sink, permille); });
  };
  // The save ends on the worker too: closing the last descriptor of a replaced (or discarded)
  // file frees its blocks, which takes long for a large one.
  const auto discard = [&] {
    RunInBackground(parent, SavingLabel(path), [&] { save.reset(); });
    return std::nullopt;
  };
  const auto overwriteAgreed = [&] {
    if (!changed) return true;
    if (!AskYesNo(parent, QStringLiteral("文件已被其他程序修改：%1。是否仍然保存并覆盖这些修改？").arg(ShownFileName(path))))
      return false;
    save->acceptChanges();
    return true;
  };
  RunInBackground(
      parent, SavingLabel(path),
      [&] {
        save = std::make_unique<TextFileSave>(path, known);
        changed = save->changed();
        if (!changed) prepare();
      },
      &permille);
  if (changed) {
    if (!overwriteAgreed()) return discard();
    RunInBackground(parent, SavingLabel(path), prepare, &permille);
  }
  if (!ConfirmSavingText(parent, check)) return discard();
  FileIdentity written;
  // Placing a prepared file is quick: a busy bar; a rewrite in place goes through the text again.
  const auto commit = [&] {
    changed = save->changed();
    if (changed) return;
    written = save->commit([&](const ByteSink& sink) { Encode(text, encoding, &sink, permille); });
    save.reset();
  };
  RunInBackground(parent, SavingLabel(path), commit, prepared ? nullptr : &permille);
  while (changed) {
    if (!overwriteAgreed()) return discard();
    RunInBackground(parent, SavingLabel(path), commit, prepared ? nullptr : &permille);
  }
  return written;
}

bool SaveTextFile(QWidget* parent, const QString& path, const QString& text) {
  return SaveTextFile(parent, path, TextStore::fromText(text).snapshot()).has_value();
}

void OfferRewriteBackup(QWidget* parent, const QString& path) {
  const std::optional<QString> backup = FindRewriteBackup(path);
  if (!backup) return;
  if (!AskYesNo(parent, QStringLiteral("上次保存文件%1时没有完成，此文件现在一部分是新内容、一部分是旧内容；"
                                       "保存前的完整内容留在%2。是否用它恢复此文件？")
                            .arg(ShownFileName(path), ShownFileName(*backup))))
    return;
  RestoreRewriteBackup(path, *backup);
}

}  // namespace kv
