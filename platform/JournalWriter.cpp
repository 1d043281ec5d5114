/*
 * Each journal is an open descriptor guarded by its own mutex, and an append writes to it directly
 * on the calling thread. Two threads do the slow work: taskLoop runs queued jobs (rewrites, late
 * records, background changes) and syncLoop flushes written files to the disk and closes
 * descriptors. The writer's mutex_ guards the id map, the queues and the flags shared by the
 * threads, while a File's mutex guards its contents and state. Where both are held, the file's
 * mutex is taken first and mutex_ second, and new code must keep that order. A first failure sets
 * a flag that the later writing calls check.
 */
#include "platform/JournalWriter.h"

#include <QFile>
#include <QFileInfo>

#include "core/journal/JournalRecord.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

namespace kv {

namespace {
// Writes of a burst (a generator's lines, fast typing) share one flush.
constexpr std::chrono::milliseconds kFlushDelay{200};
constexpr qint64 kPage = 4096;

// The error number is passed in, not read from errno here, because callers may close or truncate
// files in between, and those calls can change errno.
QString Failure(const char* what, const QString& path, int error) {
  return QStringLiteral("%1 %2: %3").arg(QLatin1String(what), path, QString::fromLocal8Bit(std::strerror(error)));
}

// Loops because write may accept fewer bytes than asked, and retries when a signal interrupts it.
// On false, part of the data may already be in the file, so the caller has to cut it back or
// discard the file. A size of zero succeeds without a call.
bool WriteAll(int fd, const char* data, qsizetype size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size_t(size));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= n;
  }
  return true;
}
}  // namespace

// Held through shared_ptr by the id map, queued tasks and the closing list, so it outlives its id
// while a worker still uses it. The two atomics can be set and cleared without the mutex; the
// other fields that change once the file is in use are changed under it.
struct JournalWriter::File {
  QString path;
  std::mutex mutex;
  int fd = -1;  // the number stays for the file's life: a rewrite takes it over with dup2
  qint64 size = 0;
  bool closed = false;
  bool stopped = false;  // journaling stopped with changes of it left out (markStopped)
  // A rewrite is queued: the next is asked for only after it, so that its mark is in this file.
  bool compactionQueued = false;
  std::atomic<bool> dirty{false};
  std::atomic<bool> newEntry{false};  // its folder's entry is not on disk yet
  // Changes asked for since a background write was, in order: records, or a background write.
  struct Waiting {
    QByteArray records;
    std::function<void(const Put&)> write;
    std::function<void()> done;
  };
  // While draining is set, appends go into this queue instead of the file, which keeps them behind
  // the background change.
  std::deque<Waiting> waiting;
  // The Typed record at the end of the file, which may grow while no flush has begun since it was
  // written (flushes counts those begun): where it starts (-1: none) and its text.
  qint64 typedAt = -1;
  QString typed;
  quint64 typedFlushes = 0;
  quint64 flushes = 0;
  bool draining = false;      // the worker writes what waits
  bool closeWhenDone = false;  // closed while changes waited
};

JournalWriter::JournalWriter(std::function<void(const QString&)> failed) : failed_(std::move(failed)) {
  syncer_ = std::thread([this] { syncLoop(); });
  tasker_ = std::thread([this] { taskLoop(); });
}

// The task worker is joined first because its last jobs still write records; the flusher is then
// told to stop and makes one final pass that covers them. Stopping them the other way round would
// leave those records unflushed.
JournalWriter::~JournalWriter() {
  {
    std::lock_guard lock(mutex_);
    stopTasks_ = true;
  }
  taskWake_.notify_all();
  tasker_.join();
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  syncer_.join();
}

// The returned pointer keeps the File alive if another thread closes the id meanwhile, so callers
// that write check closed again under the file's mutex.
std::shared_ptr<JournalWriter::File> JournalWriter::find(Id id) const {
  std::lock_guard lock(mutex_);
  const auto it = files_.find(id);
  return it == files_.end() ? nullptr : it->second;
}

JournalWriter::Id JournalWriter::add(std::shared_ptr<File> file) {
  std::lock_guard lock(mutex_);
  const Id id = next_++;
  files_.emplace(id, std::move(file));
  dirty_ = true;
  wake_.notify_one();
  return id;
}

bool JournalWriter::failed() const {
  std::lock_guard lock(mutex_);
  return hasFailed_;
}

// Sets the failure flag every time but reports once. The callback runs after mutex_ is released,
// since failed() takes it. A caller such as write may still hold the file's mutex, so the callback
// must not call a method that locks that file.
void JournalWriter::fail(const QString& what) {
  {
    std::lock_guard lock(mutex_);
    hasFailed_ = true;
    if (reported_) return;
    reported_ = true;
  }
  if (failed_) failed_(what);
}

