#pragma once
// Reads a record window's journal back into what the window was: its base (a snapshot or a
// file), the edits since, caption, file name, modified flag and whether it had been closed.
//
// A journal ends where its last whole record ends: a record cut off or torn by a crash or a
// power cut, and everything after it, is dropped, and the window is what the records before it
// made; so does a unit (a change written in several records) without its Commit, none of which
// counts. Damage in the middle (a flipped byte) ends it the same way, and is told apart from a
// torn end. A file that is not a journal (a foreign magic), or whose records make no window (no
// base, an edit outside the text), is refused.
#include <QByteArray>
#include <QString>

#include <vector>

#include "core/TextEncoding.h"
#include "core/journal/JournalRecord.h"

namespace kv {
class TextStore;
}

namespace kv::journal {

struct JournalState {
  enum class Base { Snapshot, File };
  Base base = Base::Snapshot;
  QString snapshot;
  FileIdentity file;
  std::vector<Edit> edits;  // since the base
  QString caption;
  QString fileName;
  TextEncoding encoding = TextEncoding::Cp936;
  KnownFile known;
  QByteArray windowId;  // empty in a journal written before windows were named
  // For a file base: the copy of the file beside the journal (path and identity of the file it
  // copies, the copy's digest); size -1 when there is none.
  FileIdentity baseCopy;
  bool modified = false;
  bool closed = false;
};

struct JournalRead {
  enum class Status { Ok, Foreign, Corrupt };
  Status status = Status::Foreign;
  JournalState state;
  qsizetype wholeBytes = 0;    // up to the end of the last whole record
  qsizetype droppedBytes = 0;  // the torn tail after it
  // What follows the last whole record is no torn tail but damage: a whole record that does not
  // check, or whole records after it. The state is what the records before the damage made.
  bool damaged = false;
};

JournalRead ReadJournal(const QByteArray& bytes);

// Applies the edits to the base text in order. False, with the store as far as it got, when an
// edit does not fit the text (the journal does not belong to this base).
bool ReplayEdits(TextStore& store, const std::vector<Edit>& edits);

// A journal of the state alone: what compaction writes in place of a longer log.
QByteArray EncodeJournal(const JournalState& state);
// The same for a log read whole (no torn tail); nothing when it is not a good journal.
QByteArray CompactedJournal(const QByteArray& log);

}  // namespace kv::journal
