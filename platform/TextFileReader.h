#pragma once
// Reads a code page 936 file on a worker thread into a text store builder, so that the window
// shows the first lines while the rest is read and never waits on a slow file: a FIFO or a
// device that never delivers is read with a timeout and can be cancelled.
#include <QString>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "core/text/TextStore.h"

namespace kv {

class TextFileReader {
 public:
  // Opens the file and starts reading. Throws EFOpenError when it cannot be opened (or is a
  // folder) and EMemoCapacity when it is larger than the process can hold; nothing has started
  // then.
  explicit TextFileReader(const QString& path);
  // Cancels the read and waits for the worker.
  ~TextFileReader();
  TextFileReader(const TextFileReader&) = delete;
  TextFileReader& operator=(const TextFileReader&) = delete;

  TextStoreBuilder& builder() { return builder_; }
  // Waits up to milliseconds for the worker to end; true once it has.
  bool waitFinished(int milliseconds);
  void cancel();
  // After the worker has ended: what stopped it (EReadError, EMemoCapacity, EOutOfMemory), or
  // nothing when the file was read whole.
  std::exception_ptr error() const;
  qint64 bytesRead() const { return read_.load(); }
  // The file's size, or -1 for one that has none (a FIFO, a device).
  qint64 size() const { return size_; }

  // How much memory a text of this many bytes needs while it is opened and shown.
  static qint64 MemoryFor(qint64 bytes);

 private:
  void Run();

  int fd_ = -1;
  qint64 size_ = -1;
  qint64 budget_ = 0;
  TextStoreBuilder builder_;
  std::atomic<qint64> read_{0};
  std::atomic<bool> cancelled_{false};
  mutable std::mutex mutex_;
  std::condition_variable ended_;
  bool finished_ = false;
  std::exception_ptr error_;
  std::thread worker_;
};

}  // namespace kv
