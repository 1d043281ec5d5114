#pragma once
// Names a file as a journal does instead of copying it: its path, size, modification time and
// a digest of its content. The same identity later means the file still holds what the window
// read from it.
#include <QString>

#include "core/journal/JournalRecord.h"

namespace kv {

// Size and modification time; size -1 when the file cannot be looked at.
journal::FileIdentity StatFile(const QString& path);
// The same with the digest, which reads the whole file; size -1 when it cannot be read or
// changed while it was read.
journal::FileIdentity IdentifyFile(const QString& path);
// The digest of the content of a file open for reading, read from its start; empty when it
// cannot be read.
QByteArray DigestOfDescriptor(int fd);

}  // namespace kv