JournalWriter::Id JournalWriter::create(const QString& path, const QByteArray& initial) {
  if (failed()) return -1;
  const QByteArray name = QFile::encodeName(path);
  // With O_EXCL an existing file or link at the path makes the call fail, so a journal already
  // there is not overwritten.
  const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    fail(Failure("open", path, errno));
    return -1;
  }
  if (!WriteAll(fd, initial.constData(), initial.size())) {
    const int error = errno;
    ::close(fd);
    fail(Failure("write", path, error));
    return -1;
  }
  auto file = std::make_shared<File>();
  file->path = path;
  file->fd = fd;
  file->size = initial.size();
  file->dirty = true;
  // A new file's name lives in its folder, and flushing the file's data alone need not save that,
  // so the folder is flushed too.
  file->newEntry = true;
  return add(std::move(file));
}

JournalWriter::Id JournalWriter::adopt(const QString& path, qint64 end) {
  if (failed()) return -1;
  const QByteArray name = QFile::encodeName(path);
  const int fd = ::open(name.constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  // Cuts the file at its last whole record and moves the offset there, because later writes go to
  // the descriptor's current offset.
  if (fd < 0 || ::ftruncate(fd, end) != 0 || ::lseek(fd, end, SEEK_SET) != end) {
    const int error = errno;
    if (fd >= 0) ::close(fd);
    fail(Failure("open", path, error));
    return -1;
  }
  ::fchmod(fd, 0600);
  auto file = std::make_shared<File>();
  file->path = path;
  file->fd = fd;
  file->size = end;
  file->dirty = true;
  file->newEntry = true;
  return add(std::move(file));
}

// The caller holds the file's mutex. The size grows after the whole write has succeeded, so on
// failure it still marks the end of the last whole record, which markStopped cuts back to. Any
// plain write also ends the in-place growth of a Typed record, which would no longer be last.
bool JournalWriter::write(File& file, const QByteArray& bytes) {
  if (!WriteAll(file.fd, bytes.constData(), bytes.size())) {
    const int error = errno;
    markStopped(file);
    fail(Failure("write", file.path, error));
    return false;
  }
  file.size += bytes.size();
  file.dirty = true;
  file.typedAt = -1;
  return true;
}

// Builds the record anew from the old and the added text and writes it over the old one. False
// means that nothing was changed and the caller must append a separate record; true also covers a
// failed write, which has been dealt with here and must not be tried again as an append.
bool JournalWriter::extendTyped(File& file, const QString& text) {
  // A flush that has begun may be carrying the old bytes to the disk, so a record it could cover
  // is left as it is.
  if (file.typedAt < 0 || file.typedFlushes != file.flushes) return false;
  const QByteArray record = journal::TextRecord(journal::RecordType::Typed, file.typed + text);
  const qint64 end = file.typedAt + record.size();
  // Compares the pages of the first and last byte. A record starting at 4000 may grow to 90 bytes
  // (last byte 4089, page 0), but at 100 bytes its last byte is 4099, on page 1, and a new record
  // is started.
  if (file.typedAt / kPage != (end - 1) / kPage) return false;
  // pwrite leaves the descriptor's offset alone, so lseek moves it to the new end; otherwise the
  // next append would start at the old end, inside this record.
  if (::pwrite(file.fd, record.constData(), size_t(record.size()), file.typedAt) != record.size() ||
      ::lseek(file.fd, end, SEEK_SET) != end) {
    const int error = errno;
    markStopped(file);
    fail(Failure("write", file.path, error));
    return true;
  }
  file.size = end;
  file.typed += text;
  file.dirty = true;
  return true;
}

void JournalWriter::appendTyped(Id id, const QString& text) {
  const std::shared_ptr<File> file = find(id);
  if (!file || text.isEmpty()) return;
  if (failed()) {
    missed(id);
    return;
  }
  {
    std::lock_guard lock(file->mutex);
    if (file->closed) return;
    const QByteArray record = journal::TextRecord(journal::RecordType::Typed, text);
    // While a background change is being written, the text waits as a record of its own and is not
    // merged.
    if (file->draining) {
      file->waiting.push_back({record, {}, {}});
      return;
    }
    if (!extendTyped(*file, text)) {
      const qint64 at = file->size;
      if (!write(*file, record)) return;
      // Set after write, which resets typedAt to -1; the start was taken from the size before the
      // write.
      file->typedAt = at;
      file->typed = text;
      file->typedFlushes = file->flushes;
    }
  }
  bool wasDirty;
  {
    std::lock_guard lock(mutex_);
    wasDirty = dirty_;
    dirty_ = true;
  }
  // If dirty_ was already set, the flusher is awake or has a wake-up pending, so a burst of writes
  // costs one notification.
  if (!wasDirty) wake_.notify_one();
}

// The journal ends where its last whole record ends, and with an open unit after it, so that the
// next start tells the window's last changes are missing. The mark is tiny and fits where the
// cut-off write's bytes were; when it does not, the journal still ends with its last whole record.
void JournalWriter::markStopped(File& file) {
  file.typedAt = -1;
  if (file.stopped) return;
  file.stopped = true;
  // With a size of 5000 and a 300-byte record that broke off after 120 bytes, the file is 5120
  // bytes long and is cut back to 5000 before the mark goes in.
  if (::ftruncate(file.fd, file.size) != 0 || ::lseek(file.fd, file.size, SEEK_SET) != file.size) return;
  const QByteArray mark = journal::MarkRecord(journal::RecordType::UnitBegin);
  if (WriteAll(file.fd, mark.constData(), mark.size())) file.dirty = true;
  else (void)::ftruncate(file.fd, file.size);
}

void JournalWriter::missed(Id id) {
  const std::shared_ptr<File> file = find(id);
  if (!file) return;
  std::lock_guard lock(file->mutex);
  if (!file->closed) markStopped(*file);
}

void JournalWriter::append(Id id, const QByteArray& records) {
  if (records.isEmpty()) return;
  const std::shared_ptr<File> file = find(id);
  if (!file) return;
  if (failed()) {
    missed(id);
    return;
  }
  {
    std::lock_guard lock(file->mutex);
    if (file->closed) return;
    if (file->draining) {
      file->waiting.push_back({records, {}, {}});
      return;
    }
    // The bytes are written before dirty_ is set, so a flush already running may miss them, but
    // the flag then brings another one.
    if (!write(*file, records)) return;
  }
  bool wasDirty;
  {
    std::lock_guard lock(mutex_);
    wasDirty = dirty_;
    dirty_ = true;
  }
  if (!wasDirty) wake_.notify_one();
}

// Records the journal's length now and leaves building the new content to the worker. A request is
// dropped while another rewrite is queued or running.
void JournalWriter::compact(Id id, std::function<QByteArray(qint64)> fresh) {
  const std::shared_ptr<File> file = find(id);
  if (!file || failed()) return;
  qint64 mark;
  {
    std::lock_guard lock(file->mutex);
    // Its mark would leave out the changes still waiting, which the state already holds.
    if (file->compactionQueued || file->draining) return;
    file->compactionQueued = true;
    file->typedAt = -1;  // what is typed from now on lies after the mark
    mark = file->size;
  }
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back({file, std::move(fresh), Task::Kind::Compaction, mark});
  }
  taskWake_.notify_one();
}

