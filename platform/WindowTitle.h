#pragma once
// Qt reads "[*]" in a window title as the place of the modified mark and shows "[*][*]" as a
// literal "[*]". Captions that are file paths go through these so the path is shown exactly.
#include <QString>

namespace kv {

// The title to set so that `text` is shown as it is.
QString LiteralTitle(const QString& text);
// What Qt shows for `title` on a window that is not modified.
QString ShownTitle(const QString& title);

}  // namespace kv
