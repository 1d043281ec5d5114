#include "app/RecordJournal.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include "app/JournalRestore.h"
#include "app/UMain.h"
#include "core/journal/JournalCompaction.h"
#include "platform/Application.h"
#include "platform/FileFingerprint.h"
#include "platform/JournalBaseCopy.h"
#include "platform/TextView.h"
#include "record/UFrmNote.h"

namespace kv {

using journal::Edit;
using journal::FlagRecord;
using journal::JournalState;
using journal::RecordType;
using journal::TextRecord;

namespace {
journal::Position ToPosition(TextCursor cursor) { return {cursor.line, cursor.column}; }

// A large change goes to the journal a few thousand lines a piece, so that it never needs a
// copy of its whole text; one of more lines, or more characters, is written by the worker.
constexpr qsizetype kLinesAPiece = 4096;
constexpr qsizetype kUnitsOnThisThread = qsizetype(1) << 18;

bool LargeEdit(const TextEdit& edit) {
  return edit.newEnd.line - edit.from.line > kLinesAPiece ||
         (edit.newEnd.line == edit.from.line && edit.newEnd.column - edit.from.column > kUnitsOnThisThread);
}

// The text from `from` to `to` put in place of what lay from `from` to `removedTo`, each piece
// inserted where the one before ended; false once `put` takes no more.
bool PutPieces(const TextSnapshot& text, TextCursor from, TextCursor removedTo, TextCursor to,
               const JournalWriter::Put& put) {
  TextCursor at = from;
  do {
    const TextCursor end = to.line - at.line > kLinesAPiece ? TextCursor{at.line + kLinesAPiece, 0} : to;
    const journal::Edit piece{ToPosition(at), ToPosition(removedTo), text.text(at, end)};
    if (!put(journal::EditRecords(piece, journal::kMaxRecordUnits, true))) return false;
    at = removedTo = end;
  } while (at != to);
  return true;
}

// The whole text as the journal's new base: an empty one and the text inserted into it.
bool PutText(const TextSnapshot& text, const JournalWriter::Put& put) {
  return put(journal::SnapshotRecord({})) && PutPieces(text, {}, {}, text.end(), put);
}

// Reads a journal written up to `mark` and gives the journal of its state alone.
QByteArray RereadAsState(const QString& path, qint64 mark) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray log = file.read(mark);
  return log.size() == mark ? journal::CompactedJournal(log) : QByteArray();
}

journal::KnownFile KnownFileOf(const TFrmNote* note) {
  const FileIdentity& known = note->KnownFile();
  return {note->FileName,    known.device,       known.inode,       known.size, known.modifiedNs,
          known.changedNs,   known.folderDevice, known.folderInode, known.digest};
}

// What a fresh journal of the window holds: its text (or, given `file`, the file it shows
// unchanged), caption, file name, the encoding its file is written back in and whether it is
// modified. Every journal written whole starts from this.
// `withText` false: an empty text, for the text to follow in the background.
JournalState StateOf(const TFrmNote* note, const QByteArray& windowId, bool modified,
                     const journal::FileIdentity* file = nullptr, bool withText = true) {
  JournalState state;
  state.windowId = windowId;
  if (file) {
    state.base = JournalState::Base::File;
    state.file = *file;
  } else if (withText) {
    state.snapshot = note->Memo->toPlainText();
  }
  state.caption = note->windowTitle();
  state.fileName = note->FileName;
  state.encoding = note->Encoding();
  state.known = KnownFileOf(note);
  state.modified = modified;
  return state;
}
}  // namespace

RecordJournal::RecordJournal(TFrmMain* main, const QString& stateFolder)
    : QObject(main), main_(main), stateFolder_(stateFolder) {}

// The run's folder and the writer's workers are made when the first journal is, so that a
// start-up with nothing to journal costs nothing.
bool RecordJournal::EnsureRun() {
  if (run_) return true;
  if (runFailed_) return false;
  QString refusal;
  run_ = RunFolder::Create(stateFolder_, &refusal);
  if (!run_) {
    runFailed_ = true;
    QMetaObject::invokeMethod(
        this,
        [this, refusal] {
          if (refusal.isEmpty()) ShowFailure(stateFolder_);
          else MessageBox(main_, refusal, NoticeCaption(), MsgIcon::Warning);
        },
        Qt::QueuedConnection);
    return false;
  }
  // Reported from the writer's threads; the box is shown by the event loop, never inside an edit.
  writer_ = std::make_unique<JournalWriter>([this](const QString& what) {
    QMetaObject::invokeMethod(
        this, [this, what] { ShowFailure(what); }, Qt::QueuedConnection);
  });
  return true;
}

