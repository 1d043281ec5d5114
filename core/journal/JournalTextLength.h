#pragma once
// How long the text a journal gives back is, known before the window is made (the restore
// question says it): the edits are replayed on the lengths of the lines alone, never on a copy
// of the text.
#include <QtGlobal>

#include <optional>

#include "core/journal/JournalReader.h"

namespace kv::journal {

// The text's length in UTF-16 units, line breaks counted; nothing for a journal on a file (its
// lines are in the file) or one whose edits do not fit its text.
std::optional<qint64> RestoredTextLength(const JournalState& state);

}  // namespace kv::journal
