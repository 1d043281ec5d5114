#include "platform/TextFile.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Application.h"
#include "platform/Errors.h"

namespace kv {

// What the word-wrapping memo takes from a file. Measured offscreen (read, decode and
// setPlainText, peak of the process): mixed Chinese/ASCII lines of about 90 bytes, 50 MB
// 2.2 s / 0.29 GB, 100 MB 5.0 s / 0.54 GB, 200 MB 10.6 s / 1.05 GB, 400 MB 20.9 s / 2.07 GB;
// ASCII, 384 MiB in 8.6 M lines 42.5 s / 2.66 GB; 8 Mi empty lines 19.9 s / 0.91 GB; a single
// line of 4 M characters 3.6 s / 0.25 GB, of 15.5 M 14.6 s / 0.92 GB (layout, while visible).
// So about 4 bytes a character plus 110 bytes and 2.5 µs a line: lines need a limit of their
// own. These limits keep the worst file near 2.7 GB, far from what a desktop holds.
qint64 MaxTextFileBytes() { return qint64(384) << 20; }
qsizetype MaxTextLines() { return qsizetype(8) << 20; }
qsizetype MaxTextLineLength() { return qsizetype(8) << 20; }

namespace {

struct ConverterClose {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterClose>;

void CountBadBytes(const void* context, UConverterToUnicodeArgs* args, const char*, int32_t,
                   UConverterCallbackReason reason, UErrorCode* error) {
  if (reason > UCNV_IRREGULAR) return;  // reset, close, clone
  ++*static_cast<qsizetype*>(const_cast<void*>(context));
  static const UChar kReplacement = 0xFFFD;
  *error = U_ZERO_ERROR;
  ucnv_cbToUWriteUChars(args, &kReplacement, 1, 0, error);
}

void CountUnencodable(const void* context, UConverterFromUnicodeArgs* args, const UChar*, int32_t,
                      UChar32, UConverterCallbackReason reason, UErrorCode* error) {
  if (reason > UCNV_IRREGULAR) return;
  ++*static_cast<qsizetype*>(const_cast<void*>(context));
  *error = U_ZERO_ERROR;
  ucnv_cbFromUWriteBytes(args, "?", 1, 0, error);
}

// "GBK" resolves to Microsoft's table (windows-936-2000) without an ambiguous-alias warning.
Converter OpenGbk() {
  UErrorCode error = U_ZERO_ERROR;
  Converter converter(ucnv_open("GBK", &error));
  if (U_FAILURE(error) || !converter) throw Exception(QStringLiteral("Code page 936 is not available"));
  return converter;
}

// Runs the text through the encoder in chunks with "\n" widened to CR LF, handing each chunk's
// bytes to sink. Stops early (returning the count so far) when stopAtFirst and a character
// does not encode.
template <class Sink>
qsizetype EncodeChunks(const QString& text, bool stopAtFirst, Sink&& sink) {
  constexpr qsizetype kChunk = qsizetype(1) << 16;
  Converter converter = OpenGbk();
  qsizetype unencodable = 0;
  UErrorCode error = U_ZERO_ERROR;
  ucnv_setFromUCallBack(converter.get(), CountUnencodable, &unencodable, nullptr, nullptr, &error);
  std::unique_ptr<UChar[]> wide(new UChar[2 * kChunk]);
  // Each unit gives at most two bytes; a surrogate pair gives one '?'.
  std::unique_ptr<char[]> bytes(new char[4 * kChunk + 16]);
  const char16_t* next = reinterpret_cast<const char16_t*>(text.constData());
  const char16_t* const end = next + text.size();
  do {
    const char16_t* const chunkEnd = end - next > kChunk ? next + kChunk : end;
    UChar* w = wide.get();
    for (; next < chunkEnd; ++next) {
      if (*next == u'\n') *w++ = u'\r';
      *w++ = *next;
    }
    const UChar* source = wide.get();
    char* target = bytes.get();
    ucnv_fromUnicode(converter.get(), &target, bytes.get() + 4 * kChunk + 16, &source, w, nullptr,
                     next == end, &error);
    if (U_FAILURE(error)) throw Exception(QStringLiteral("Code page 936 conversion failed"));
    sink(bytes.get(), target - bytes.get());
    if (stopAtFirst && unencodable > 0) break;
  } while (next < end);
  return unencodable;
}

QByteArray EncodedName(const QString& path) { return QFile::encodeName(path); }

// A file-size limit must end in a write error, not in the default action of SIGXFSZ.
class FileSizeSignalIgnored {
 public:
  FileSizeSignalIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &saved_);
  }
  ~FileSizeSignalIgnored() { sigaction(SIGXFSZ, &saved_, nullptr); }
  FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
  FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

