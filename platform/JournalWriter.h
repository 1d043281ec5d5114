#pragma once
// Writes the journals of the record windows. A record is written to its file at once, on the
// caller's thread, so that it is in the system's hands (and survives the program being killed)
// when append returns; a worker flushes every file written to onto the disk (fdatasync) within
// a fraction of a second, so that a power cut loses at most that. Work that takes long — a
// journal rewritten as its state alone, a record that needs a file read — runs on a second
// worker, while appends go on.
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
  // Once journaling has failed: the journal misses a change, and says so at its end.
  void missed(Id id);
  // Rewrites the journal as what `fresh` returns (a whole journal of the state at this call,
  // when the journal was `mark` bytes long), followed by whatever is appended after this call.
  // `fresh` runs on the worker; nothing changes when it returns nothing.
  void compact(Id id, std::function<QByteArray(qint64 mark)> fresh);
  // Appends what `make` returns (run on the worker; nothing when it returns nothing).
  void appendLater(Id id, std::function<QByteArray()> make);
  // Closes the file, removing it when asked.
  void close(Id id, bool remove);
  qint64 size(Id id) const;
  QString path(Id id) const;
  bool failed() const;

 private:
  struct File;
  struct Task {
    std::shared_ptr<File> file;
    std::function<QByteArray(qint64)> make;
    bool compaction = false;
    qint64 mark = 0;
  };
  std::shared_ptr<File> find(Id id) const;
  Id add(std::shared_ptr<File> file);
  bool write(File& file, const QByteArray& bytes);
  void markStopped(File& file);
  void fail(const QString& what);
  void syncLoop();
  void taskLoop();
  void runCompaction(const Task& task);
  void syncDirty();

  std::function<void(const QString&)> failed_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable taskWake_;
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
