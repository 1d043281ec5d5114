#pragma once
// A file written in the folder where it will live, and given its name there only when complete:
// unnamed (O_TMPFILE) where the file system allows, otherwise under a temporary name that the
// writing process holds an flock on from the moment it exists until the file is placed. A save
// killed part-way therefore leaves either nothing or a temporary file whose lock nobody holds,
// which the next save in that folder removes.
#include <QByteArray>

#include "platform/FileDescriptor.h"

namespace kv {

class NewFile {
 public:
  // folder: a descriptor of the folder (O_PATH is enough); base: the name the file will have,
  // from which its temporary name is made.
  NewFile(int folder, const QByteArray& base);
  ~NewFile();  // removes a temporary name the file still has
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // False with errno set when no file can be made in the folder. unnamed false: a temporary
  // name even where the file system has unnamed files.
  bool open(bool unnamed = true);
  int fd() const { return fd_.get(); }

  // Gives the written file the name: a name nobody has is linked at once (replace false fails
  // with EEXIST when the name exists), an existing one replaced by a rename. False with errno
  // set when the folder refuses. The folder is not synced: SyncFolder.
  bool place(const QByteArray& name, bool replace);

 private:
  bool link(const QByteArray& name);
  bool openNamed();

  int folder_;
  QByteArray base_;
  FileDescriptor fd_;
  QByteArray tempName_;
};

// Makes the names in the folder durable. True also where the file system cannot sync folders.
bool SyncFolder(int folder);

// Removes what saves killed part-way left in the folder: files of this user whose name is one
// this program made (its random part checked by a digest of it, the name and the user) and
// whose lock no process holds. Each call looks at a bounded number of names, going on where
// the last call for the folder stopped.
void RemoveLeftovers(int folder);

}  // namespace kv
