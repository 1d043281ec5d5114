#pragma once
// A window on a file keeps no copy of it in its journal, only the edits since; once it has
// edits, they must not depend on the file staying as it was (another program may change,
// truncate or remove it, or a save may be cut off half way). So at the first edit a copy of the
// file is kept beside the journal: a reflink (FICLONE), which costs nothing, where the file
// system has them, else the file's bytes copied by a worker. The restore reads the file when it
// still holds what the window read, else the copy.
#include <QString>

#include "core/journal/JournalRecord.h"

namespace kv {

// Where the copy for the journal at `journal` goes.
QString BaseCopyPath(const QString& journal);

// Moves a journal and the copy beside it together; false when the journal could not be moved.
bool MoveJournal(const QString& from, const QString& to);

// Copies the file `file` names to `copy` (replacing what is there), when the file still holds
// what `file` says: its digest when known, else its size and modification time. The copy's
// identity (`file` with the copy's digest), or size -1 when it could not be made.
journal::FileIdentity CopyFileBase(const journal::FileIdentity& file, const QString& copy);

}  // namespace kv
