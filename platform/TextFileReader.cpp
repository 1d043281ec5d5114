#include "platform/TextFileReader.h"


#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sys/resource.h>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "core/Errors.h"
#include "core/MemoryBudget.h"
#include "core/text/TextCapacity.h"
#include "platform/FileName.h"
#include "platform/TextFileRanges.h"

namespace kv {
namespace {
constexpr qsizetype kBlock = qsizetype(1) << 20;
// How often a read that waits for data looks whether it was cancelled.
constexpr int kPollMs = 50;
// How often at most the worker tells that lines are ready.
constexpr std::chrono::milliseconds kSignalEvery{20};
// A file is read on several threads once this much of it is read and its first lines were told
// this long ago (the window paints them meanwhile, and threads starting and filling memory would
// keep it waiting), in ranges of at least kRangeBytes, each read in pieces of kRangePiece.
constexpr qint64 kOneThreadBytes = qint64(4) << 20;
constexpr std::chrono::milliseconds kFirstScreen{30};
constexpr qint64 kRangePiece = qint64(256) << 10;
constexpr qint64 kRangeBytes = qint64(8) << 20;
// How far a thread's heap grows at a time while ranges are read: in the C library's steps of
// 128 KiB, the threads' growing would wait on each other's changes of the address space.
constexpr int kHeapStepBytes = 64 << 20;
// The threads reading ranges yield to the window's thread whenever it has something to do, so
// that it paints and answers while they use every other moment of the processors.
constexpr int kRangeNice = 4;

// Threads for ranges: one processor is left to the window. Under an address-space limit every
// thread allocates from one heap (kv::ShareOneHeapUnderAddressLimit), where threads filling
// chunks at once would keep each other, and the window, waiting: the file is read in order.
qint64 RangeThreads() {
  if (UnderAddressLimit()) return 1;
  return std::max(1u, std::thread::hardware_concurrency()) - 1;
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }
}  // namespace

qint64 TextFileReader::MemoryFor(qint64 bytes, qint64 lines) {
  // What the store will cost and saving it afterwards; the builder asks for it as the lines
  // come (kv::StoreGrowth), so that lines beyond the guess are checked too.
  return FileStoreBytes(bytes, lines) + kSaveBytes;
}

namespace {

// Line breaks a byte of the file, as its first bytes have them: the same guess for the same file.
double LineBreaksPerByte(int fd, qint64 size) {
  constexpr qsizetype kSample = qsizetype(64) << 10;
  QByteArray head(qsizetype(std::min<qint64>(size, kSample)), Qt::Uninitialized);
  qsizetype got = 0;
  while (got < head.size()) {
    const ssize_t n = ::pread(fd, head.data() + got, size_t(head.size() - got), got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += n;
  }
  return got > 0 ? double(head.left(got).count('\n')) / double(got) : 0;
}

}  // namespace

TextFileReader::TextFileReader(const QString& path, std::optional<TextEncoding> encoding, bool keepBreakBytes)
    : path_(path), keepsBreakBytes_(keepBreakBytes) {
  if (keepBreakBytes) builder_.keepBreakBytes();
  if (encoding) {
    decided_ = forced_ = true;
    encoding_ = *encoding;
    if (encoding_ != TextEncoding::Cp936) builder_.decodeAsUtf8();
  }
  const QByteArray name = EncodeFileName(path);
  // Opening never waits: a FIFO without a writer opens at once and then reads as empty.
  fd_ = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) throw EFOpenError(path);
  if (::fstat(fd_, &opened_) != 0 || S_ISDIR(opened_.st_mode)) {
    ::close(fd_);
    throw EFOpenError(path);
  }
  budget_ = AllocatableBytes();
  if (S_ISREG(opened_.st_mode)) {
    size_ = opened_.st_size;
    lineBreaksPerByte_ = LineBreaksPerByte(fd_, size_);
    const qint64 lines = qint64(lineBreaksPerByte_ * double(size_)) + 1;
    if (!CanAllocate(MemoryFor(size_, lines))) {
      ::close(fd_);
      throw EMemoCapacity();
    }
    builder_.granted(FileStoreBytes(size_, lines));
  }
}

std::unique_ptr<TextFileReader> TextFileReader::readAgain() const {
  std::optional<TextEncoding> encoding;
  if (forced_) encoding = encoding_;
  else if (misjudged_) encoding = TextEncoding::Cp936;
  return std::make_unique<TextFileReader>(path_, encoding, keepsBreakBytes_);
}

void TextFileReader::start() { worker_ = std::thread([this] { Run(); }); }

TextFileReader::~TextFileReader() {
  cancel();
  if (worker_.joinable()) worker_.join();
  if (fd_ >= 0) ::close(fd_);
}

void TextFileReader::cancel() { cancelled_ = true; }

std::exception_ptr TextFileReader::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

void TextFileReader::DecideEncoding(const char* data, qint64 size) {
  check_.feed(data, size);
  if (check_.onlyAscii()) return;
  // A stream is judged by its first character from 0x80 on, once it is whole; the line that
  // holds it has not ended yet, so the builder has not taken it.
  if (size_ < 0 && check_.valid() && !check_.multiByte()) return;
  decided_ = true;
  if (!check_.valid()) return;
  encoding_ = TextEncoding::Utf8;
  builder_.decodeAsUtf8();
}

bool TextFileReader::ChangedSinceOpened() const {
  struct stat now {};
  if (::fstat(fd_, &now) != 0) return true;
  if (now.st_size != opened_.st_size || !SameTime(now.st_mtim, opened_.st_mtim)) return true;
  struct stat named {};
  if (::stat(EncodeFileName(path_).constData(), &named) != 0) return true;
  return named.st_dev != opened_.st_dev || named.st_ino != opened_.st_ino;
}

void TextFileReader::Run() {
  using Clock = std::chrono::steady_clock;
  std::exception_ptr error;
  try {
    QByteArray block(kBlock, Qt::Uninitialized);
    // The first bytes, until they are known to be or not to be the UTF-8 mark.
    QByteArray head;
    bool inHead = true;
    bool toldAny = false, untold = false, ended = false, atEnd = false;
    Clock::time_point told, firstTold;
    auto tell = [&] {
      emit linesReady();
      told = Clock::now();
      if (!toldAny) firstTold = told;
      toldAny = true;
      untold = false;
    };
    auto take = [&](const char* data, qint64 size) {
      // A file with a NUL is no text: its line-break bytes are kept from the block that shows
      // it on. A file (not a stream) where lone ones became line breaks before is read again.
      if (!keepsBreakBytes_ && std::memchr(data, 0, size_t(size))) {
        keepsBreakBytes_ = true;
        if (builder_.madeLoneBreak() && size_ >= 0) {
          noTextLate_ = true;
          ended = true;
          return;
        }
        builder_.keepBreakBytes();
      }
      if (!decided_) DecideEncoding(data, size);
      else if (!forced_ && encoding_ == TextEncoding::Utf8 && check_.valid()) check_.feed(data, size);
      // False once memory ran out (the store reports that when it takes the lines).
      if (!builder_.feed(data, size)) ended = true;
      untold = true;
      if (!toldAny || Clock::now() - told >= kSignalEvery) tell();
    };
    auto takeHead = [&] {
      inHead = false;
      if (!forced_ && head.startsWith(kUtf8Bom)) {
        encoding_ = TextEncoding::Utf8WithBom;
        decided_ = true;
        builder_.decodeAsUtf8();
        head.remove(0, kUtf8BomSize);
      }
      take(head.constData(), head.size());
      head = QByteArray();
    };
    // The rest of a large file from here on in ranges on several threads, joined in order; a
    // NUL byte in a range, a file that shrinks or a failure to start a thread leaves the rest,
    // from the first range not joined, to the loop below.
    bool triedRanges = false;
    bool rangesValidUtf8 = true;
    auto readInRanges = [&] {
      triedRanges = true;
      const qint64 from = read_.load();
      const qint64 rest = size_ - from;
      const qint64 count = std::min<qint64>(RangeThreads(), rest / kRangeBytes);
      if (count < 2) return;
      static const bool heapSteps = ::mallopt(M_TOP_PAD, kHeapStepBytes);
      (void)heapSteps;
      if (MemoryFor(size_, qint64(lineBreaksPerByte_ * double(size_)) + 1) > budget_) throw EMemoCapacity();
      const bool keep = keepsBreakBytes_;
      const bool checkUtf8 = !forced_ && (!decided_ || encoding_ == TextEncoding::Utf8);
      std::vector<qint64> borders{from};
      for (qint64 i = 1; i < count; ++i)
        borders.push_back(std::max(borders.back(), LineStartFrom(fd_, from + rest / count * i, size_, keep)));
      borders.push_back(size_);
      std::vector<std::unique_ptr<FileRange>> ranges;
      for (qint64 i = 1; i < count; ++i)
        ranges.push_back(std::make_unique<FileRange>(borders[size_t(i)], borders[size_t(i) + 1], keep,
                                                     decided_ && encoding_ != TextEncoding::Cp936, checkUtf8));
      std::atomic<bool> stop{false};
      std::vector<std::thread> threads;
      struct Stop {
        std::atomic<bool>& stop;
        std::vector<std::thread>& threads;
        ~Stop() {
          stop = true;
          for (std::thread& thread : threads)
            if (thread.joinable()) thread.join();
        }
      } stopAll{stop, threads};
      qint64 resume = from;  // where the builder's bytes end
      auto readOnFrom = [&] {
        stop = true;
        for (std::thread& thread : threads)
          if (thread.joinable()) thread.join();
        read_ = resume;
        if (::lseek(fd_, resume, SEEK_SET) != resume) throw EReadError();
      };
      try {
        for (const auto& range : ranges)
          threads.emplace_back([&, r = range.get()] {
            ::setpriority(PRIO_PROCESS, ::gettid(), kRangeNice);
            r->read(fd_, kBlock, kRangePiece, stop, cancelled_, read_);
          });
      } catch (const std::system_error&) {
        readOnFrom();
        return;
      }
      // The first range here, as the bytes before it.
      while (resume < borders[1] && !cancelled_ && !ended) {
        const qint64 end = std::min(borders[1], (resume / kBlock + 1) * kBlock);
        const ssize_t got = ::pread(fd_, block.data(), size_t(end - resume), resume);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw EReadError();
        if (got == 0) break;
        read_ += got;
        take(block.constData(), got);
        resume += got;
      }
      for (const auto& range : ranges) {
        if (cancelled_ || ended) return;
        threads[size_t(&range - ranges.data())].join();
        FileRange& r = *range;
        if (r.error) std::rethrow_exception(r.error);
        if (!r.outOfMemory && (!r.whole() || keepsBreakBytes_ != keep || !builder_.atLineEnd() || resume != r.from))
          break;
        if (!decided_ && r.checkUtf8 && !r.check.onlyAscii()) {
          decided_ = true;
          if (r.validAtFirstHigh) {
            encoding_ = TextEncoding::Utf8;
            builder_.decodeAsUtf8();
          }
        }
        rangesValidUtf8 = rangesValidUtf8 && r.check.validAndComplete();
        if (!builder_.join(*r.builder)) {
          ended = true;
          return;
        }
        r.builder.reset();
        resume = r.to;
        untold = true;
        if (Clock::now() - told >= kSignalEvery) tell();
      }
      readOnFrom();
    };
    while (!cancelled_ && !ended) {
      if (!triedRanges && !inHead && size_ >= 0 && S_ISREG(opened_.st_mode) && read_.load() >= kOneThreadBytes &&
          toldAny && Clock::now() - firstTold >= kFirstScreen) {
        readInRanges();
        continue;
      }
      const ssize_t got = ::read(fd_, block.data(), size_t(block.size()));
      if (got < 0) {
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) throw EReadError();
        if (untold) tell();
        pollfd wait{fd_, POLLIN, 0};
        ::poll(&wait, 1, kPollMs);
        continue;
      }
      if (got == 0) {
        atEnd = true;
        break;
      }
      const qint64 total = read_ += got;
      // A file without a size, or one that grows while it is read, is held to the same rule.
      if (MemoryFor(total, qint64(lineBreaksPerByte_ * double(total)) + 1) > budget_) throw EMemoCapacity();
      if (!inHead) {
        take(block.constData(), got);
        continue;
      }
      head.append(block.constData(), got);
      if (head.size() < kUtf8BomSize && QByteArray(kUtf8Bom).startsWith(head)) continue;
      takeHead();
    }
    if (inHead && !cancelled_) takeHead();
    builder_.finish();
    if (!cancelled_ && size_ >= 0) {
      changed_ = ChangedSinceOpened() || (atEnd && read_.load() != qint64(opened_.st_size));
      misjudged_ = !noTextLate_ && !forced_ && encoding_ == TextEncoding::Utf8 &&
                   !(check_.validAndComplete() && rangesValidUtf8);
    }
  } catch (...) {
    error = std::current_exception();
    builder_.finish();
  }
  {
    std::lock_guard lock(mutex_);
    error_ = error;
  }
  emit finished();
}

}  // namespace kv
