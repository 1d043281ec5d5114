#pragma once
// File names are bytes, and names from Windows media (code page 936) are often not UTF-8. The
// program holds a name as a QString in which each byte that is not part of valid UTF-8 is the
// lone surrogate U+DC80–U+DCFF of that byte (core/ByteEscape.h), so that a name goes back to the file system byte
// for byte (Qt's own QFile::encodeName replaces such bytes and names another file). On screen
// such a byte shows as U+FFFD, as the file dialogs show it.
#include <QByteArray>
#include <QString>

namespace kv {

QByteArray EncodeFileName(const QString& name);
QString DecodeFileName(const QByteArray& bytes);
// The name as the file dialogs show it.
QString ShownFileName(const QString& name);

// The path a file dialog returned, as the program holds it: a part of it that names nothing but
// is shown with U+FFFD becomes the one name in its folder that the dialog shows so.
QString ChosenFileName(const QString& path);

}  // namespace kv
