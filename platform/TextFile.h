#pragma once
// Text files in code page 936 (core/Cp936.h), created or replaced whole; platform/TextFileReader.h
// reads them.
#include <QString>

#include <functional>

#include "platform/FileIdentity.h"

namespace kv {

// Where content goes, piece by piece; throws when it cannot take a piece.
using ByteSink = std::function<void(const char* data, qsizetype size)>;
// Produces a file's bytes into the sink it is given, in pieces of any size.
using FileContent = std::function<void(const ByteSink& sink)>;

// Creates or replaces the file whole, through symbolic links (a dangling one creates its
// target), but not through a link that another user planted in a sticky world-writable folder.
// Every check and copy of what the file is (its type, owner, mode, extended attributes) is made
// on descriptors, so that a name changed meanwhile is never followed.
//
// The new content goes to an unnamed (or locked temporary, platform/NewFile.h) file in the
// target's folder, which takes the target's place only when complete and durable, with its
// mode, owner and extended attributes (ACLs among them). When replacing would change what the
// file is (other links to it, an owner or attributes the new file cannot be given, a folder the
// user cannot write), the file is rewritten in place instead, after a durable backup of its old
// content (platform/RewriteBackup.h) that puts it back when the rewrite fails.
//
// Returns what the file is once written. Throws EFCreateError (cannot create) or EWriteError
// (a write or a sync failed; the old file is kept or put back). content's own exceptions pass
// through, the file likewise kept.
FileIdentity WriteTextFile(const QString& path, const FileContent& content);
// The text encoded: characters the code page cannot hold are written as '?', NUL characters as
// they are (ask first, forms/SaveText.h).
FileIdentity WriteTextFile(const QString& path, const QString& text);

// Test seam: what happens inside a write that a test must reach.
struct TextFileWriteHooks {
  // Runs with part of the new content written and the rest not yet (a save killed part-way).
  std::function<void()> partWritten;
  // Runs after the target was checked and before it is opened or created (a name changed by
  // another program in between).
  std::function<void()> checked;
  // Behaves as on a file system without unnamed files (O_TMPFILE).
  bool withoutUnnamedFiles = false;
};
// nullptr removes them; the caller keeps ownership.
void SetTextFileWriteHooks(const TextFileWriteHooks* hooks);

}  // namespace kv
