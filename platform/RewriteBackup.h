#pragma once
// A file rewritten in place (platform/TextFile.h) can always be put back: before its first old
// byte is touched, its old content is copied (a reflink clone where the file system has one)
// into a backup that is made durable with its folder; the backup goes only once the new
// content is durable. A failure part-way puts the old content back from it; a save killed
// part-way leaves it, and opening the file again finds it (FindRewriteBackup).
//
// The backup lies beside the file as "." + name + ".kvbackup"; where that folder takes no new
// file, in the user's own folder of backups ($XDG_STATE_HOME/kelvora/backups, else
// ~/.local/state/kelvora/backups, else /var/tmp/kelvora-backups-<uid>), named after the file's
// path.
#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

#include "platform/FileDescriptor.h"

namespace kv {

class NewFile;

class RewriteBackup {
 public:
  // The backup of file (open for reading), which is name in folder (a descriptor) and is
  // reported as path. Throws EWriteError when there is no room for the backup (nothing is
  // touched then), EFCreateError(path) when no backup can be made.
  RewriteBackup(const QString& path, int folder, const QByteArray& name, int file, bool unnamed);
  ~RewriteBackup();
  RewriteBackup(const RewriteBackup&) = delete;
  RewriteBackup& operator=(const RewriteBackup&) = delete;

  // Puts the old content back into file, durably; then the backup goes. False (the backup
  // stays) when that fails too.
  bool restore(int file);
  // The new content is durable: the backup goes.
  void remove();

 private:
  FileDescriptor folder_;
  QByteArray name_;
  std::unique_ptr<NewFile> copy_;
};

// The backup that a rewrite of the file at path killed part-way left, if there is one.
std::optional<QString> FindRewriteBackup(const QString& path);
// Puts the backup's content back into the file and removes the backup. Throws EFCreateError
// when either cannot be opened, EWriteError when writing fails.
void RestoreRewriteBackup(const QString& path, const QString& backup);

}  // namespace kv
