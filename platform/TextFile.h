#pragma once
// Text files in code page 936 (core/Cp936.h), created or replaced whole; platform/TextFileReader.h
// reads them.
#include <QString>

#include <functional>

#include "core/TextEncoding.h"

namespace kv {

// Creates or replaces the file whole, through symbolic links (a dangling one creates its
// target), but not through a link that another user planted in a sticky world-writable folder.
// The new content goes to an unnamed file in the target's folder, which takes the target's
// place only when complete, with its mode, owner and extended attributes (ACLs among them);
// where the file system has no unnamed files a hidden temporary name is used, and a later save
// of the same file removes what a process killed part-way left under it. When replacing would
// change what the file is (other links to it, an owner or attributes the new file cannot be
// given, a folder the user cannot write), the file is rewritten in place instead, its new size
// reserved first so that a full disk is found before the old bytes are touched.
// Throws EFCreateError (cannot create) or EWriteError (write failed). Characters the code page
// cannot hold are written as '?', NUL characters as they are: ask first (forms/SaveText.h).
// A file read as UTF-8 is written back in its own encoding (core/TextEncoding.h).
void WriteTextFile(const QString& path, const QString& text, TextEncoding encoding = TextEncoding::Cp936);

// Test seam: what happens inside a write that a test must reach.
struct TextFileWriteHooks {
  // Runs with part of the new content written and the rest not yet (a save killed part-way).
  std::function<void()> partWritten;
  // Behaves as on a file system without unnamed files (O_TMPFILE).
  bool withoutUnnamedFiles = false;
};
// nullptr removes them; the caller keeps ownership.
void SetTextFileWriteHooks(const TextFileWriteHooks* hooks);

}  // namespace kv