 private:
  struct sigaction saved_ {};
};

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // Closes now, reporting whether the kernel accepted everything written.
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 || errno == EINTR;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, const char* data, qsizetype size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size_t(std::min<qsizetype>(size, qsizetype(1) << 30)));
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

// Creates a new, empty file beside target under a name of its own.
int CreateSibling(const QByteArray& target, QByteArray* tempName) {
  const qsizetype slash = target.lastIndexOf('/');
  const QByteArray folder = slash < 0 ? QByteArray() : target.left(slash + 1);
  // Keep the name within NAME_MAX whatever the length of the target's name.
  const QByteArray base = target.mid(slash + 1).left(200);
  for (int attempt = 0; attempt < 100; ++attempt) {
    *tempName = folder + '.' + base + '.' +
                QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
    const int fd = ::open(tempName->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Writes bytes to a new file that then takes the place of target; old holds the replaced
// file's status, or nullptr for a new file.
void ReplaceFile(const QString& path, const QByteArray& target, const struct stat* old,
                 const QByteArray& bytes) {
  QByteArray tempName;
  FileDescriptor fd(CreateSibling(target, &tempName));
  if (fd.get() < 0) throw EFCreateError(path);
  bool placed = false;
  struct RemoveTemp {
    const QByteArray& name;
    const bool& placed;
    ~RemoveTemp() {
      if (!placed) ::unlink(name.constData());
    }
  } removeTemp{tempName, placed};

  if (old) {
    // Ownership follows where permitted (it clears set-id bits, so before the mode).
    if (old->st_uid != ::geteuid() || old->st_gid != ::getegid()) {
      [[maybe_unused]] const int ignored = ::fchown(fd.get(), old->st_uid, old->st_gid);
    }
    if (::fchmod(fd.get(), old->st_mode & 07777) != 0) throw EFCreateError(path);
  }
  {
    FileSizeSignalIgnored ignoreSignal;
    if (!WriteAll(fd.get(), bytes.constData(), bytes.size()) || ::fsync(fd.get()) != 0 || !fd.close())
      throw EWriteError();
  }
  if (::rename(tempName.constData(), target.constData()) != 0) throw EFCreateError(path);
  placed = true;

  // Make the rename itself durable; the new content is already safe.
  const qsizetype slash = target.lastIndexOf('/');
  const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : target.left(slash);
  FileDescriptor dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
}

struct Decoded {
  QString text;
  qsizetype substitutions = 0;
  qsizetype lines = 1;
  qsizetype longestLine = 0;
};

Decoded Decode(const QByteArray& bytes) {
  const char* const begin = bytes.constData();
  const void* nul = std::memchr(begin, 0, size_t(bytes.size()));
  const char* const end = nul ? static_cast<const char*>(nul) : begin + bytes.size();

  Decoded result;
  Converter converter = OpenGbk();
  UErrorCode error = U_ZERO_ERROR;
  ucnv_setToUCallBack(converter.get(), CountBadBytes, &result.substitutions, nullptr, nullptr, &error);

  // Chunks are decoded into a small buffer that stays in cache and copied out with the line
  // breaks joined. Every byte gives at most one UTF-16 unit in this table; grow anyway if not.
  constexpr qsizetype kChunk = qsizetype(1) << 15;
  UChar chunk[kChunk];
  QString& text = result.text;
  text.resize(end - begin);
  char16_t* data = reinterpret_cast<char16_t*>(text.data());
  char16_t* to = data;
  qsizetype lineStart = 0;
  const char* source = begin;
  bool afterCr = false;
  do {
    UChar* target = chunk;
    error = U_ZERO_ERROR;
    ucnv_toUnicode(converter.get(), &target, chunk + kChunk, &source, end, nullptr, true, &error);
    if (U_FAILURE(error) && error != U_BUFFER_OVERFLOW_ERROR)
      throw Exception(QStringLiteral("Code page 936 conversion failed"));
    if (text.size() - (to - data) < target - chunk) {
      const qsizetype used = to - data;
      text.resize(used + (target - chunk) + (end - source));
      data = reinterpret_cast<char16_t*>(text.data());
      to = data + used;
    }
    // CR LF, lone CR and lone LF each become one "\n".
    for (const UChar* from = chunk; from < target; ++from) {
      const char16_t c = *from;
      if (c != u'\r' && c != u'\n') {
        afterCr = false;
        *to++ = c;
        continue;
      }
      if (c == u'\n' && afterCr) {
        afterCr = false;
        continue;
      }
      afterCr = c == u'\r';
      const qsizetype position = to - data;
      result.longestLine = std::max(result.longestLine, position - lineStart);
      lineStart = position + 1;
      ++result.lines;
      *to++ = u'\n';
    }
  } while (error == U_BUFFER_OVERFLOW_ERROR);
  result.longestLine = std::max(result.longestLine, (to - data) - lineStart);
  text.truncate(to - data);
  return result;
}

}  // namespace

QString DecodeCp936(const QByteArray& bytes, qsizetype* substitutions) {
  Decoded decoded = Decode(bytes);
  if (substitutions) *substitutions = decoded.substitutions;
  return std::move(decoded.text);
}

QByteArray EncodeCp936(const QString& text, qsizetype* unencodable) {
  QByteArray bytes;
  bytes.reserve(text.size() + text.size() / 8 + 16);
  const qsizetype count = EncodeChunks(text, false, [&](const char* data, qsizetype size) {
    bytes.append(data, size);
  });
  if (unencodable) *unencodable = count;
  return bytes;
}

bool CanEncodeCp936(const QString& text) {
  return EncodeChunks(text, true, [](const char*, qsizetype) {}) == 0;
}

QString ReadTextFile(const QString& path) {
  const QByteArray name = EncodedName(path);
  // Non-blocking open so that a FIFO without a writer cannot hang the program.
  FileDescriptor fd(::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) throw EFOpenError(path);
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0 || S_ISDIR(status.st_mode)) throw EFOpenError(path);
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) throw EFOpenError(path);

  const qint64 limit = MaxTextFileBytes();
  if (S_ISREG(status.st_mode) && status.st_size > limit) throw EMemoCapacity();
  // A regular file is read in one piece of its size; anything else grows as it comes.
  // One byte more than the size shows at once that the file has not grown meanwhile.
  QByteArray bytes(S_ISREG(status.st_mode) ? qsizetype(status.st_size) + 1 : qsizetype(1) << 16,
                   Qt::Uninitialized);
  qsizetype used = 0;
  for (;;) {
    if (used == bytes.size()) {
      if (used > limit) throw EMemoCapacity();
      bytes.resize(std::min<qsizetype>(bytes.size() * 2, limit + 1));
    }
    const ssize_t got = ::read(fd.get(), bytes.data() + used, size_t(bytes.size() - used));
    if (got < 0) {
      if (errno == EINTR) continue;
      throw EReadError();
    }
    if (got == 0) break;
    used += got;
  }
  if (used > limit) throw EMemoCapacity();
  bytes.truncate(used);
  Decoded decoded = Decode(bytes);
  bytes = QByteArray();
  if (decoded.lines > MaxTextLines() || decoded.longestLine > MaxTextLineLength()) throw EMemoCapacity();
  return std::move(decoded.text);
}

