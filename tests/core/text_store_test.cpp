// The text store: its line index against a plain split of the decoded text, however the bytes
// arrive; edits with undo and redo; appending lines; writing back; running out of memory.
#include <gtest/gtest.h>

#include <QThread>

#include <cstdio>
#include <functional>
#include <new>

#include "core/text/TextStore.h"
#include "core/ByteEscape.h"
#include "core/Cp936.h"
#include "core/MemoryBudget.h"
#include "core/text/TextCapacity.h"

#include "support/FailingAlloc.h"
#include "support/MemoryLimits.h"

namespace {

using kv::TextCursor;
using kv::TextStore;
using kv::TextStoreBuilder;

// The lines DecodeCp936 gives for the whole buffer at once.
QStringList ExpectedLines(const QByteArray& bytes) { return kv::DecodeCp936(bytes).split(u'\n'); }

QStringList Lines(const TextStore& store) {
  QStringList lines;
  for (qsizetype i = 0; i < store.lineCount(); ++i) lines << store.line(i);
  return lines;
}

TextStore FedInPieces(const QByteArray& bytes, qsizetype piece) {
  TextStoreBuilder builder;
  TextStore store;
  for (qsizetype at = 0; at < bytes.size(); at += piece) {
    builder.feed(bytes.mid(at, piece));
    store.takeFrom(builder);
  }
  builder.finish();
  store.takeFrom(builder);
  return store;
}

QByteArray Cp936(const char16_t* text) { return kv::EncodeCp936(QString::fromUtf16(text)); }

TEST(TextStoreIndex, MatchesPlainSplitWhateverThePieces) {
  const QByteArray longAscii(100000, 'x');
  struct Case {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"empty", ""},
      {"one line", "abc"},
      {"trailing CR LF", "abc\r\n"},
      {"only breaks", "\r\n\n\r\r\n\r"},
      {"lone CR then LF later", "a\rb\n\nc\r"},
      {"CR LF CR LF", "\r\n\r\n"},
      {"NUL is a character", QByteArray("ab\r\ncd\0ef\r\ngh", 14)},
      {"NUL first", QByteArray("\0abc", 4)},
      {"NUL right after CR", QByteArray("a\r\0\nb", 5)},
      {"Chinese", Cp936(u"中文\r\n第二行，标点。\r\n")},
      {"Chinese with lone breaks", Cp936(u"甲\r乙\n丙") + "\r"},
      {"invalid bytes", QByteArray("\x81\r\n\xff\x80\x81\x30\xfe", 9)},
      {"lead byte at the end", QByteArray("ab\x81", 3)},
      {"lead byte before a break", QByteArray("a\x81\nb\x81\r", 6)},
      {"a line over a chunk", longAscii + "\r\n" + Cp936(u"尾") + longAscii},
      {"many short lines", QByteArray("a\r\n").repeated(20000)},
  };
  for (const Case& c : cases) {
    const QStringList expected = ExpectedLines(c.bytes);
    for (qsizetype piece : {qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(7), qsizetype(1) << 20}) {
      SCOPED_TRACE(std::string(c.name) + " in pieces of " + std::to_string(piece));
      const TextStore store = FedInPieces(c.bytes, piece);
      ASSERT_EQ(store.lineCount(), expected.size());
      EXPECT_EQ(Lines(store), expected);
      EXPECT_EQ(store.text(), kv::DecodeCp936(c.bytes));
      EXPECT_EQ(store.length(), kv::DecodeCp936(c.bytes).size());
      for (qsizetype i = 0; i < store.lineCount(); ++i) EXPECT_EQ(store.lineLength(i), expected[i].size());
    }
  }
}