RecordJournal::~RecordJournal() {
  writer_.reset();  // flushed before the run's lock goes
  // The program ends by its own close (the main window's close button, a logout): the next
  // start says so instead of telling of a crash.
  if (run_) run_->markEndedByClose();
}

void RecordJournal::ShowFailure(const QString& what) {
  MessageBox(main_,
             QStringLiteral("不能写入记录窗口的日志（%1）。本次运行不再保存日志，程序照常运行。").arg(what),
             NoticeCaption(), MsgIcon::Warning);
}

QString RecordJournal::NewJournalPath() {
  if (!run_) return {};
  QString path;
  do {
    // The number is padded to four digits, so serial 7 gives w0007 and 12345 gives w12345. The
    // serial moves on with each try, so two calls give different paths even before a file exists
    // at the first.
    path = run_->path() + QStringLiteral("/w%1").arg(++serial_, 4, 10, QLatin1Char('0')) + QLatin1String(kJournalSuffix);
  } while (QFileInfo::exists(path));
  return path;
}

RecordJournal::Window* RecordJournal::Find(TFrmNote* note) {
  const auto it = windows_.find(note);
  return it == windows_.end() ? nullptr : &it->second;
}

bool RecordJournal::Journaled(TFrmNote* note) {
  const auto it = windows_.find(note);
  if (it == windows_.end() || it->second.restoring || discarded_ || runFailed_ || note->Loading()) return false;
  if (writer_ && writer_->failed()) {
    if (it->second.id >= 0) writer_->missed(it->second.id);
    return false;
  }
  return true;
}

void RecordJournal::Watch(TFrmNote* note) {
  Window& w = windows_[note];
  w.note = note;
  w.windowId = QByteArray::number(QRandomGenerator::system()->generate64(), 16) +
               QByteArray::number(QRandomGenerator::system()->generate64(), 16);
  w.caption = note->windowTitle();
  w.fileName = note->FileName;
  connect(note->Memo, &TextView::edited, this, [this, note](const TextEdit& edit) { Edited(note, edit); });
  connect(note->Memo, &TextView::textReplaced, this, [this, note] { Replaced(note); });
  connect(note, &QWidget::windowTitleChanged, this, [this, note] { CaptionChanged(note); });
  connect(note, &TFrmNote::fileBound, this, [this, note](const QString& path) { FileBound(note, path); });
  connect(note, &TFrmNote::readWhileChanged, this, [this, note] { Replaced(note); });
  connect(note, &TFrmNote::closedByUser, this, [this, note] { Closed(note); });
  connect(note, &QObject::destroyed, this, [this, note] { Forget(note); });
}

void RecordJournal::Adopt(TFrmNote* note, const QString& path, const journal::JournalRead& read) {
  Window* w = Find(note);
  if (!w || !writer_) return;
  w->typedTo = {-1, -1};
  w->id = writer_->adopt(path, read.wholeBytes);
  const JournalState& state = read.state;
  w->fileBase = state.base == JournalState::Base::File;
  w->file = state.file;
  w->baseCopied = state.baseCopy.size >= 0;
  w->fileSize = state.file.size;
  w->editBytes = 0;
  for (const Edit& edit : state.edits) w->editBytes += journal::kFrameSize + 32 + edit.text.size() * 2;
  w->modified = state.modified;
  w->caption = note->windowTitle();
  w->fileName = note->FileName;
  w->encoding = note->Encoding();
  w->known = state.known;
  w->nextCheck = 0;
  QByteArray records;
  if (state.windowId.isEmpty()) records += journal::WindowIdRecord(w->windowId);
  else w->windowId = state.windowId;
  if (state.closed) records += FlagRecord(RecordType::Closed, false);
  records += Metadata(*w);
  Append(*w, records);
}

