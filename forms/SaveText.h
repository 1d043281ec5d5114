#pragma once
// Saving a text as a code page 936 file from a window: the question before text the code page
// cannot hold, and the save dialog of text files.
#include <QString>
#include <optional>

#include "core/TextEncoding.h"
#include "platform/Ui.h"

class QWidget;

namespace kv {

// "文本文件(*.txt)|*.txt|所有文件(*.*)|*.*", default extension "txt", owned by parent.
FileDialogRequest TextFileDialog(QWidget* parent);

// Asks for a file name through dialog (owned by parent), which remembers the path chosen.
// Returns the absolute path, or nothing when the user cancels.
std::optional<QString> ChooseSaveName(FileDialogRequest& dialog, QWidget* parent);

// Before writing text that the code page cannot hold: asks the user (caption "系统提示",
// warning icon, Yes/No). Returns whether to go on; true at once when everything encodes.
bool ConfirmLossyEncoding(QWidget* parent, const QString& text);
// Before writing text with NUL characters (pasted), which a file reads back only up to the first:
// asks as ConfirmLossyEncoding does. True at once when there is none.
bool ConfirmNulCharacters(QWidget* parent, const QString& text);
// Both questions, each only when it applies; false as soon as the user answers No. UTF-8 holds
// every character, so only the second applies to it.
bool ConfirmSavingText(QWidget* parent, const QString& text, TextEncoding encoding = TextEncoding::Cp936);

// ConfirmSavingText, then WriteTextFile. Returns false when the user declined.
bool SaveTextFile(QWidget* parent, const QString& path, const QString& text);

}  // namespace kv