void JournalWriter::appendLater(Id id, std::function<QByteArray()> make) {
  const std::shared_ptr<File> file = find(id);
  if (!file || failed()) return;
  {
    std::lock_guard lock(mutex_);
    // The wrapper ignores the mark, which has a meaning for rewrites alone, so both kinds of job
    // fit one task type.
    tasks_.push_back({file, [make = std::move(make)](qint64) { return make(); }, Task::Kind::Record, 0});
  }
  taskWake_.notify_one();
}

// The first change on an idle file queues one task; later ones join the file's own queue, which
// that task empties. If the id is unknown or the file closed, done runs at once on the calling
// thread.
void JournalWriter::appendInBackground(Id id, std::function<void(const Put&)> write, std::function<void()> done) {
  const std::shared_ptr<File> file = find(id);
  bool start = false;
  if (file) {
    std::lock_guard lock(file->mutex);
    if (!file->closed) {
      file->waiting.push_back({{}, std::move(write), done});
      start = !file->draining;
      file->draining = true;
      // Clearing the local copy tells the code below that the queue now owns the call to done, so
      // it runs once.
      done = nullptr;
    }
  }
  if (done) {
    done();
    return;
  }
  if (!start) return;
  {
    std::lock_guard lock(mutex_);
    ++draining_;
    tasks_.push_back({file, {}, Task::Kind::Waiting, 0});
  }
  taskWake_.notify_one();
}

bool JournalWriter::writingInBackground(Id id) const {
  const std::shared_ptr<File> file = find(id);
  if (!file) return false;
  std::lock_guard lock(file->mutex);
  return file->draining;
}

