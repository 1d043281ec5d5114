#pragma once
// Saving a text as a code page 936 file from a window: the questions before writing, and the
// writing itself streamed from a snapshot of the text store on a worker thread, so that saving
// needs no copy of the text and the window keeps answering.
#include <QString>
#include <optional>

#include "core/TextEncoding.h"
#include "core/text/TextSnapshot.h"
#include "platform/FileIdentity.h"
#include "platform/Ui.h"

class QWidget;

namespace kv {

// "文本文件(*.txt)|*.txt|所有文件(*.*)|*.*", default extension "txt", owned by parent.
FileDialogRequest TextFileDialog(QWidget* parent);

// Asks for a file name through dialog (owned by parent), which remembers the path chosen.
// Returns the absolute path as the program holds names (platform/FileName.h), or nothing when
// the user cancels.
std::optional<QString> ChooseSaveName(FileDialogRequest& dialog, QWidget* parent);

// The same with the encoding to write the text in chosen beside the name, offered at first.
std::optional<SaveTextChoice> ChooseSaveTextName(FileDialogRequest& dialog, QWidget* parent, TextEncoding offered);

// Saves the text as a file in the encoding (code page 936 unless the window's file was read as
// UTF-8) on a worker thread while parent's window answers, with a progress dialog; the window's
// store may change meanwhile, the snapshot holds the text as it was. Before the file is touched,
// characters code page 936 cannot hold (written as '?') ask (caption "系统提示", warning icon,
// Yes/No); bytes read from a file are written back as they were. Nothing, with the file as it
// was, when the user declines.
// known: the file as the window last read or wrote it. When the path now leads to another file,
// from another folder, to a link that leads nowhere, or to the file changed since, asks first
// whether to overwrite the other program's changes (also when that happens while a question is
// open); No writes nothing.
std::optional<FileIdentity> SaveTextFile(QWidget* parent, const QString& path, const TextSnapshot& text,
                                         TextEncoding encoding = TextEncoding::Cp936, const FileIdentity& known = {});
// The same for a small text (an information pane). Returns false when the user declined.
bool SaveTextFile(QWidget* parent, const QString& path, const QString& text);

// Before a file is opened: when a rewrite of it was killed part-way (platform/RewriteBackup.h),
// asks whether to put the old content back from the backup, naming both files; Yes does.
void OfferRewriteBackup(QWidget* parent, const QString& path);

}  // namespace kv