// A file that is no text keeps its lone CRs and LFs in their lines as escapes, wherever the
// pieces cut it, and is written back byte for byte.
TEST(TextStoreIndex, KeepsTheBreakBytesOfAFileThatIsNoText) {
  const auto esc = [](char byte) { return QChar(kv::ByteEscape(uchar(byte))); };
  const struct {
    const char* name;
    QByteArray bytes;
    QStringList lines;
  } cases[] = {
      {"lone LF and CR", QByteArray("a\nb\rc", 5), {u"a"_qs + esc('\n') + u"b"_qs + esc('\r') + u"c"_qs}},
      {"CR LF ends a line", QByteArray("a\r\nb\0", 5), {u"a"_qs, u"b"_qs + QChar(u'\0')}},
      {"CR CR LF and LF CR", QByteArray("\r\r\n\n\r", 5), {QString(esc('\r')), QString(esc('\n')) + esc('\r')}},
      {"a CR at the end", QByteArray("x\r", 2), {u"x"_qs + esc('\r')}},
      {"breaks among characters", kv::EncodeCp936(u"中\n文"_qs).replace("\r\n", "\n") + "\xFE\r",
       {u"中"_qs + esc('\n') + u"文"_qs + QChar(kv::ByteEscape(0xFE)) + esc('\r')}},
  };
  for (const auto& c : cases) {
    for (qsizetype piece : {qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(1) << 20}) {
      SCOPED_TRACE(std::string(c.name) + " in pieces of " + std::to_string(piece));
      TextStoreBuilder builder;
      builder.keepBreakBytes();
      TextStore store;
      for (qsizetype at = 0; at < c.bytes.size(); at += piece) builder.feed(c.bytes.mid(at, piece));
      builder.finish();
      store.takeFrom(builder);
      EXPECT_EQ(Lines(store), c.lines);
      QByteArray written;
      store.writeCp936([&](const char* data, qsizetype size) { written.append(data, size); });
      EXPECT_EQ(written.toHex(' '), c.bytes.toHex(' '));
      // Edited, the line is text, and its escapes still write their bytes.
      store.insert(TextCursor{0, 0}, QStringLiteral("文"));
      written.clear();
      store.writeCp936([&](const char* data, qsizetype size) { written.append(data, size); });
      EXPECT_EQ(written.toHex(' '), (kv::EncodeCp936(u"文"_qs) + c.bytes).toHex(' '));
    }
  }
}

TEST(TextStoreIndex, BuildsOnAnotherThreadWhileTheFirstLinesShow) {
  QByteArray bytes;
  for (int i = 0; i < 200000; ++i) bytes += "line " + QByteArray::number(i) + "\r\n";
  TextStoreBuilder builder;
  std::unique_ptr<QThread> worker(QThread::create([&] {
    for (qsizetype at = 0; at < bytes.size(); at += 4096) builder.feed(bytes.constData() + at, std::min<qsizetype>(4096, bytes.size() - at));
    builder.finish();
  }));
  worker->start();
  TextStore store;
  bool sawPartial = false;
  while (!builder.finished()) {
    store.takeFrom(builder);
    if (store.lineCount() > 1 && store.lineCount() < 200001) {
      sawPartial = true;
      EXPECT_EQ(store.line(0), "line 0");
    }
  }
  worker->wait();
  store.takeFrom(builder);
  EXPECT_EQ(store.lineCount(), 200001);
  EXPECT_EQ(store.line(123456), "line 123456");
  EXPECT_EQ(store.line(200000), "");
  (void)sawPartial;  // depends on scheduling; the final state is what must hold
}

TEST(TextStorePositions, MapBothWaysAcrossChunks) {
  QByteArray bytes;
  QString text;
  for (int i = 0; i < 3000; ++i) {
    const QString line = i % 3 ? QString::number(i) : QStringLiteral("第%1行").arg(i);
    bytes += kv::EncodeCp936(line) + "\r\n";
    text += line + u'\n';
  }
  const TextStore store = TextStore::fromCp936(bytes);
  ASSERT_EQ(store.length(), text.size());
  for (qsizetype position : {qsizetype(0), qsizetype(1), qsizetype(5000), text.size() - 1, text.size()}) {
    const TextCursor cursor = store.cursorAt(position);
    const qsizetype lineStart = position == 0 ? 0 : text.lastIndexOf(u'\n', position - 1) + 1;
    EXPECT_EQ(cursor.line, text.left(position).count(u'\n')) << position;
    EXPECT_EQ(cursor.column, position - lineStart) << position;
    EXPECT_EQ(store.positionOf(cursor), position);
  }
}

