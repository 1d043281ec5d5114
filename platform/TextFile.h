#pragma once
// Text files in code page 936 (core/Cp936.h): read whole, created or replaced whole.
#include <QString>

namespace kv {

// Largest file the memo takes; a larger one gives "Text exceeds memo capacity".
qint64 MaxTextFileBytes();
// The most lines, and the most characters in one line, that the memo takes from a file:
// laying out lines costs far more memory and time than holding their text.
qsizetype MaxTextLines();
qsizetype MaxTextLineLength();

// Reads a whole file. Throws EFOpenError (cannot open), EMemoCapacity (too large, too many or
// too long lines), EReadError (reading failed).
QString ReadTextFile(const QString& path);
// Creates or replaces the file whole. The new content goes to a file beside it first, which
// replaces the old one only when complete, keeping its permission bits; a failure leaves the
// old file as it was. Throws EFCreateError (cannot create) or EWriteError (write failed).
// Characters the code page cannot hold are written as '?': ask first (forms/SaveText.h).
void WriteTextFile(const QString& path, const QString& text);

}  // namespace kv
