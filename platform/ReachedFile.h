#pragma once
// The file a path leads to, as opening it would lead, taken as descriptors once so that what is
// checked is what is used: its folder, its name there and the file itself. A link in a sticky
// world-writable folder leads on only when it belongs to the user or to the folder's owner (the
// kernel's protected-symlinks rule); a link that leads nowhere is reached itself, never its
// target, so that no file is ever created through a link.
#include <QByteArray>

#include "platform/FileDescriptor.h"

namespace kv {

struct ReachedFile {
  FileDescriptor folder;  // O_PATH
  QByteArray name;        // the name in folder
  FileDescriptor entry;   // O_PATH of what the name holds; not valid when the name does not exist
  bool dangling = false;  // the name is a link that leads to no file (entry is the link)
};

// False when the path leads to no folder (or through a refused link).
bool Reach(const QByteArray& path, ReachedFile* reached);

}  // namespace kv