bool RecordJournal::EnsureFile(Window& w) {
  if (w.id >= 0) return false;
  w.typedTo = {-1, -1};
  if (!EnsureRun()) return true;
  const bool large = w.note->Memo->store().length() > kUnitsOnThisThread;
  const JournalState state = StateOf(w.note, w.windowId, w.modified, nullptr, !large);
  Known(w, state);
  w.id = writer_->create(NewJournalPath(), journal::EncodeJournal(state));
  w.fileBase = false;
  w.editBytes = 0;
  w.nextCheck = 0;
  if (large) WriteInBackground(w, PutText);
  return true;
}

void RecordJournal::WriteInBackground(Window& w, TextRecords records) {
  w.typedTo = {-1, -1};
  if (w.id < 0) return;
  const quint64 ticket = nextWritten_++;
  const TextSnapshot& text = written_.emplace(ticket, w.note->Memo->store().snapshot()).first->second;
  writer_->appendInBackground(
      w.id,
      [&text, records = std::move(records)](const JournalWriter::Put& put) {
        if (put(journal::MarkRecord(RecordType::UnitBegin)) && records(text, put))
          put(journal::MarkRecord(RecordType::Commit));
      },
      [this, ticket] {
        QMetaObject::invokeMethod(this, [this, ticket] { written_.erase(ticket); }, Qt::QueuedConnection);
      });
}

void RecordJournal::Known(Window& w, const JournalState& state) {
  w.caption = state.caption;
  w.fileName = state.fileName;
  w.encoding = state.encoding;
  w.known = state.known;
}

QByteArray RecordJournal::Metadata(Window& w) {
  QByteArray records;
  if (w.note->windowTitle() != w.caption) {
    w.caption = w.note->windowTitle();
    records += TextRecord(RecordType::Caption, w.caption);
  }
  if (w.note->FileName != w.fileName) {
    w.fileName = w.note->FileName;
    records += TextRecord(RecordType::FileName, w.fileName);
  }
  if (w.note->Encoding() != w.encoding) {
    w.encoding = w.note->Encoding();
    records += journal::EncodingRecord(w.encoding);
  }
  if (KnownFileOf(w.note) != w.known) {
    w.known = KnownFileOf(w.note);
    records += journal::KnownFileRecord(w.known);
  }
  return records;
}

void RecordJournal::Append(Window& w, QByteArray records) {
  if (w.id < 0 || records.isEmpty()) return;
  writer_->append(w.id, records);
}

void RecordJournal::Edited(TFrmNote* note, const TextEdit& edit) {
  if (!Journaled(note)) return;
  Window& w = *Find(note);
  const bool wasModified = w.modified;
  w.modified = true;
  if (EnsureFile(w)) return;  // its snapshot holds the edit
  if (w.fileBase && !w.baseCopied) KeepBaseCopy(w);
  QByteArray records = Metadata(w);
  if (!wasModified) records += FlagRecord(RecordType::Modified, true);
  // A large edit (a generated record of millions of lines, a long paste) is written by the
  // worker, as one unit: without its commit mark (a kill half way) none of it comes back.
  if (LargeEdit(edit)) {
    Append(w, std::move(records));
    w.editBytes += 2 * (edit.newEnd.line - edit.from.line + edit.newEnd.column);
    WriteInBackground(w, [edit](const TextSnapshot& text, const JournalWriter::Put& put) {
      return PutPieces(text, edit.from, edit.oldEnd, edit.newEnd, put);
    });
    return;
  }
  const QString text = note->Memo->store().text(edit.from, edit.newEnd);
  Append(w, std::move(records));
  if (edit.oldEnd == edit.from && edit.from == w.typedTo) {
    writer_->appendTyped(w.id, text);
    w.editBytes += text.size() * 2;
  } else {
    const QByteArray change = journal::EditRecords({ToPosition(edit.from), ToPosition(edit.oldEnd), text});
    w.editBytes += change.size();
    Append(w, change);
  }
  w.typedTo = text.size() <= journal::kMaxRecordUnits ? edit.newEnd : TextCursor{-1, -1};
  ConsiderCompaction(w);
}