void WriteTextFile(const QString& path, const QString& text) {
  QByteArray target = EncodedName(path);
  if (target.isEmpty()) throw EFCreateError(path);
  // Through a symbolic link, replace the file it points to and keep the link.
  struct stat status {};
  if (::lstat(target.constData(), &status) == 0 && S_ISLNK(status.st_mode)) {
    if (char* resolved = ::realpath(target.constData(), nullptr)) {
      target = resolved;
      std::free(resolved);
    }
  }
  const bool exists = ::stat(target.constData(), &status) == 0;
  if (!exists && errno != ENOENT) throw EFCreateError(path);
  // Only a regular file is replaced, and only one the user may write to.
  if (exists && (!S_ISREG(status.st_mode) || ::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0))
    throw EFCreateError(path);

  const QByteArray bytes = EncodeCp936(text);
  ReplaceFile(path, target, exists ? &status : nullptr, bytes);
}

bool ConfirmLossyEncoding(QWidget* parent, const QString& text) {
  if (CanEncodeCp936(text)) return true;
  return MessageBox(parent,
                    QStringLiteral("文本中有些字符不能按GBK(代码页936)保存，保存后将被替换为“?”。"
                                   "是否仍然保存？"),
                    QStringLiteral("系统提示"), MsgIcon::Warning, MsgButtons::YesNo) == MsgResult::Yes;
}

bool SaveTextFile(QWidget* parent, const QString& path, const QString& text) {
  if (!ConfirmLossyEncoding(parent, text)) return false;
  WriteTextFile(path, text);
  return true;
}

}  // namespace kv
