#pragma once
// Reads a text file on a worker thread into a text store builder, so that the window shows the
// first lines while the rest is read and never waits on a slow file: a FIFO or a device that
// never delivers is read with a timeout and can be cancelled. The worker tells by signals when
// lines are ready and when it has ended; nobody needs to ask it. Past its first megabytes, a
// large file is read on every processor in ranges cut at line ends, joined in order
// (platform/TextFileRanges.h); the decisions below come out as if it were read in order.
//
// The file is code page 936 unless it is UTF-8 (core/TextEncoding.h). Which it is matters only
// from its first byte from 0x80 on: the file is judged there by what it has delivered (a stream
// up to its first whole such character). A file with a size is checked on to its end, and in
// the rare case that it is not UTF-8 after all, the read says so (misjudged()), for the caller
// to read it again as code page 936.
//
// A file with a NUL byte is no text: it is read so that it is written back as it was, its lone
// CR and LF bytes kept in their lines (TextStoreBuilder::keepBreakBytes). When the first NUL
// comes after such a byte was taken as a line break, the read says so (misjudged()).
//
// A file changed by someone else while it is read (truncated, written to, replaced by another
// file) is noticed by its size, modification time and identity at the end against the start.
#include <QObject>
#include <QString>

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <sys/stat.h>

#include "core/TextEncoding.h"
#include "core/text/TextStore.h"

namespace kv {

class TextFileReader : public QObject {
  Q_OBJECT

 public:
  // Opens the file, to be read in the encoding given or in the one its bytes show. Throws
  // EFOpenError when it cannot be opened (or is a folder) and EMemoCapacity when it is larger
  // than the process can hold.
  explicit TextFileReader(const QString& path, std::optional<TextEncoding> encoding = std::nullopt,
                          bool keepBreakBytes = false);
  // Starts reading, once the signals are connected.
  void start();
  // Cancels the read and waits for the worker.
  ~TextFileReader() override;
  TextFileReader(const TextFileReader&) = delete;
  TextFileReader& operator=(const TextFileReader&) = delete;

  TextStoreBuilder& builder() { return builder_; }
  void cancel();
  qint64 bytesRead() const { return read_.load(); }
  // The file's size when it was opened, or -1 for one that has none (a FIFO, a device).
  qint64 size() const { return size_; }

  // After finished(): what stopped the read (EReadError, EMemoCapacity, EOutOfMemory), or
  // nothing when it ended at the end of the file, by a cancel or as misjudged.
  std::exception_ptr error() const;
  // After finished(): what the file was read as.
  TextEncoding encoding() const { return encoding_; }
  // After finished(): the file was changed, replaced or removed while it was read.
  bool changedWhileRead() const { return changed_; }
  // After finished(): the file was read as UTF-8, but bytes further on are no UTF-8, or it was
  // read as text, but a NUL further on shows it is none. Read it again with the reader that
  // readAgain() makes.
  bool misjudged() const { return misjudged_ || noTextLate_; }
  std::unique_ptr<TextFileReader> readAgain() const;
  // After finished(): the file held a NUL; lone CR and LF bytes were kept in their lines.
  bool keepsBreakBytes() const { return keepsBreakBytes_; }

  // How much memory a text of this many bytes and about this many lines needs while it is
  // opened and shown.
  static qint64 MemoryFor(qint64 bytes, qint64 lines);

 signals:
  // From the worker: new lines are in the builder. At most every few hundredths of a second,
  // the first as soon as there are any.
  void linesReady();
  // From the worker, once: the read has ended; the builder has finished.
  void finished();

 private:
  void Run();
  // Reads into block; the bytes got, 0 at the end, -1 when cancelled.
  qint64 ReadSome(QByteArray& block);
  // Before the first line with a byte from 0x80 on: which encoding the file is in.
  void DecideEncoding(const char* data, qint64 size);
  bool ChangedSinceOpened() const;

  QString path_;
  int fd_ = -1;
  qint64 size_ = -1;
  qint64 budget_ = 0;
  double lineBreaksPerByte_ = 0;
  struct stat opened_ {};
  TextStoreBuilder builder_;
  std::atomic<qint64> read_{0};
  std::atomic<bool> cancelled_{false};
  // Worker side until finished().
  Utf8Check check_;
  bool decided_ = false;
  bool forced_ = false;  // the encoding was given
  TextEncoding encoding_ = TextEncoding::Cp936;
  bool changed_ = false;
  bool misjudged_ = false;
  bool keepsBreakBytes_ = false;
  bool noTextLate_ = false;
  mutable std::mutex mutex_;
  std::exception_ptr error_;
  std::thread worker_;
};

}  // namespace kv
