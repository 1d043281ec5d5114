#pragma once
// Qt's file dialog as the program's open and save dialogs show it: wide enough that no column
// of the file list is cut, sizes and dates in the interface's (Chinese) locale rather than the
// session's, the last name chosen offered again as it was, under the filter that shows it; and
// titled as Qt titles its own ("打开", "另存为") also where the platform's dialog is shown.
#include <QString>

#include "platform/Ui.h"

class QFileDialog;

namespace kv {

// Call after the dialog is made with the request's folder, filter and initial path.
void PrepareFileDialog(QFileDialog& dialog, const FileDialogRequest& request);

// A row below the file type where the save dialog offers the encodings a text is written in,
// offered chosen at first; ChosenEncoding reads it (offered when there is no such row). The Qt
// dialog only: the platform's takes no rows.
void OfferEncodings(QFileDialog& dialog, TextEncoding offered);
TextEncoding ChosenEncoding(const QFileDialog& dialog, TextEncoding offered);

// What the open dialog returns for `path`: a name typed without an extension that names no file
// gets the default extension, so that typing "in" opens "in.txt".
QString OpenNameWithDefaultExtension(const QString& path, const QString& defaultExt);

}  // namespace kv
