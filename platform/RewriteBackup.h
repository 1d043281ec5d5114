#pragma once
// A file rewritten in place (platform/TextFile.h) can always be put back: before its first old
// byte is touched, its old content is copied (a reflink clone where the file system has one)
// into a backup that is made durable with its folder; the backup goes only once the new
// content is durable. A failure part-way puts the old content back from it; a save killed
// part-way leaves it, and opening the file again finds it (FindRewriteBackup).
//
// The backup lies beside the file as "." + name + "." + key + "." + mark + ".kvbackup"; where
// that folder takes no new file, in the user's own folder of backups ($XDG_STATE_HOME/kelvora/
// backups, else ~/.local/state/kelvora/backups, else /var/tmp/kelvora-backups-<uid>) as key +
// "." + mark + ".kvbackup". The key is a digest of the file's whole name (its whole path in the
// user's folder) and inode, so that a backup belongs to one file only; the mark holds the sizes
// of the old and the new content and a digest of the new, so that a backup left by a save killed
// after the file was whole new (or before it was touched) is known for what it is.
#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

#include "platform/FileDescriptor.h"

namespace kv {

class NewFile;

// What a rewrite will make of the file.
struct RewriteContent {
  qint64 size = 0;
  QByteArray digest;
};

class RewriteBackup {
 public:
  // The backup of file (open for reading), which is name in folder (a descriptor) and is
  // reported as path, before it is rewritten with content. Throws EWriteError when there is no
  // room for the backup (nothing is touched then), EFCreateError(path) when no backup can be made.
  RewriteBackup(const QString& path, int folder, const QByteArray& name, int file, const RewriteContent& content,
                bool unnamed);
  ~RewriteBackup();
  RewriteBackup(const RewriteBackup&) = delete;
  RewriteBackup& operator=(const RewriteBackup&) = delete;

  // Puts the old content back into file, durably (a clone or a copy, else a rewrite from the
  // backup that needs no new room); then the backup goes. False (the backup stays) when that
  // fails too.
  bool restore(int file);
  // The new content is durable: the backup goes.
  void remove();
  QString shownName() const;

 private:
  FileDescriptor folder_;
  QByteArray name_;
  std::unique_ptr<NewFile> copy_;
};

// The backup that a rewrite of the file at path killed part-way left, when the file is now part
// old, part new. A backup of this user's that belongs to the file but is no longer needed (the
// file is whole old or whole new) is removed.
std::optional<QString> FindRewriteBackup(const QString& path);
// Puts the backup's content back into the file and removes the backup, after checking that the
// file is still the one the backup was made of and the backup the one FindRewriteBackup found;
// no link is followed to either. Throws EFCreateError when either cannot be opened or checked,
// EWriteError when writing fails.
void RestoreRewriteBackup(const QString& path, const QString& backup);

}  // namespace kv
