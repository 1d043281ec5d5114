#include "platform/TextFileReader.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Errors.h"
#include "core/MemoryBudget.h"
#include "core/text/TextCapacity.h"

namespace kv {
namespace {
constexpr qsizetype kBlock = qsizetype(1) << 20;
// How often a read that waits for data looks whether it was cancelled.
constexpr int kPollMs = 50;
}  // namespace

qint64 TextFileReader::MemoryFor(qint64 bytes) {
  // The least the store will cost and saving it afterwards; the builder asks for the rest as
  // the lines come (kv::StoreGrowth).
  return FileStoreBytes(bytes) + kSaveBytes;
}

TextFileReader::TextFileReader(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  // Opening never waits: a FIFO without a writer opens at once and then reads as empty.
  fd_ = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) throw EFOpenError(path);
  struct stat status {};
  if (::fstat(fd_, &status) != 0 || S_ISDIR(status.st_mode)) {
    ::close(fd_);
    throw EFOpenError(path);
  }
  budget_ = AllocatableBytes();
  if (S_ISREG(status.st_mode)) {
    size_ = status.st_size;
    if (!CanAllocate(MemoryFor(size_))) {
      ::close(fd_);
      throw EMemoCapacity();
    }
  }
  worker_ = std::thread([this] { Run(); });
}

TextFileReader::~TextFileReader() {
  cancel();
  if (worker_.joinable()) worker_.join();
  if (fd_ >= 0) ::close(fd_);
}

void TextFileReader::cancel() { cancelled_ = true; }

bool TextFileReader::waitFinished(int milliseconds) {
  std::unique_lock lock(mutex_);
  return ended_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return finished_; });
}

std::exception_ptr TextFileReader::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

void TextFileReader::Run() {
  std::exception_ptr error;
  try {
    QByteArray block(kBlock, Qt::Uninitialized);
    while (!cancelled_) {
      const ssize_t got = ::read(fd_, block.data(), size_t(block.size()));
      if (got < 0) {
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) throw EReadError();
        pollfd wait{fd_, POLLIN, 0};
        ::poll(&wait, 1, kPollMs);
        continue;
      }
      if (got == 0) break;
      const qint64 total = read_ += got;
      // A file without a size, or one that grows while it is read, is held to the same rule.
      if (MemoryFor(total) > budget_) throw EMemoCapacity();
      // False once the text has ended at a NUL (the rest is no text) or memory ran out (the
      // store reports that when it takes the lines).
      if (!builder_.feed(block.constData(), got)) break;
    }
    builder_.finish();
  } catch (...) {
    error = std::current_exception();
    builder_.finish();
  }
  std::lock_guard lock(mutex_);
  error_ = error;
  finished_ = true;
  ended_.notify_all();
}

}  // namespace kv
