#pragma once
// Writes the journals of the record windows. A record is written to its file at once, on the
// caller's thread, so that it is in the system's hands (and survives the program being killed)
// when append returns. A change too large for that (a record of millions of lines) is written by
// a worker as one unit, and whatever is appended to the journal meanwhile waits behind it, so
// that the journal never holds a later change without the earlier one. A worker flushes every
// file written to onto the disk (fdatasync) within a fraction of a second, so that a power cut
// loses at most that. Work that takes long — a journal rewritten as its state alone, a record
// that needs a file read, a large change — runs on a second worker, while appends go on.
//
// The first write or flush that fails (a full disk, a read-only home) stops all journaling and
// reports it once; the program goes on without journals. A journal that then misses a change
// ends with its last whole record and a mark saying so.
#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace kv {

class JournalWriter {
 public:
  using Id = int;
  // Called once, on any thread, with what failed.
  explicit JournalWriter(std::function<void(const QString& what)> failed);
  // Makes the records still asked for (appendLater), flushes what was written and stops the
  // workers; a rewrite still queued is left. The files stay.
  ~JournalWriter();
  JournalWriter(const JournalWriter&) = delete;
  JournalWriter& operator=(const JournalWriter&) = delete;

  // A new file (mode 0600) holding `initial`, or -1 once journaling has failed.
  Id create(const QString& path, const QByteArray& initial);
  // An existing journal to write on at `end` (its last whole record; a torn tail is cut off).
  Id adopt(const QString& path, qint64 end);
  void append(Id id, const QByteArray& records);
  // Appends `text` typed on where the journal's last edit ended (a Typed record). While the
  // record of the typing before it is the journal's last and no flush has begun since it was
  // written, that record grows in place instead, within its page of the file, so that a kill
  // finds it as it was or as it is, and a flush covers the typing in one record.
  void appendTyped(Id id, const QString& text);
  // Once journaling has failed: the journal misses a change, and says so at its end.
  void missed(Id id);
  // Rewrites the journal as what `fresh` returns (a whole journal of the state at this call,
  // when the journal was `mark` bytes long), followed by whatever is appended after this call.
  // `fresh` runs on the worker; nothing changes when it returns nothing.
  void compact(Id id, std::function<QByteArray(qint64 mark)> fresh);
  // Appends what `make` returns (run on the worker; nothing when it returns nothing).
  void appendLater(Id id, std::function<QByteArray()> make);
  // Writes the records `write` hands to `put` on the worker, after whatever was asked for before;
  // appends and a close asked for meanwhile wait behind them. `put` is false once nothing more
  // is written (the file removed, journaling failed). `done` is called on the worker when the
  // writing has ended, whether or not it ran.
  using Put = std::function<bool(const QByteArray& records)>;
  void appendInBackground(Id id, std::function<void(const Put& put)> write, std::function<void()> done);
  // A change written in the background is under way or waiting.
  bool writingInBackground(Id id) const;
  // Returns once every change asked to be written in the background has been, on every file
  // (also those closed meanwhile), so that a journal just closed can be read whole.
  void waitForBackgroundWrites();
  // Closes the file (once what waits has been written), removing it when asked.
  void close(Id id, bool remove);
  qint64 size(Id id) const;
  QString path(Id id) const;
  bool failed() const;

 private:
  struct File;
  struct Task {
    enum class Kind { Record, Compaction, Waiting };
    std::shared_ptr<File> file;
    std::function<QByteArray(qint64)> make;
    Kind kind = Kind::Record;
    qint64 mark = 0;
  };
  std::shared_ptr<File> find(Id id) const;
  Id add(std::shared_ptr<File> file);
  bool write(File& file, const QByteArray& bytes);
  bool extendTyped(File& file, const QString& text);
  void markStopped(File& file);
  void fail(const QString& what);
  void syncLoop();
  void taskLoop();
  void runCompaction(const Task& task);
  // Writes what waits on the file, in order, until nothing does.
  void runWaiting(const std::shared_ptr<File>& file);
  void syncDirty();

  std::function<void(const QString&)> failed_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable taskWake_;
  std::condition_variable drained_;
  int draining_ = 0;  // files whose background writes are under way
  std::unordered_map<Id, std::shared_ptr<File>> files_;
  std::deque<Task> tasks_;
  std::vector<std::shared_ptr<File>> closing_;  // closed, to be flushed and released
  Id next_ = 1;
  bool dirty_ = false;
  bool stop_ = false;
  bool stopTasks_ = false;
  bool hasFailed_ = false;
  bool reported_ = false;
  std::thread syncer_;
  std::thread tasker_;
};

}  // namespace kv
