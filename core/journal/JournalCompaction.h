#pragma once
// When a journal is rewritten as its state alone. A journal grows with every edit; once it is
// more than twice what a fresh journal of the same window would take (plus a little, so that a
// small window is not rewritten at every key), the state replaces the log. A window on a file
// holds only the edits since the file; once those outgrow the text itself, a snapshot of the
// text is the smaller journal.
#include <QtGlobal>

namespace kv::journal {

inline constexpr qint64 kCompactionSlack = qint64(1) << 20;

inline bool CompactionDue(qint64 journalBytes, qint64 stateBytes) {
  return journalBytes > 2 * stateBytes + kCompactionSlack;
}

// editBytes: the edits since the file; textUnits: the window's text, about.
inline bool SnapshotInsteadOfFile(qint64 editBytes, qint64 textUnits) {
  return editBytes > 2 * (2 * textUnits) + kCompactionSlack;
}

}  // namespace kv::journal
