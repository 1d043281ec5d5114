// Snapshots of a text store: they keep the text they were taken of whatever the store does
// afterwards, and they and the store's own reads run on other threads while the store's thread
// edits. The threaded cases mean most under ThreadSanitizer (scripts/tsan.sh), which reports any
// write a read on another thread could see.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "core/Cp936.h"
#include "core/text/TextSnapshot.h"
#include "core/text/TextStore.h"

#include "support/FailingAlloc.h"

namespace {

using kv::TextCursor;
using kv::TextSnapshot;
using kv::TextStore;

QByteArray Cp936Text(const QString& text) { return kv::EncodeCp936(text); }

// Code page 936 lines as read from a file, one of them longer than a chunk is decoded in
// place, so that every form a chunk takes is there: bytes not decoded, ASCII, and (after an
// edit or a long line's decoding) UTF-16.
QByteArray MixedFile() {
  QString text;
  for (int i = 0; i < 3000; ++i) text += (i % 3 ? QStringLiteral("ascii line %1\n") : QStringLiteral("第%1行\n")).arg(i);
  text += QString(3 * TextStore::kChunkBytes, QChar(u'长')) + u'\n';
  text += QStringLiteral("last");
  return Cp936Text(text);
}

QByteArray Written(const TextSnapshot& snapshot) {
  QByteArray out;
  snapshot.writeCp936([&](const char* data, qsizetype size) { out.append(data, size); });
  return out;
}

TEST(TextSnapshot, KeepsItsTextWhateverTheStoreDoesAfterwards) {
  const QByteArray file = MixedFile();
  const qsizetype longLine = 3000;
  struct Case {
    const char* name;
    std::function<void(TextStore&)> change;
    bool changesText = true;
  } cases[] = {
      {"typing into ASCII in place", [](TextStore& s) { s.insert(TextCursor{1, 2}, QStringLiteral("x"), TextStore::Merge::Typing); }},
      {"typing into bytes not decoded", [](TextStore& s) { s.insert(TextCursor{0, 1}, QStringLiteral("中")); }},
      {"removing across chunks", [](TextStore& s) { s.remove(TextCursor{5, 0}, TextCursor{2500, 3}); }},
      {"a long line decoded for a view", [=](TextStore& s) { s.keepDecoded(longLine); }, false},
      {"edited after its decoding", [=](TextStore& s) {
         s.keepDecoded(longLine);
         s.insert(TextCursor{longLine, 7}, QStringLiteral("x"));
       }},
      {"undone and redone", [](TextStore& s) {
         s.insert(TextCursor{1, 0}, QStringLiteral("y"));
         s.undo();
         s.redo();
       }},
      {"replaced entirely", [](TextStore& s) { s.setText(QStringLiteral("other")); }},
      {"appended to", [](TextStore& s) { s.appendLine(QStringLiteral("more")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextStore store = TextStore::fromCp936(file);
    const QString before = store.text();
    const TextSnapshot snapshot = store.snapshot();
    const TextSnapshot copy = snapshot;
    c.change(store);
    EXPECT_EQ(store.text() != before, c.changesText);
    for (const TextSnapshot* s : {&snapshot, &copy}) {
      EXPECT_EQ(s->text(), before);
      EXPECT_EQ(s->lineCount(), before.count(u'\n') + 1);
      EXPECT_EQ(Written(*s), file);
    }
  }
}

TEST(TextSnapshot, ReadsLikeTheStoreItWasTakenOf) {
  const TextStore store = TextStore::fromCp936(MixedFile());
  const TextSnapshot snapshot = store.snapshot();
  ASSERT_EQ(snapshot.chunkCount(), store.chunkCount());
  for (qsizetype line : {qsizetype(0), qsizetype(1), qsizetype(1499), store.lineCount() - 2, store.lineCount() - 1}) {
    EXPECT_EQ(snapshot.line(line), store.line(line)) << line;
    EXPECT_EQ(snapshot.lineLength(line), store.lineLength(line)) << line;
    EXPECT_EQ(snapshot.chunkOf(line), store.chunkOf(line)) << line;
  }
  std::vector<qsizetype> fromStore, fromSnapshot;
  for (qsizetype k = 0; k < store.chunkCount(); ++k) {
    EXPECT_EQ(snapshot.chunkInfo(k).serial, store.chunkInfo(k).serial);
    EXPECT_EQ(snapshot.chunkInfo(k).firstLine, store.chunkInfo(k).firstLine);
    store.chunkLineSizes(k, fromStore);
    snapshot.chunkLineSizes(k, fromSnapshot);
    EXPECT_EQ(fromSnapshot, fromStore);
  }
  EXPECT_EQ(snapshot.text({1, 3}, {4, 2}), store.text({1, 3}, {4, 2}));
  EXPECT_EQ(TextSnapshot().text(), QString());
  EXPECT_EQ(TextSnapshot().lineCount(), 1);
  EXPECT_EQ(TextStore().snapshot().end(), (TextCursor{0, 0}));
}

#if KV_FAILING_ALLOC
// A snapshot outlives its store, and reports running out of memory as the store does.
TEST(TextSnapshot, RunningOutOfMemoryIsEOutOfMemory) {
  const TextSnapshot snapshot = TextStore::fromCp936(MixedFile()).snapshot();
  const qsizetype longLine = snapshot.lineCount() - 2;
  EXPECT_EQ(snapshot.lineLength(longLine), 3 * TextStore::kChunkBytes);
  kvtest::FailAllocationsAbove(1 << 16);
  EXPECT_THROW(snapshot.line(longLine), kv::EOutOfMemory);
  EXPECT_THROW(snapshot.writeCp936([](const char*, qsizetype) {}), kv::EOutOfMemory);
  kvtest::FailAllocationsAbove(0);
  EXPECT_EQ(Written(snapshot), MixedFile());
}
#endif

// What a save does on its worker while the window edits, decodes the long line it shows and
// takes more snapshots; and the view's reads of the store (lines, and the line sizes of its row
// index) on two threads at once.
TEST(TextSnapshot, IsReadOnOtherThreadsWhileTheStoreIsEdited) {
  const QByteArray file = MixedFile();
  TextStore store = TextStore::fromCp936(file);
  const qsizetype longLine = store.lineCount() - 2;
  {
    const TextSnapshot snapshot = store.snapshot();
    QByteArray saved;
    std::thread save([&] { saved = Written(snapshot); });
    for (int i = 0; i < 200; ++i) {
      store.insert(TextCursor{qsizetype(i * 7 % 2900), 1}, i % 2 ? QStringLiteral("a") : QStringLiteral("字"));
      if (i == 50) store.keepDecoded(longLine);
      if (i % 40 == 0) {
        EXPECT_GT(store.snapshot().lineCount(), 0);
      }
    }
    save.join();
    EXPECT_EQ(saved, file);
  }
  std::atomic<bool> stop{false};
  qsizetype seen = 0;
  std::thread view([&] {
    std::vector<qsizetype> sizes;
    do {
      for (qsizetype k = 0; k < store.chunkCount(); ++k) store.chunkLineSizes(k, sizes);
      ++seen;
    } while (!stop);
  });
  const QString longText = store.line(longLine);
  const QString first = store.line(0);
  for (int round = 0; round < 20; ++round) {
    EXPECT_EQ(store.line(longLine), longText);
    EXPECT_EQ(store.lineLength(longLine), longText.size());
    EXPECT_EQ(store.line(0), first);
  }
  stop = true;
  view.join();
  EXPECT_GT(seen, 0);
}

}  // namespace