void RecordJournal::Replaced(TFrmNote* note) {
  if (!Journaled(note)) return;
  Window& w = *Find(note);
  const bool wasModified = w.modified;
  w.modified = true;
  if (EnsureFile(w)) return;
  QByteArray records = Metadata(w);
  if (!wasModified) records += FlagRecord(RecordType::Modified, true);
  w.typedTo = {-1, -1};
  w.fileBase = false;
  w.editBytes = 0;
  if (note->Memo->store().length() > kUnitsOnThisThread) {
    Append(w, std::move(records));
    WriteInBackground(w, PutText);
    return;
  }
  records += journal::SnapshotRecords(note->Memo->toPlainText());
  Append(w, std::move(records));
  ConsiderCompaction(w);
}

void RecordJournal::CaptionChanged(TFrmNote* note) {
  if (!Journaled(note)) return;
  Window& w = *Find(note);
  // Without a journal yet Append drops the records, which loses nothing: the first journal takes
  // the title from the window itself.
  Append(w, Metadata(w));
}

// The window now shows the file unchanged: the journal names the file from here on, and the
// digest that proves it follows once the worker has read the file.
void RecordJournal::FileBound(TFrmNote* note, const QString& path) {
  if (!Journaled(note)) return;
  Window& w = *Find(note);
  const journal::FileIdentity file = StatFile(path);
  if (file.size < 0) {  // gone already: the journal keeps the text itself
    Replaced(note);
    return;
  }
  w.modified = false;
  w.typedTo = {-1, -1};
  w.fileBase = true;
  w.file = file;
  w.baseCopied = false;
  w.fileSize = file.size;
  w.editBytes = 0;
  QByteArray records;
  if (w.id < 0) {
    if (!EnsureRun()) return;
    const JournalState state = StateOf(note, w.windowId, false, &file);
    Known(w, state);
    w.id = writer_->create(NewJournalPath(), journal::EncodeJournal(state));
  } else {
    records += journal::FileRecord(file);
    records += Metadata(w);
    records += FlagRecord(RecordType::Modified, false);
    Append(w, std::move(records));
  }
  writer_->appendLater(w.id, [file] {
    const journal::FileIdentity read = IdentifyFile(file.path);
    if (read.size != file.size || read.mtimeNs != file.mtimeNs) return QByteArray();
    return journal::FileRecord(read, RecordType::Digest);
  });
  w.nextCheck = 0;
  ConsiderCompaction(w);
}

void RecordJournal::KeepBaseCopy(Window& w) {
  w.baseCopied = true;
  const journal::FileIdentity file = w.file;
  const QString copy = BaseCopyPath(writer_->path(w.id));
  writer_->appendLater(w.id, [file, copy] {
    const journal::FileIdentity copied = CopyFileBase(file, copy);
    return copied.size < 0 ? QByteArray() : journal::FileRecord(copied, RecordType::BaseCopy);
  });
}

void RecordJournal::ConsiderCompaction(Window& w) {
  if (w.id < 0 || writer_->writingInBackground(w.id)) return;
  const qint64 size = writer_->size(w.id);
  if (size < w.nextCheck) return;
  if (w.fileBase) {
    if (journal::SnapshotInsteadOfFile(w.editBytes, w.fileSize)) {
      CompactToSnapshot(w);
      return;
    }
    const qint64 stateBytes = w.editBytes + 4096;
    if (journal::CompactionDue(size, stateBytes)) {
      const QString path = writer_->path(w.id);
      writer_->compact(w.id, [path](qint64 mark) { return RereadAsState(path, mark); });
      w.nextCheck = 2 * (2 * stateBytes + journal::kCompactionSlack);
    } else {
      w.nextCheck = 2 * stateBytes + journal::kCompactionSlack;
    }
    return;
  }
  const qint64 stateBytes = 2 * w.note->Memo->store().length() + 4096;
  if (journal::CompactionDue(size, stateBytes)) {
    CompactToSnapshot(w);
  } else {
    w.nextCheck = 2 * stateBytes + journal::kCompactionSlack;
  }
}

void RecordJournal::CompactToSnapshot(Window& w) {
  w.typedTo = {-1, -1};
  const JournalState state = StateOf(w.note, w.windowId, w.modified);
  Known(w, state);
  const qint64 stateBytes = state.snapshot.size() * 2 + 4096;
  writer_->compact(w.id, [state](qint64) { return journal::EncodeJournal(state); });
  w.fileBase = false;
  w.editBytes = 0;
  w.nextCheck = 2 * (2 * stateBytes + journal::kCompactionSlack);
}

