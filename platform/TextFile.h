#pragma once
// Text files in code page 936 (core/Cp936.h), created or replaced whole; platform/TextFileReader.h
// reads them.
#include <QString>

#include <functional>
#include <memory>

#include "platform/FileIdentity.h"

namespace kv {

// Where content goes, piece by piece; throws when it cannot take a piece.
using ByteSink = std::function<void(const char* data, qsizetype size)>;
// Produces a file's bytes into the sink it is given, in pieces of any size.
using FileContent = std::function<void(const ByteSink& sink)>;

// Creates or replaces a file whole, in two steps, so that the new content can be written (and
// checked while it is written) before anything of the file is touched, and questions asked
// after that still leave the file as it was when the answer is No.
//
// Symbolic links are followed as opening follows them (platform/ReachedFile.h), but a link that
// leads to no file is replaced, never followed, and a link that another user planted in a sticky
// world-writable folder is refused. Every check and copy of what the file is (its type, owner,
// mode, extended attributes) is made on descriptors, so that a name changed meanwhile is never
// followed.
//
// A save of a file the window knows (it read or wrote it) writes only into that file: the same
// file, reached from the same folder, unchanged. The check is made on the descriptor the save
// writes through, after it is opened and before a byte of the file is touched; when it differs
// the caller asks, and a No writes nothing.
//
// The new content goes to an unnamed (or locked temporary, platform/NewFile.h) file in the
// target's folder, which takes the target's place only when complete and durable, with its
// mode, owner and extended attributes (ACLs among them). When replacing would change what the
// file is (other links to it, an owner or attributes the new file cannot be given, a folder the
// user cannot write), the file is rewritten in place instead, after a durable backup of its old
// content (platform/RewriteBackup.h) that puts it back when the rewrite fails.
//
// Errors: EFCreateError (cannot create) or EWriteError (a write or a sync failed; the old file
// is kept or put back). content's own exceptions pass through, the file likewise kept. A save
// destroyed before commit leaves nothing behind.
class TextFileSave {
 public:
  // Finds and opens the file that path names (names as platform/FileName.h holds them); known:
  // the file as the window last read or wrote it, or not known.
  explicit TextFileSave(const QString& path, const FileIdentity& known = {});
  ~TextFileSave();
  TextFileSave(const TextFileSave&) = delete;
  TextFileSave& operator=(const TextFileSave&) = delete;

  // Whether what the path led to is not the known file as it was known: another file, another
  // folder, a link that leads nowhere, or changed since (checked anew at each call, also after
  // prepare). False when nothing is known or there is no file.
  bool changed() const;
  // The file as it is now is what the user agreed to overwrite: changed() compares with it.
  void acceptChanges();

  // Writes content into the new file, durably, without touching the target. False, with
  // nothing written, when the file must be rewritten in place: commit writes it then. content
  // runs once either way.
  bool prepare(const FileContent& content);
  // Puts the prepared file in the target's place, or rewrites the target in place from content
  // (which must produce the same bytes as at prepare); prepares first when that was not done.
  // Returns what the file is now.
  FileIdentity commit(const FileContent& content);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Test seam: what happens inside a write that a test must reach.
struct TextFileWriteHooks {
  // Runs with part of the new content written and the rest not yet (a save killed part-way).
  std::function<void()> partWritten;
  // Runs after the target was checked and before it is opened or created (a name changed by
  // another program in between).
  std::function<void()> checked;
  // Runs in commit after the last check and before the first byte is written or the new file
  // placed.
  std::function<void()> beforeWrite;
  // Runs before the named system call of a save and returns the error number the call is to
  // fail with instead, or 0 (a test may also stop the save there, to kill it): "write" after part
  // of the content is written, "truncate" once the content of a rewrite in place is durable;
  // "clone", "copy" and "rewrite" as content is copied between the file and its backup.
  std::function<int(const char* call)> atCall;
  // Behaves as on a file system without unnamed files (O_TMPFILE).
  bool withoutUnnamedFiles = false;
};
// nullptr removes them; the caller keeps ownership.
void SetTextFileWriteHooks(const TextFileWriteHooks* hooks);
// The error number the hooks give the call, or 0 (always without hooks).
int InjectedFailure(const char* call);

}  // namespace kv