void JournalWriter::waitForBackgroundWrites() {
  std::unique_lock lock(mutex_);
  drained_.wait(lock, [this] { return draining_ == 0; });
}

// Takes one item at a time and runs it without holding the file's mutex, so other threads can go
// on queueing behind it. put locks for each batch and checks the state again, as the file may be
// removed between two batches.
void JournalWriter::runWaiting(const std::shared_ptr<File>& shared) {
  File& file = *shared;
  const Put put = [this, &file](const QByteArray& records) {
    if (failed()) return false;
    std::lock_guard lock(file.mutex);
    return !file.closed && !file.stopped && write(file, records);
  };
  for (;;) {
    File::Waiting next;
    {
      std::lock_guard lock(file.mutex);
      if (file.waiting.empty()) {
        // Cleared under the same lock that found the queue empty, so a concurrent append either
        // was queued in time to be seen or writes directly after the last queued item.
        file.draining = false;
        if (!file.closeWhenDone) return;
        file.closed = true;
        break;
      }
      next = std::move(file.waiting.front());
      file.waiting.pop_front();
    }
    if (next.write) {
      next.write(put);
      if (next.done) next.done();
    } else if (!failed()) {
      std::lock_guard lock(file.mutex);
      if (!file.closed) write(file, next.records);
    }
    std::lock_guard lock(mutex_);
    dirty_ = true;
    wake_.notify_one();
  }
  std::lock_guard lock(mutex_);
  closing_.push_back(shared);
  dirty_ = true;
  wake_.notify_one();
}

// The id is gone from the map at once, so later calls with it find nothing, even while the worker
// still has changes to write. The descriptor itself is closed by the flusher after its last flush.
void JournalWriter::close(Id id, bool remove) {
  std::shared_ptr<File> file;
  {
    std::lock_guard lock(mutex_);
    const auto it = files_.find(id);
    if (it == files_.end()) return;
    file = it->second;
    files_.erase(it);
  }
  {
    std::lock_guard lock(file->mutex);
    if (file->draining && !remove) {
      file->closeWhenDone = true;  // the worker closes it after what waits
      return;
    }
    file->closed = true;  // before the flusher may release its descriptor
    if (remove) {
      ::unlink(QFile::encodeName(file->path).constData());
      // A removed file needs no flush, so both marks are cleared and the flusher just closes it.
      file->dirty = false;
      file->newEntry = false;
    }
  }
  {
    std::lock_guard lock(mutex_);
    closing_.push_back(file);
    dirty_ = true;
  }
  wake_.notify_one();
}

qint64 JournalWriter::size(Id id) const {
  const std::shared_ptr<File> file = find(id);
  if (!file) return 0;
  std::lock_guard lock(file->mutex);
  return file->size;
}

QString JournalWriter::path(Id id) const {
  const std::shared_ptr<File> file = find(id);
  // Read without the file's mutex because the path is set before the file is added and does not
  // change afterwards.
  return file ? file->path : QString();
}