// Every edit against the same edit on a QString, then all undone and redone.
TEST(TextStoreEdits, MatchAStringAndUndoAndRedoExactly) {
  QString initial;
  for (int i = 0; i < 2000; ++i) initial += QStringLiteral("行%1 words here\n").arg(i);
  TextStore store = TextStore::fromCp936(kv::EncodeCp936(initial));
  QString model = initial;
  struct Edit {
    qsizetype position;
    qsizetype removed;
    QString inserted;
  } edits[] = {
      {0, 0, "start "},
      {10, 5, ""},
      {100, 0, "a\nb\r\nc\rd"},
      {5000, 20000, "joined"},  // across many lines and chunks
      {15, 1, "\n"},
      {model.size() - 3, 3, "end\n\n"},
      {0, 0, QString(5000, u'\n')},  // splits the chunk into several
  };
  std::vector<QString> states{model};
  for (const Edit& e : edits) {
    const qsizetype position = std::min(e.position, model.size());
    const qsizetype removed = std::min(e.removed, model.size() - position);
    const kv::TextEdit done = store.remove(position, removed);
    EXPECT_EQ(done.from, store.cursorAt(position));
    store.insert(position, e.inserted);
    QString normalized = e.inserted;
    normalized.replace("\r\n", "\n").replace('\r', '\n');
    model.replace(position, removed, normalized);
    ASSERT_EQ(store.text(), model);
    ASSERT_EQ(store.length(), model.size());
    ASSERT_EQ(store.lineCount(), model.count(u'\n') + 1);
    states.push_back(model);
  }
  // Each edit was a removal and an insertion: two steps, except where one part was empty.
  std::vector<QString> seen{store.text()};
  while (store.canUndo()) {
    store.undo();
    seen.push_back(store.text());
  }
  EXPECT_EQ(seen.back(), initial);
  for (const QString& state : states) EXPECT_NE(std::find(seen.begin(), seen.end(), state), seen.end());
  while (store.canRedo()) store.redo();
  EXPECT_EQ(store.text(), model);
}

TEST(TextStoreEdits, TypingMergesIntoOneStepUntilTheCaretMoves) {
  TextStore store = TextStore::fromText("abc");
  for (QChar c : QString("hello")) store.insert(store.end(), QString(c), TextStore::Merge::Typing);
  store.insert(store.end(), "\n", TextStore::Merge::Typing);  // a line break starts a step of its own
  store.insert(store.end(), "x", TextStore::Merge::Typing);
  store.breakMerge();
  store.insert(store.end(), "y", TextStore::Merge::Typing);
  store.remove(TextCursor{1, 1}, TextCursor{1, 2}, TextStore::Merge::Typing);  // backspace
  store.remove(TextCursor{1, 0}, TextCursor{1, 1}, TextStore::Merge::Typing);  // backspace again
  EXPECT_EQ(store.text(), "abchello\n");
  const QStringList expected = {"abchello\nxy", "abchello\nx", "abchello\n", "abchello", "abc"};
  for (const QString& text : expected) {
    const kv::TextEdit edit = store.undo();
    EXPECT_TRUE(edit.changed());
    EXPECT_EQ(store.text(), text);
  }
  EXPECT_FALSE(store.canUndo());
  EXPECT_FALSE(store.undo().changed());
  store.redo();
  EXPECT_EQ(store.text(), "abchello");
  store.insert(TextCursor{0, 0}, "new");  // a new edit forgets what could be redone
  EXPECT_FALSE(store.canRedo());
}

TEST(TextStoreEdits, AppendLineLikeTheMemo) {
  struct Case {
    QString initial;
    QString item;
    QString expected;
  } cases[] = {
      {"", "a", "a\n"},
      {"x\n", "a", "x\na\n"},
      {"x", "a", "x\na"},
      {"x", "a\nb", "x\na\nb"},
      {"", "", "\n"},
  };
  for (const Case& c : cases) {
    TextStore store = TextStore::fromText(c.initial);
    const kv::TextEdit edit = store.appendLine(c.item);
    EXPECT_EQ(store.text(), c.expected) << c.initial.toStdString() << " + " << c.item.toStdString();
    EXPECT_EQ(edit.newEnd, store.end());
  }
  // Onto a file's bytes that were never decoded, a thousand times.
  TextStore store = TextStore::fromCp936(QByteArray("line\r\n").repeated(100000));
  for (int i = 0; i < 1000; ++i) store.appendLine(QStringLiteral("记录 %1").arg(i));
  EXPECT_EQ(store.lineCount(), 101001);
  EXPECT_EQ(store.line(100999), QStringLiteral("记录 999"));
  EXPECT_EQ(store.line(99999), "line");
}

TEST(TextStoreWrite, WritesCp936WithCrLfPieceByPiece) {
  const QString text = QStringLiteral("中文\nabc\n\n末行 ☃ 😀");
  for (const TextStore& store : {TextStore::fromText(text), TextStore::fromCp936(kv::EncodeCp936(text))}) {
    QByteArray written;
    int pieces = 0;
    const qsizetype unencodable = store.writeCp936([&](const char* data, qsizetype size) {
      written.append(data, size);
      ++pieces;
    });
    qsizetype expectedUnencodable = 0;
    EXPECT_EQ(written, kv::EncodeCp936(store.text(), &expectedUnencodable));
    EXPECT_EQ(unencodable, expectedUnencodable);
    EXPECT_GE(pieces, 1);
  }
  // A large text goes in many pieces, each ASCII chunk as it was read.
  QByteArray bytes = QByteArray("ascii line\r\n").repeated(50000) + kv::EncodeCp936("中文\n").repeated(50000);
  const TextStore store = TextStore::fromCp936(bytes);
  QByteArray written;
  int pieces = 0;
  store.writeCp936([&](const char* data, qsizetype size) {
    written.append(data, size);
    ++pieces;
  });
  EXPECT_EQ(written, bytes);
  EXPECT_GT(pieces, 10);
}

