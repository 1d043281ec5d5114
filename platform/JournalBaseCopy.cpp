/*
 * Makes and moves the copy of a file that a journal's edits rest on. The copy is a clone where the
 * file system allows it, otherwise the bytes are written out, and its content is hashed in the
 * same pass. It is kept only if the source held its size and modification time throughout and the
 * digest equals the known one, if any; otherwise it is removed.
 */
#include "platform/JournalBaseCopy.h"

#include <QCryptographicHash>
#include <QFile>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/FileName.h"

namespace kv {
namespace {

bool WriteAll(int fd, const char* data, ssize_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size_t(size));
    if (n < 0 && errno == EINTR) continue;
    // A write may take fewer bytes than asked, so the loop offers the rest again; a return of 0
    // counts as failure, which keeps it from spinning.
    if (n <= 0) return false;
    data += n;
    size -= n;
  }
  return true;
}

bool Unchanged(const struct stat& st, const journal::FileIdentity& file) {
  return S_ISREG(st.st_mode) && st.st_size == file.size &&
         qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec == file.mtimeNs;
}

// Hashes the file from its start; with `to`, writes what it reads there too.
bool HashAndCopy(int from, int to, QCryptographicHash& hash) {
  std::vector<char> buffer(1 << 20);
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(from, buffer.data(), buffer.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (to >= 0 && !WriteAll(to, buffer.data(), n)) return false;
    hash.addData(QByteArrayView(buffer.data(), n));
    at += n;
  }
}

}  // namespace

QString BaseCopyPath(const QString& journal) { return journal + QStringLiteral(".base"); }

bool MoveJournal(const QString& from, const QString& to) {
  if (to.isEmpty() || ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
    return false;
  ::rename(QFile::encodeName(BaseCopyPath(from)).constData(), QFile::encodeName(BaseCopyPath(to)).constData());
  // The second rename is not checked, since a journal without edits may have no copy beside it;
  // the journal's own move decides the result.
  return true;
}

journal::FileIdentity CopyFileBase(const journal::FileIdentity& file, const QString& copy) {
  journal::FileIdentity none;
  none.path = file.path;
  const int from = ::open(EncodeFileName(file.path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (from < 0) return none;
  struct stat before;
  // By content when the digest is known: a file touched or rewritten the same since still serves.
  if (::fstat(from, &before) != 0 || !S_ISREG(before.st_mode) || (file.digest.isEmpty() && !Unchanged(before, file))) {
    ::close(from);
    return none;
  }
  // The old entry goes first because O_EXCL refuses an existing name, so the copy is a new file
  // and never one reached through a link. From here on an earlier copy is lost even when the new
  // one fails.
  const QByteArray copyName = QFile::encodeName(copy);
  ::unlink(copyName.constData());
  const int to = ::open(copyName.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (to < 0) {
    ::close(from);
    return none;
  }
  QCryptographicHash hash(QCryptographicHash::Blake2b_256);
  // A reflink shares the file's blocks; the copy's digest is then read from the copy itself.
  const bool cloned = ::ioctl(to, FICLONE, from) == 0;
  // A refused clone leaves the new file empty, so the byte copy can start at offset 0.
  bool made = cloned ? HashAndCopy(to, -1, hash) : HashAndCopy(from, to, hash);
  struct stat after;
  made = made && ::fstat(from, &after) == 0 && after.st_size == before.st_size &&
         after.st_mtim.tv_sec == before.st_mtim.tv_sec && after.st_mtim.tv_nsec == before.st_mtim.tv_nsec &&
         ::fdatasync(to) == 0;
  ::close(from);
  ::close(to);
  const QByteArray digest = hash.result();
  if (!made || (!file.digest.isEmpty() && digest != file.digest)) {
    ::unlink(copyName.constData());
    return none;
  }
  // Size and modification time stay those passed in, not the copy's own, so the identity can still
  // be compared with the source file.
  journal::FileIdentity identity = file;
  identity.digest = digest;
  return identity;
}

}  // namespace kv