void JournalWriter::taskLoop() {
  for (;;) {
    Task task;
    {
      std::unique_lock lock(mutex_);
      taskWake_.wait(lock, [this] { return stopTasks_ || !tasks_.empty(); });
      // At the end a rewrite still queued is left (the journal is whole without it); a record
      // still to be made (a digest, the copy of a file) is made, as it cannot be made later.
      while (stopTasks_ && !tasks_.empty() && tasks_.front().kind == Task::Kind::Compaction) tasks_.pop_front();
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    if (task.kind == Task::Kind::Waiting) {
      runWaiting(task.file);
      {
        std::lock_guard lock(mutex_);
        --draining_;
      }
      // Wakes every waiter after the count has dropped, which happens once the file's queue is
      // empty and its last records are written.
      drained_.notify_all();
      continue;
    }
    if (task.kind == Task::Kind::Compaction) {
      runCompaction(task);
      std::lock_guard lock(task.file->mutex);
      // Cleared whether or not the rewrite succeeded, so a later request is accepted again.
      task.file->compactionQueued = false;
      continue;
    }
    if (failed()) continue;
    const QByteArray bytes = task.make(0);
    if (bytes.isEmpty()) continue;
    {
      std::lock_guard lock(task.file->mutex);
      if (task.file->closed || !write(*task.file, bytes)) continue;
    }
    std::lock_guard lock(mutex_);
    dirty_ = true;
    wake_.notify_one();
  }
}

// The state goes into a new file beside the journal, flushed; then, with appends held, the
// records appended since the request follow, the new file replaces the journal and takes over
// its descriptor.
void JournalWriter::runCompaction(const Task& task) {
  if (failed()) return;
  File& file = *task.file;
  const QByteArray fresh = task.make(task.mark);
  if (fresh.isEmpty()) return;
  const QString temporary = file.path + QStringLiteral(".new");
  const QByteArray temporaryName = QFile::encodeName(temporary);
  const int fd = ::open(temporaryName.constData(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    fail(Failure("open", temporary, errno));
    return;
  }
  auto abandon = [&](const char* what) {
    const int error = errno;
    ::close(fd);
    ::unlink(temporaryName.constData());
    fail(Failure(what, temporary, error));
  };
  if (!WriteAll(fd, fresh.constData(), fresh.size())) return abandon("write");
  // The state must be on the disk before the rename; otherwise a power cut could leave the
  // journal's name on a file with missing content. This slow part runs before the mutex is taken,
  // so appends are not held up.
  if (::fdatasync(fd) != 0) return abandon("fdatasync");
  std::lock_guard lock(file.mutex);
  // A journal closed or removed meanwhile must not be replaced, as the rename would bring a
  // removed one back.
  if (file.closed) {
    ::close(fd);
    ::unlink(temporaryName.constData());
    return;
  }
  const QByteArray journalName = QFile::encodeName(file.path);
  // The journal's own descriptor may be open for writing alone, so the tail is read through a
  // second one.
  const int reader = ::open(journalName.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (reader < 0) return abandon("open");
  std::vector<char> buffer(1 << 16);
  for (qint64 at = task.mark; at < file.size;) {
    const ssize_t n = ::pread(reader, buffer.data(), size_t(std::min<qint64>(qint64(buffer.size()), file.size - at)), at);
    if (n <= 0 || !WriteAll(fd, buffer.data(), n)) {
      ::close(reader);
      return abandon("copy");
    }
    at += n;
  }
  ::close(reader);
  // With a mark of 1000, a size of 1300 and 400 bytes of fresh state, bytes 1000 to 1299 are
  // copied behind the state and the new size is 700.
  const qint64 size = qint64(fresh.size()) + (file.size - task.mark);
  if (::rename(temporaryName.constData(), journalName.constData()) != 0) return abandon("rename");
  // dup2 points the old descriptor number at the new file in one step, so a flusher using that
  // number without the mutex does not meet a closed one. The offset is shared with fd and stands
  // at the end, where the next append belongs.
  if (::dup2(fd, file.fd) < 0) {
    const int error = errno;
    ::close(fd);
    fail(Failure("dup2", file.path, error));
    return;
  }
  ::close(fd);
  file.size = size;
  // The copied tail came after the fdatasync and the rename changed the folder, so both still need
  // a flush.
  file.dirty = true;
  file.newEntry = true;
  file.typedAt = -1;
}

// Copies the lists under mutex_ and then works without it, so appends do not wait for the disk.
// Closing files are flushed with the rest before their descriptors are released.
void JournalWriter::syncDirty() {
  std::vector<std::shared_ptr<File>> files;
  std::vector<std::shared_ptr<File>> closing;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, file] : files_) files.push_back(file);
    closing.swap(closing_);
  }
  files.insert(files.end(), closing.begin(), closing.end());
  QStringList folders;
  for (const std::shared_ptr<File>& file : files) {
    // The flag is cleared before the flush, so a write landing during it sets the flag again and
    // is covered by the next pass.
    if (file->dirty.exchange(false)) {
      {
        std::lock_guard lock(file->mutex);
        ++file->flushes;
      }
      if (::fdatasync(file->fd) != 0) fail(Failure("fdatasync", file->path, errno));
    }
    if (file->newEntry.exchange(false)) {
      const QString folder = QFileInfo(file->path).absolutePath();
      // Journals sharing a folder need one fsync of it between them.
      if (!folders.contains(folder)) folders << folder;
    }
  }
  for (const QString& folder : folders) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      ::fsync(fd);
      ::close(fd);
    }
  }
  for (const std::shared_ptr<File>& file : closing) ::close(file->fd);
}

void JournalWriter::syncLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || dirty_; });
    // Writes at 0, 50 and 150 ms share the flush at about 200 ms. The condition tests stop_ alone,
    // so further appends do not cut the delay short, but shutdown does.
    if (!stop_) wake_.wait_for(lock, kFlushDelay, [this] { return stop_; });
    // Read before the pass, so the loop ends after a full flush that began once stop was
    // requested, even if nothing was marked dirty.
    const bool last = stop_;
    dirty_ = false;
    lock.unlock();
    syncDirty();
    lock.lock();
    if (last) break;
  }
  for (const auto& [id, file] : files_) ::close(file->fd);
  files_.clear();
}

}  // namespace kv
