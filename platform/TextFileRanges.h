#pragma once
// A large file read on several threads at once: its bytes cut at line ends into ranges, each
// range read into a builder of its own (TextStoreBuilder::Range) and checked as the reader checks
// what it reads itself, so that the reader can join the ranges in order and decide about the
// file as if it had read every byte itself (platform/TextFileReader.h).
//
// No character of code page 936 or UTF-8 holds an LF byte, so a range that begins just after a
// line break begins with a whole character in either, and its UTF-8 check starts afresh.
#include <QtGlobal>

#include <atomic>
#include <exception>
#include <memory>

#include "core/TextEncoding.h"
#include "core/text/TextStoreBuilder.h"

namespace kv {

// The offset just after the first line break at or after offset (an LF, or with crLfOnly a CR LF
// whose LF is there): a place where a line begins. size when none follows.
qint64 LineStartFrom(int fd, qint64 offset, qint64 size, bool crLfOnly);

struct FileRange {
  FileRange(qint64 from, qint64 to, bool keepBreakBytes, bool utf8, bool checkUtf8);

  // Reads the range in pieces of at most pieceBytes that end where the reader's blocks of
  // blockBytes end, adding the bytes read to read, until it ends, stop or cancelled is set, a NUL
  // byte comes (when not keepBreakBytes) or memory runs out.
  void read(int fd, qint64 blockBytes, qint64 pieceBytes, const std::atomic<bool>& stop,
            const std::atomic<bool>& cancelled, std::atomic<qint64>& read);
  // Every byte of the range was read into the builder.
  bool whole() const { return readTo == to; }

  const qint64 from, to;
  const bool keepBreakBytes, checkUtf8;
  std::unique_ptr<TextStoreBuilder> builder;
  qint64 readTo;
  bool sawNul = false;
  bool outOfMemory = false;
  Utf8Check check;
  // The check, at the end of the reader's block that holds the range's first byte from 0x80 on.
  bool validAtFirstHigh = true;
  std::exception_ptr error;
};

}  // namespace kv