// Text that is made (a generator's lines, an edit) is held as ASCII bytes while it is ASCII and
// as UTF-16 from its first other character on; either way it reads back the same and edits in
// place and spliced. A builder that starts with a store's text shares its chunks: edits of the
// new store leave the old one as it was.
TEST(TextStoreChunks, MadeTextInEitherFormAndSharedChunks) {
  QString ascii;
  for (int i = 0; i < 2000; ++i) ascii += QStringLiteral("PUSH R%1\n").arg(i);
  const QString mixed = ascii + QStringLiteral("第二千行\n") + ascii;
  for (const QString& text : {ascii, mixed}) {
    TextStoreBuilder builder;
    for (qsizetype at = 0; at < text.size(); at += 777) builder.feedText(QStringView(text).mid(at, 777));
    builder.finish();
    TextStore made;
    made.takeFrom(builder);
    ASSERT_EQ(made.text(), text);
    ASSERT_EQ(Lines(made), text.split(u'\n'));
    TextStoreBuilder continued(made.snapshot());
    continued.feedText(u"tail");
    continued.finish();
    TextStore store;
    store.takeFrom(continued);
    ASSERT_EQ(store.text(), text + "tail");
    store.insert(TextCursor{3, 2}, QStringLiteral("ab"));     // ASCII in place
    store.insert(TextCursor{1500, 1}, QStringLiteral("中"));  // widens the chunk
    EXPECT_EQ(store.line(3), "PUabSH R3");
    EXPECT_EQ(store.line(1500), QStringLiteral("P中USH R1500"));
    store.remove(TextCursor{10, 1}, TextCursor{1300, 2});  // across chunks
    EXPECT_EQ(store.line(10), "PSH R1300");
    EXPECT_EQ(made.text(), text) << "the store whose chunks were shared kept its text";
    store.undo();
    store.undo();
    store.undo();
    EXPECT_EQ(store.text(), text + "tail");
  }
  // The builder continues the last line of the store it starts with.
  TextStore start = TextStore::fromText(QStringLiteral("one\ntw"));
  TextStoreBuilder more(start.snapshot());
  more.feedText(u"o\nthree");
  more.finish();
  TextStore joined;
  joined.takeFrom(more);
  EXPECT_EQ(joined.text(), "one\ntwo\nthree");
  EXPECT_EQ(start.text(), "one\ntw");
}

// A large store appended as one item gives the text appendLine of its text gives, shares the
// item's chunks (an edit of either leaves the other as it was) and forgets the undo history.
TEST(TextStoreEdits, AppendingALargeStoreSharesItsChunks) {
  QString big;
  while (big.size() <= (qsizetype(1) << 20)) big += QStringLiteral("PUSH R%1\n").arg(big.size());
  const QString items[] = {big, big + QStringLiteral("中间"), big.chopped(1)};
  const QString targets[] = {QString(), QStringLiteral("abc"), QStringLiteral("abc\n"),
                             QStringLiteral("line\n").repeated(1500), QStringLiteral("line\n").repeated(1500) + "end"};
  for (const QString& itemText : items) {
    for (const QString& targetText : targets) {
      SCOPED_TRACE(targetText.left(10).toStdString() + " / " + itemText.right(4).toStdString());
      const TextStore item = TextStore::fromText(itemText);
      TextStore expected = TextStore::fromText(targetText);
      expected.appendLine(itemText);
      TextStore store = TextStore::fromText(targetText);
      store.insert(TextCursor{0, 0}, "x");
      store.remove(TextCursor{0, 0}, TextCursor{0, 1});
      const kv::TextEdit edit = store.appendLine(item);
      ASSERT_EQ(store.text(), expected.text());
      EXPECT_EQ(edit.newEnd, store.end());
      EXPECT_FALSE(store.canUndo());
      store.insert(TextCursor{store.lineCount() - 2000, 1}, "edit");  // in a shared chunk
      EXPECT_EQ(item.text(), itemText);
    }
  }
}

