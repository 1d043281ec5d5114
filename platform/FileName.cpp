/*
 * Converts names between the file system's bytes and QString, and finds the real name behind one
 * that a dialog returned with U+FFFD in it. The search goes through the path part by part,
 * replacing a part only when exactly one entry of its folder is shown that way.
 */
#include "platform/FileName.h"

#include <QFile>
#include <QStringList>

#include <dirent.h>
#include <sys/stat.h>

#include "core/TextEncoding.h"

namespace kv {

namespace {

bool Exists(const QString& path) {
  struct stat status {};
  // lstat looks at the link itself, so a link with a missing target still counts as existing.
  return ::lstat(EncodeFileName(path).constData(), &status) == 0;
}

// The one entry of folder that the dialogs show as shown, or an empty name.
QString EntryShownAs(const QString& folder, const QString& shown) {
  DIR* dir = ::opendir(EncodeFileName(folder.isEmpty() ? QStringLiteral("/") : folder).constData());
  if (!dir) return {};
  QString found;
  int matches = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const QByteArray name(entry->d_name);
    if (QFile::decodeName(name) == shown && ++matches == 1) found = DecodeFileName(name);
  }
  ::closedir(dir);
  // Two names can look alike: hex bytes 61 80 and 61 81 both show as "a" and U+FFFD, so matches is
  // 2 and neither is picked.
  return matches == 1 ? found : QString();
}

}  // namespace

QString DecodeFileName(const QByteArray& bytes) { return DecodeUtf8(bytes); }

QByteArray EncodeFileName(const QString& name) { return EncodeUtf8(name); }

QString ShownFileName(const QString& name) { return QFile::decodeName(EncodeFileName(name)); }

QString ChosenFileName(const QString& path) {
  if (!path.contains(QChar(0xFFFD)) || Exists(path)) return path;
  const QStringList parts = path.split(u'/');
  QString chosen;
  for (qsizetype i = 0; i < parts.size(); ++i) {
    QString part = parts[i];
    if (i > 0 && part.contains(QChar(0xFFFD)) && !Exists(chosen + u'/' + part)) {
      const QString entry = EntryShownAs(chosen, part);
      if (entry.isEmpty()) return path;
      part = entry;
    }
    chosen += (i > 0 ? QStringLiteral("/") : QString()) + part;
  }
  return chosen;
}

}  // namespace kv
