#include "forms/SaveText.h"

#include <QFileInfo>

#include "core/Cp936.h"
#include "platform/Application.h"
#include "platform/Background.h"
#include "platform/TextFile.h"

namespace kv {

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
  return QFileInfo(*chosen).absoluteFilePath();
}

bool ConfirmLossyEncoding(QWidget* parent, const QString& text) {
  if (CanEncodeCp936(text)) return true;
  return MessageBox(parent,
                    QStringLiteral("文本中有些字符不能按GBK(代码页936)保存，保存后将被替换为“?”。"
                                   "是否仍然保存？"),
                    NoticeCaption(), MsgIcon::Warning, MsgButtons::YesNo) == MsgResult::Yes;
}

bool ConfirmNulCharacters(QWidget* parent, const QString& text) {
  if (!text.contains(QChar(u'\0'))) return true;
  return MessageBox(parent,
                    QStringLiteral("文本中有空字符(NUL)，保存后再打开此文件时，只能读入第一个空字符之前的内容。"
                                   "是否仍然保存？"),
                    NoticeCaption(), MsgIcon::Warning, MsgButtons::YesNo) == MsgResult::Yes;
}

bool ConfirmSavingText(QWidget* parent, const QString& text, TextEncoding encoding) {
  if (encoding != TextEncoding::Cp936) return ConfirmNulCharacters(parent, text);
  return ConfirmLossyEncoding(parent, text) && ConfirmNulCharacters(parent, text);
}

bool SaveTextFile(QWidget* parent, const QString& path, const QString& text) {
  if (!ConfirmSavingText(parent, text)) return false;
  RunInBackground(parent, QStringLiteral("正在保存文件：%1").arg(path), [&] { WriteTextFile(path, text); });
  return true;
}

}  // namespace kv
