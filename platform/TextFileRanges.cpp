/*
 * Finds line starts at which a large file can be cut, and reads one such range into its own
 * builder. Both use pread, which leaves the descriptor's shared offset alone, so threads can read
 * through one descriptor at once. A range's outcome stays in its fields, to be looked at after its
 * thread is joined.
 */
#include "platform/TextFileRanges.h"

#include <QByteArray>

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "core/Errors.h"

namespace kv {

qint64 LineStartFrom(int fd, qint64 offset, qint64 size, bool crLfOnly) {
  char buffer[64 << 10];
  bool crBefore = false;
  qint64 at = offset;
  while (at < size) {
    const ssize_t got = ::pread(fd, buffer, size_t(std::min<qint64>(sizeof buffer, size - at)), at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return size;
    const char* const end = buffer + got;
    for (const char* lf = buffer; (lf = static_cast<const char*>(std::memchr(lf, '\n', size_t(end - lf)))); ++lf) {
      // An LF that opens a buffer finds its CR through crBefore; a CR just before offset is never
      // seen, so with crLfOnly that LF is passed over.
      const bool crLf = lf > buffer ? lf[-1] == '\r' : crBefore;
      if (!crLfOnly || crLf) return at + (lf - buffer) + 1;
    }
    crBefore = end[-1] == '\r';
    at += got;
  }
  return size;
}

FileRange::FileRange(qint64 from, qint64 to, bool keepBreakBytes, bool utf8, bool checkUtf8)
    : from(from),
      to(to),
      keepBreakBytes(keepBreakBytes),
      checkUtf8(checkUtf8),
      builder(std::make_unique<TextStoreBuilder>(TextStoreBuilder::Range{})),
      readTo(from) {
  if (keepBreakBytes) builder->keepBreakBytes();
  if (utf8) builder->decodeAsUtf8();
}

void FileRange::read(int fd, qint64 blockBytes, qint64 pieceBytes, const std::atomic<bool>& stop,
                     const std::atomic<bool>& cancelled, std::atomic<qint64>& read) {
  try {
    QByteArray piece(qsizetype(pieceBytes), Qt::Uninitialized);
    qint64 decisionAt = -1;  // the end of the block with the first byte from 0x80 on
    while (readTo < to && !stop.load(std::memory_order_relaxed) && !cancelled.load(std::memory_order_relaxed)) {
      // Blocks count from the file's start: with 1 MiB blocks, reading from 1.5 MiB stops first at
      // 2 MiB.
      const qint64 blockEnd = std::min(to, (readTo / blockBytes + 1) * blockBytes);
      const qint64 want = std::min(blockEnd - readTo, pieceBytes);
      const ssize_t got = ::pread(fd, piece.data(), size_t(want), readTo);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw EReadError();
      if (got == 0) return;  // the file was cut short meanwhile
      const char* data = piece.constData();
      if (!keepBreakBytes && std::memchr(data, 0, size_t(got))) {
        sawNul = true;
        return;
      }
      if (checkUtf8 && check.valid()) {
        const bool ascii = check.onlyAscii();
        check.feed(data, got);
        if (ascii && !check.onlyAscii()) decisionAt = blockEnd;
      }
      if (!builder->feed(data, got)) {
        outOfMemory = true;
        return;
      }
      readTo += got;
      read += got;
      // A failure before the block's end settles the verdict early; one in a later block shows
      // only in check.
      if (readTo == decisionAt || (decisionAt >= 0 && !check.valid())) {
        validAtFirstHigh = check.valid();
        decisionAt = -1;
      }
    }
  } catch (...) {
    // An exception leaving a thread's function would end the program, so it is kept for the
    // joining thread to rethrow.
    error = std::current_exception();
  }
}

}  // namespace kv