void RecordJournal::Closed(TFrmNote* note) {
  Window* w = Find(note);
  if (!w) return;
  if (Journaled(note) && w->id >= 0) {
    QByteArray records = Metadata(*w);
    // The closed flag comes last, after pending changes of caption, file name or encoding; it
    // makes a later start list the journal for reopening instead of asking about it.
    records += FlagRecord(RecordType::Closed, true);
    Append(*w, std::move(records));
    closed_.push_front(writer_->path(w->id));
    writer_->close(w->id, false);
    TrimClosed();
  } else if (w->id >= 0) {
    writer_->close(w->id, false);
  }
  // The entry is about to go, so the window's later signals, its destruction among them, must not
  // come back here.
  disconnect(note->Memo, nullptr, this, nullptr);
  disconnect(note, nullptr, this, nullptr);
  windows_.erase(note);
}

// Reached from destroyed, when the TFrmNote part of the object no longer exists, so the pointer
// may serve only as a key here.
void RecordJournal::Forget(TFrmNote* note) {
  const auto it = windows_.find(note);
  if (it == windows_.end()) return;
  if (it->second.id >= 0) writer_->close(it->second.id, false);
  windows_.erase(it);
}

// Journals of ended runs join at the back, behind those this run closes, which go to the front.
// ReopenClosed takes from the front and TrimClosed deletes from the back.
void RecordJournal::KeepClosed(const QString& path) {
  closed_.push_back(path);
  TrimClosed();
}

void RecordJournal::TrimClosed() {
  while (closed_.size() > size_t(kClosedKept)) {
    QFile::remove(closed_.back());
    QFile::remove(BaseCopyPath(closed_.back()));
    closed_.pop_back();
  }
}

bool RecordJournal::ReopenClosed() {
  if (writer_) writer_->waitForBackgroundWrites();  // a window closed right after a large change
  while (!closed_.empty()) {
    const QString path = closed_.front();
    closed_.pop_front();
    QString why;
    const std::optional<QByteArray> bytes = ReadOwnFile(path);
    const journal::JournalRead read = bytes ? journal::ReadJournal(*bytes) : journal::JournalRead{};
    if (read.status == journal::JournalRead::Status::Ok) {
      const QString damagedCopy = read.damaged ? CopyJournalAside(stateFolder_, path) : QString();
      const Restored restored = Restore(path, path, read);
      why = restored.why;
      if (restored.note) {
        if (read.damaged)
          MessageBox(main_, DamagedJournal(read.state.caption, damagedCopy), NoticeCaption(), MsgIcon::Warning);
        return true;
      }
    } else {
      why = UnreadableJournal(read);
    }
    const QString aside = PutJournalAside(stateFolder_, path);
    MessageBox(main_, RestoreFailure(path, aside, why), NoticeCaption(), MsgIcon::Warning);
  }
  return false;
}

RecordJournal::Restored RecordJournal::Restore(const QString& from, const QString& to, const journal::JournalRead& read) {
  Restored restored;
  restored.journal = from;
  // Only this window waits for its journal: the others (one reopened meanwhile, one typed in)
  // go on being journaled. Events run while a file is read.
  TFrmNote* note = main_->NewRecordWindow();
  if (Window* w = Find(note)) w->restoring = true;
  const FillResult filled = FillFromJournal(note, read.state, from, &restored.why);
  if (Window* w = Find(note)) w->restoring = false;
  if (filled != FillResult::Filled) {
    restored.unreachable = filled == FillResult::Unreachable;
    Forget(note);
    disconnect(note->Memo, nullptr, this, nullptr);
    disconnect(note, nullptr, this, nullptr);
    note->setAttribute(Qt::WA_DeleteOnClose);
    note->close();
    return restored;
  }
  if (MoveJournal(from, to)) restored.journal = to;
  Adopt(note, restored.journal, read);
  restored.note = note;
  return restored;
}

void RecordJournal::Discard() {
  // Set first, so that signals arriving from here on write nothing. The writer lets go of the
  // journals before their folder is removed, and the entries stay in the map with id -1 until
  // their windows go.
  discarded_ = true;
  for (auto& [note, w] : windows_) {
    if (w.id >= 0) writer_->close(w.id, true);
    w.id = -1;
  }
  closed_.clear();
  if (run_) run_->remove();
  run_.reset();
}

}  // namespace kv