// Under an address-space limit and in a control group (where the machine lets the test make
// one), in child processes: a build that would not fit stops at the model's word with
// EOutOfMemory instead of failing somewhere in its allocations or being killed, and one that
// fits is taken whole.
TEST(TextStoreMemory, ABuildStopsWhereTheMemoryEnds) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve their shadow memory without regard to memory limits";
#endif
  constexpr qint64 kMiB = qint64(1) << 20;
  const auto check = [] {
    // A paste of 100 MiB of UTF-16 needs as much again for its chunks, and the room kept for the
    // program and for saving: refused before it starts.
    {
      TextStore store = TextStore::fromText(QStringLiteral("kept"));
      QString pasted(50 * kMiB, u'中');
      try {
        store.insert(TextCursor{0, 2}, pasted);
        return 3;
      } catch (const kv::EOutOfMemory&) {
      }
      if (store.text() != "kept" || store.canUndo()) return 4;
    }
    // Empty lines: four bytes a line in the store for one in the file.
    const QByteArray block(qsizetype(kMiB), '\n');
    const auto build = [&](int blocks) {
      TextStoreBuilder builder;
      TextStore store;
      for (int i = 0; i < blocks && builder.feed(block); ++i) store.takeFrom(builder);
      builder.finish();
      try {
        store.takeFrom(builder);
      } catch (const kv::EOutOfMemory&) {
        return qsizetype(-1);
      }
      return store.lineCount();
    };
    // The small build first: the large one's freed heap stays mapped.
    const qsizetype fits = build(20);
    if (fits != 20 * kMiB + 1) {
      std::fprintf(stderr, "20 MiB of line breaks: %lld lines\n", (long long)fits);
      return 1;
    }
    return build(100) == -1 ? 0 : 2;  // 400 MiB
  };
  // 256 MiB beside what the threads' stacks count for.
  EXPECT_EQ(kvtest::UnderAddressLimit(256 * kMiB + kv::kThreadStacksBytes, check), 0) << "a child killed by a signal ends with 100 and more";
  const std::optional<int> inGroup = kvtest::UnderControlGroup(256 * kMiB, check);
  if (!inGroup) GTEST_SKIP() << "cannot make a control group with a memory limit here";
  EXPECT_EQ(*inGroup, 0) << "in a control group";
}

#if KV_FAILING_ALLOC
// Every edit fails at its first allocation, then at its second, and so on until it succeeds:
// each failure is reported as "Out of memory." and leaves the text and its history as they were.
TEST(TextStoreMemory, AFailedOperationLeavesTheStoreAsItWas) {
  QString initial;
  // Long lines: several chunks of bytes in few lines.
  for (int i = 0; i < 300; ++i) initial += QStringLiteral("行 %1 ").arg(i) + QString(200, u'x') + u'\n';
  const QByteArray bytes = kv::EncodeCp936(initial);
  struct Case {
    const char* name;
    std::function<void(TextStore&)> operation;
  } cases[] = {
      {"typing into bytes not decoded yet", [](TextStore& s) { s.insert(TextCursor{290, 2}, QStringLiteral("x"), TextStore::Merge::Typing); }},
      // The store's arguments are made before the failures begin.
      {"inserting lines", [](TextStore& s) { s.insert(TextCursor{10, 0}, QStringLiteral("a\nb\nc")); }},
      {"removing across chunks", [](TextStore& s) { s.remove(TextCursor{3, 1}, TextCursor{280, 2}); }},
      {"undo", [](TextStore& s) { s.undo(); }},
      {"redo", [](TextStore& s) { s.redo(); }},
      {"append line", [](TextStore& s) { s.appendLine(QStringLiteral("record")); }},
      {"replace all", [](TextStore& s) { s.setText(QStringLiteral("new\ntext")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int failures = 0;
    for (int n = 1;; ++n) {
      TextStore store = TextStore::fromCp936(bytes);
      store.insert(TextCursor{0, 0}, "a");
      store.insert(TextCursor{5, 0}, "b\n");
      store.undo();
      const QString before = store.text();
      const bool couldUndo = store.canUndo(), couldRedo = store.canRedo();
      bool failed = false;
      kvtest::FailAllocationAfter(n);
      try {
        c.operation(store);
      } catch (const kv::EOutOfMemory& e) {
        failed = true;
        kvtest::FailAllocationAfter(0);
        EXPECT_EQ(e.message(), "Out of memory.");
      }
      kvtest::FailAllocationAfter(0);
      if (!failed) break;
      ++failures;
      ASSERT_EQ(store.text(), before) << "after failing at allocation " << n;
      EXPECT_EQ(store.canUndo(), couldUndo);
      EXPECT_EQ(store.canRedo(), couldRedo);
      ASSERT_LT(n, 100000);
    }
    EXPECT_GT(failures, 0);
  }
}
#endif

}  // namespace
