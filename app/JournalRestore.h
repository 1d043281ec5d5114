#pragma once
// After an accident: the journals that runs ended without 退出本软件 left behind are offered at
// start-up, in one question naming each window (its caption, size and last change) and why
// they are there: on 恢复 each of those windows opens again as it was; on 以后再说, Esc or
// closing the box they stay to be offered at the next start; 放弃, asked once more, removes
// them. The windows closed in those runs can still be reopened. A journal that cannot be read
// or restored is moved aside (platform/JournalFolder.h) with a message naming it, so that it is
// never a crash and never asked about again; one damaged in the middle gives back what came
// before the damage, is kept whole in the damaged folder, and the message names its window.
#include <QString>

#include "core/journal/JournalReader.h"

class TFrmMain;
class TFrmNote;

namespace kv {

class RecordJournal;

// Asks about and restores the windows of ended runs; with none, does nothing at all.
void RestoreEndedRuns(TFrmMain* main, RecordJournal& journal);

// Gives the window the text, caption and file name the journal at `journal` recorded, and the
// file as the journal knew it; false and why when it cannot (its file has changed and no copy of
// it was kept, an edit does not fit the text).
// Unreachable: its file did not answer in time (it is looked at off the GUI thread, the program
// answering meanwhile), and no copy of it was kept; the journal is kept for the next start.
enum class FillResult { Filled, Failed, Unreachable };
FillResult FillFromJournal(TFrmNote* note, const journal::JournalState& state, const QString& journal,
                           QString* why);

// What is wrong with a journal that could not be read.
QString UnreadableJournal(const journal::JournalRead& read);
// The message for a window restored from a journal damaged in the middle, copied whole to `copy`.
QString DamagedJournal(const QString& caption, const QString& copy);
// The message for a journal that could not be restored and was moved to `aside`.
QString RestoreFailure(const QString& journal, const QString& aside, const QString& why);

}  // namespace kv
