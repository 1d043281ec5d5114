#pragma once
// The text of an editor as chunks of lines (text_detail::Chunk). Lines read from a file stay as
// their code page 936 bytes until one is asked for; text that is made or edited is held as
// ASCII bytes while it is ASCII and as UTF-16 otherwise, one buffer a chunk. Lines are
// separated by line breaks that are not held: every CR LF, lone CR or lone LF of the bytes ends
// a line (in a file that is no text only CR LF, TextStoreBuilder::keepBreakBytes), and a NUL is a
// character. Bytes that do not decode are held as escapes (core/ByteEscape.h). Positions count
// UTF-16 units, a line break as one.
//
// Reading a line, the line count or the chunks writes nothing (every edit brings the line index
// up to date), so any number of threads may read them at once; length(),
// cursorAt() and positionOf() count characters into an index of their own on first use, on the
// store's thread only. Work on another thread reads a snapshot (snapshot()), never the store.
//
// Every operation that allocates reports running out of memory as EOutOfMemory and then leaves
// the store as it was; an edit that would put in more than the memory left can hold (and save)
// is refused so before it starts.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

#include "core/Errors.h"
#include "core/text/ChunkLines.h"
#include "core/text/OutOfMemory.h"
#include "core/text/TextEdit.h"
#include "core/text/TextSnapshot.h"
#include "core/text/TextStoreBuilder.h"
#include "core/text/UndoHistory.h"

namespace kv {

class TextStore {
 public:
  TextStore();
  ~TextStore();
  TextStore(TextStore&&) noexcept;
  TextStore& operator=(TextStore&&) noexcept;

  // A store of these bytes, indexed at once.
  static TextStore fromCp936(const QByteArray& bytes);
  static TextStore fromText(const QString& text);

  qsizetype lineCount() const;
  QString line(qsizetype index) const;
  // A line's length in units; for a line not yet decoded this decodes it.
  qsizetype lineLength(qsizetype index) const;
  // Units in the whole text, line breaks included. Decodes the lines it has not counted yet.
  qsizetype length() const;
  QString text() const;
  // The text between two places, with "\n" between lines.
  QString text(TextCursor from, TextCursor to) const;

  TextCursor cursorAt(qsizetype position) const;
  qsizetype positionOf(TextCursor cursor) const;
  // The cursor moved into the text: a line that exists, a column within it.
  TextCursor clamp(TextCursor cursor) const;
  TextCursor end() const;

  // Edits; text uses "\n" (a CR LF or lone CR in it ends a line too). Typing is one key's
  // worth: consecutive typed edits that continue each other become one undo step. A paste is
  // a step of its own that typing right after it continues.
  enum class Merge { No, Typing, Paste };
  TextEdit replace(TextCursor from, TextCursor to, const QString& text, Merge merge = Merge::No);
  TextEdit insert(TextCursor at, const QString& text, Merge merge = Merge::No);
  TextEdit remove(TextCursor from, TextCursor to, Merge merge = Merge::No);
  TextEdit insert(qsizetype position, const QString& text);
  TextEdit remove(qsizetype position, qsizetype length);
  // The item and a line break when the text is empty or ends with a line break, otherwise a
  // line break and the item.
  TextEdit appendLine(const QString& item);
  // The whole text of another store as that one item, sharing its chunks instead of copying
  // them when it is large; such an append forgets the undo history (its step would hold a copy
  // of the text).
  TextEdit appendLine(const TextStore& item);
  bool atLineStart() const;
  // Replaces everything and forgets the undo history.
  void setText(const QString& text);
  void clear();

  bool canUndo() const;
  bool canRedo() const;
  // What the undone or redone step changed; nothing when there was none. The cursor to show
  // afterwards is the edit's newEnd.
  TextEdit undo();
  TextEdit redo();
  // The text the next undo or redo takes out of the store; empty when there is none.
  QString undoRemoves() const { return canUndo() ? history_.nextUndo().inserted : QString(); }
  QString redoRemoves() const { return canRedo() ? history_.nextRedo().removed : QString(); }
  // The next typed edit starts a step of its own (the caret moved meanwhile).
  void breakMerge();
  void clearUndo();

  // Takes the chunks a builder has ready: the first call replaces the text, later ones add
  // after it. While the build goes on the store's last line stands for what is still to come,
  // so nothing must be edited until the builder has finished and been taken from once more.
  // Returns the number of lines added; throws what the builder met (EOutOfMemory).
  qsizetype takeFrom(TextStoreBuilder& builder);
  // Between the first take from a builder and the one after it finished.
  bool building() const { return building_; }

  // The text as it is now, for another thread or a builder; O(chunks).
  TextSnapshot snapshot() const;
  // A line of more than twice kChunkBytes, asked for again and again while it is shown, is
  // decoded once for all: a view calls this when it fetches a line. Its chunk holds UTF-16 from
  // then on (a copy of it when a snapshot shares it); the text and the chunk's serial stay.
  void keepDecoded(qsizetype line);

  // Writes the text as code page 936 with CR LF between lines, piece by piece; lines still in
  // the bytes they were read as code page 936 are written as they were read. Characters the
  // code page cannot hold become '?'; returns how many.
  using Sink = std::function<void(const char* data, qsizetype size)>;
  qsizetype writeCp936(const Sink& sink) const;

  // The chunks, for a view that keeps a figure for each (its height): a chunk's serial changes
  // whenever its lines do, and a new chunk has a serial never used before.
  using ChunkInfo = text_detail::ChunkInfo;
  qsizetype chunkCount() const;
  qsizetype chunkOf(qsizetype line) const;
  ChunkInfo chunkInfo(qsizetype chunk) const;
  // A guess at each line's length in the chunk, without decoding it (its bytes, or its units
  // once decoded).
  void chunkLineSizes(qsizetype chunk, std::vector<qsizetype>& sizes) const;

  // Lines a chunk of made text holds (an edit in place may grow one to twice as many before it is
  // cut), and the bytes of a chunk read from a file.
  static constexpr qsizetype kChunkLines = text_detail::ChunkWriter::kLines;
  static constexpr qsizetype kChunkBytes = qsizetype(32) << 10;

 private:
  friend class TextStoreBuilder;
  using ChunkPtr = std::shared_ptr<text_detail::Chunk>;

  void refreshCharStarts() const;
  TextEdit apply(TextCursor from, TextCursor to, const QString& text);
  std::vector<ChunkPtr> spliced(TextCursor from, TextCursor to, const QString& text) const;
  void replaceChunks(qsizetype first, qsizetype count, std::vector<ChunkPtr>&& made);

  // The chunks and their first lines, brought up to date by every change.
  text_detail::ChunkLines text_;
  // First unit of each chunk, valid below its mark; counted on first use.
  mutable std::vector<qsizetype> charStarts_;
  mutable qsizetype charStartsValid_ = 0;
  text_detail::UndoHistory history_;
  bool building_ = false;
};

}  // namespace kv
