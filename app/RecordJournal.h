#pragma once
// Keeps a journal of every record window, so that no record is lost when the program does not
// end through 退出本软件: each edit, record output, file opened or saved, caption and file name
// goes to the window's journal as it happens (platform/JournalWriter.h writes and flushes it).
// A window on a file unchanged since it was opened or saved keeps no copy of it in its journal:
// the journal names the file and holds the edits since, and from the first edit a copy of the
// file lies beside it (platform/JournalBaseCopy.h), so that the edits never depend on the file.
// A large change (a generated record, a long paste, a window filled at once) is written by the
// writer's worker from a snapshot of the window's text, so that the window goes on answering;
// the changes after it wait in the writer behind it. The last 20 windows the user closed stay in
// the journal and can be reopened. A confirmed exit removes the run's journals.
#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <unordered_map>

#include "core/journal/JournalReader.h"
#include "core/text/TextSnapshot.h"
#include "platform/JournalFolder.h"
#include "platform/JournalWriter.h"

#include "core/text/TextEdit.h"

class TFrmMain;
class TFrmNote;

namespace kv {

struct TextEdit;

class RecordJournal : public QObject {
  Q_OBJECT

 public:
  static constexpr int kClosedKept = 20;

  // Journals go into a new folder of this run in stateFolder, made with the first journal;
  // when it cannot be made the journal keeps nothing and says so once.
  RecordJournal(TFrmMain* main, const QString& stateFolder);
  // Flushes the journals and leaves them for the next start.
  ~RecordJournal() override;

  QString stateFolder() const { return stateFolder_; }
  // This run's folder, made now when there is none yet; false when it cannot be made.
  bool EnsureRun();

  // Journals the window from now on; its file is made at its first change.
  void Watch(TFrmNote* note);
  // Journals a window restored from the journal at `path` (now in this run's folder), which
  // records the window as `read` says, and goes on writing it.
  void Adopt(TFrmNote* note, const QString& path, const journal::JournalRead& read);
  // A new window as the journal at `from` recorded it; once it is filled the journal moves to
  // `to` (in this run's folder; it stays when that fails or `to` is empty) and goes on
  // journaling it. No window, and why, when it cannot be restored; unreachable when its file did
  // not answer (the journal is to be kept).
  struct Restored {
    TFrmNote* note = nullptr;
    QString why;
    bool unreachable = false;
    QString journal;  // where the journal is now
  };
  Restored Restore(const QString& from, const QString& to, const journal::JournalRead& read);
  // Keeps the journal of a window closed in an ended run (now in this run's folder) to be
  // reopened after the windows closed before it; beyond the last 20 it goes.
  void KeepClosed(const QString& path);
  // Opens the most recently closed window again as it was; false when there is none.
  bool ReopenClosed();
  // The user chose to exit: this run's journals go, and the next start asks nothing.
  void Discard();

  // A path for a journal in this run's folder.
  QString NewJournalPath();

 private:
  struct Window {
    QPointer<TFrmNote> note;
    JournalWriter::Id id = -1;
    bool fileBase = false;
    journal::FileIdentity file;  // the base, when it is a file
    bool baseCopied = false;     // a copy of that file is kept (or asked for) beside the journal
    qint64 fileSize = 0;
    qint64 editBytes = 0;  // edits since the base
    qint64 nextCheck = 0;  // the journal's size at which compaction is considered again
    bool modified = false;
    QString caption;
    QString fileName;
    TextEncoding encoding = TextEncoding::Cp936;
    journal::KnownFile known;
    QByteArray windowId;     // names the window in its journal for good
    bool restoring = false;  // being filled from its journal: nothing of it is journaled yet
    // Where the journal's last edit ended, while typing there can go on as its text alone.
    TextCursor typedTo{-1, -1};
  };

  Window* Find(TFrmNote* note);
  void Edited(TFrmNote* note, const TextEdit& edit);
  void Replaced(TFrmNote* note);
  void CaptionChanged(TFrmNote* note);
  void FileBound(TFrmNote* note, const QString& path);
  void Closed(TFrmNote* note);
  void Forget(TFrmNote* note);
  void TrimClosed();
  // False when the window's change is not journaled (restoring, loading, journaling failed); a
  // journal that stopped is marked as missing it.
  bool Journaled(TFrmNote* note);
  // Makes the window's journal when it has none, of the window as it is now. True when the
  // change at hand needs no record of its own: the new journal holds it, or there is none.
  bool EnsureFile(Window& w);
  void Append(Window& w, QByteArray records);
  // The journal holds the window's caption, file name, encoding and known file as `state` has
  // them.
  void Known(Window& w, const journal::JournalState& state);
  // The records that bring the journal's caption, file name and modified flag up to the window.
  QByteArray Metadata(Window& w);
  // At the first edit on a file: its copy is made beside the journal, so that the edits never
  // depend on the file staying as it was.
  void KeepBaseCopy(Window& w);
  // Writes on the writer's worker, as one unit, the records `records` makes of the window's text
  // as it is now (false once it can put no more); the text is let go on this thread once they are
  // written.
  using TextRecords = std::function<bool(const TextSnapshot& text, const JournalWriter::Put& put)>;
  void WriteInBackground(Window& w, TextRecords records);
  void ConsiderCompaction(Window& w);
  void CompactToSnapshot(Window& w);
  void ShowFailure(const QString& what);

  TFrmMain* main_;
  QString stateFolder_;
  std::unique_ptr<RunFolder> run_;
  std::unique_ptr<JournalWriter> writer_;
  std::unordered_map<TFrmNote*, Window> windows_;
  std::deque<QString> closed_;  // journals of closed windows, most recent first
  // Texts the worker writes from, until it has written them.
  std::unordered_map<quint64, TextSnapshot> written_;
  quint64 nextWritten_ = 0;
  int serial_ = 0;
  bool runFailed_ = false;
  bool discarded_ = false;
};

}  // namespace kv
