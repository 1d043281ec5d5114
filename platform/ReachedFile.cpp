/*
 * Follows the links at the end of a path by hand, one hop at a time, until it meets something
 * other than a link or a missing name. Each hop opens the folder, then the name in it without
 * following it; a link's text gives the next path. The first link passed is kept, to be returned
 * when the chain leads to nothing.
 */
#include "platform/ReachedFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

namespace {

QByteArray FolderOf(const QByteArray& path) {
  // "in.txt" gives ".", "/in.txt" gives "/" and "/a/in.txt" gives "/a".
  const qsizetype slash = path.lastIndexOf('/');
  return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

bool RefusedLink(int folder, const struct stat& link) {
  struct stat dir {};
  if (::fstat(folder, &dir) != 0) return true;
  return (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH) && link.st_uid != ::geteuid() && link.st_uid != dir.st_uid;
}

}  // namespace

bool Reach(const QByteArray& start, ReachedFile* reached) {
  QByteArray path = start;
  ReachedFile link;  // the last link passed, reached itself when it leads nowhere
  // Bounded, as links can form a loop.
  for (int hops = 0; hops < 40; ++hops) {
    const QByteArray folderPath = FolderOf(path);
    ReachedFile here;
    here.name = path.mid(path.lastIndexOf('/') + 1);
    if (here.name.isEmpty() || here.name == "." || here.name == "..") return false;
    here.folder.reset(::open(folderPath.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!here.folder.valid()) return false;
    here.entry.reset(::openat(here.folder.get(), here.name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!here.entry.valid()) {
      // Only a missing name may still count as reached; on the first hop, entry then stays
      // invalid.
      if (errno != ENOENT) return false;
      if (!link.entry.valid()) {
        *reached = std::move(here);
        return true;
      }
      link.dangling = true;
      *reached = std::move(link);
      return true;
    }
    struct stat status {};
    if (::fstat(here.entry.get(), &status) != 0) return false;
    if (!S_ISLNK(status.st_mode)) {
      *reached = std::move(here);
      return true;
    }
    if (RefusedLink(here.folder.get(), status)) return false;
    // The link checked is the link read: both through one descriptor.
    QByteArray read(qsizetype(std::max<off_t>(status.st_size, 0)) + 256, Qt::Uninitialized);
    const ssize_t got = ::readlinkat(here.entry.get(), "", read.data(), size_t(read.size()));
    // A full buffer may hold a cut target, so it counts as a failure.
    if (got <= 0 || got == read.size()) return false;
    read.truncate(got);
    // A relative target starts from the link's folder: "b/c" read at "/a/l" gives "/a/b/c".
    path = read.startsWith('/') ? read : folderPath + '/' + read;
    if (!link.entry.valid()) link = std::move(here);
  }
  return false;
}

}  // namespace kv
