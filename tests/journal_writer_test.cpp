// The journal writer under the load a window gives it: appends while the journal is rewritten
// (rewrites asked for faster than they run) or while a large change is written in the
// background, closed and adopted again. Every record appended is in the journal in order,
// whatever rewrite or background write was going on.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <future>
#include <thread>

#include "core/journal/JournalReader.h"
#include "core/text/TextStore.h"
#include "platform/JournalWriter.h"

namespace {

using namespace kv::journal;

QString Replay(const QByteArray& bytes) {
  const JournalRead read = ReadJournal(bytes);
  EXPECT_EQ(read.status, JournalRead::Status::Ok);
  EXPECT_EQ(read.droppedBytes, 0);
  kv::TextStore store = kv::TextStore::fromText(read.state.snapshot);
  EXPECT_TRUE(ReplayEdits(store, read.state.edits));
  return store.text();
}

QByteArray Contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(JournalWriter, KeepsEveryRecordThroughRewritesClosesAndAdoptions) {
  QTemporaryDir dir;
  QStringList failures;
  const QString path = dir.filePath("w.kvj");
  QString expected;
  {
    kv::JournalWriter writer([&](const QString& what) { failures << what; });
    JournalState start;
    kv::JournalWriter::Id id = writer.create(path, EncodeJournal(start));
    ASSERT_GE(id, 0);
    // A rewrite as the text at the moment it is asked for, as a window's snapshot is.
    auto snapshot = [&expected] {
      JournalState state;
      state.snapshot = expected;
      return [state](qint64) { return EncodeJournal(state); };
    };
    for (int i = 0; i < 3000; ++i) {
      // Each line typed, then all but its first letter taken back: the log grows, the text less.
      const QString line = QStringLiteral("第%1行\n").arg(i);
      const qint64 at = i;
      writer.append(id, EditRecord({{at, 0}, {at, 0}, line}));
      writer.append(id, EditRecord({{at, 1}, {at, line.size() - 1}, QString()}));
      expected = expected.left(i * 2) + line.left(1) + '\n';
      if (i % 50 == 0) writer.compact(id, snapshot());
      if (i % 50 == 1) writer.compact(id, snapshot());  // asked for again before the first has run
      if (i == 2000) {  // closed and taken up again, as a reopened window is
        const qint64 end = writer.size(id);
        writer.close(id, false);
        id = writer.adopt(path, end);
      }
    }
  }
  EXPECT_TRUE(failures.isEmpty()) << failures.join(' ').toStdString();
  EXPECT_EQ(Replay(Contents(path)), expected);
  EXPECT_FALSE(QFile::exists(path + ".new"));
}

// A change written in the background holds back what is appended after it and the close; a
// compaction asked for meanwhile is left (its state would hold the change twice); a journal
// removed meanwhile stops the writing; each writing reports its end.
TEST(JournalWriter, AppendsWaitBehindABackgroundWrite) {
  QTemporaryDir dir;
  for (const bool remove : {false, true}) {
    const QString path = dir.filePath(remove ? "removed.kvj" : "kept.kvj");
    bool tookAfterRemoval = true;
    std::atomic<int> dones{0};
    {
      kv::JournalWriter writer([](const QString&) {});
      const kv::JournalWriter::Id id = writer.create(path, EncodeJournal({}));
      writer.append(id, EditRecord({{0, 0}, {0, 0}, QStringLiteral("一")}));
      std::promise<void> go;
      std::shared_future<void> started = go.get_future().share();
      std::promise<void> release;
      std::shared_future<void> released = release.get_future().share();
      writer.appendInBackground(
          id,
          [&, released](const kv::JournalWriter::Put& put) {
            go.set_value();
            released.wait();
            put(MarkRecord(RecordType::UnitBegin));
            for (int i = 0; i < 100; ++i) put(EditRecord({{0, 1 + i}, {0, 1 + i}, QStringLiteral("二")}));
            tookAfterRemoval = put(MarkRecord(RecordType::Commit));
          },
          [&] { ++dones; });
      started.wait();
      EXPECT_TRUE(writer.writingInBackground(id));
      writer.append(id, EditRecord({{0, 101}, {0, 101}, QStringLiteral("三")}));
      writer.compact(id, [](qint64) {
        JournalState state;
        state.snapshot = QStringLiteral("wrong");
        return EncodeJournal(state);
      });
      writer.close(id, remove);
      release.set_value();
      while (dones == 0) std::this_thread::yield();
      writer.appendInBackground(
          id, [](const kv::JournalWriter::Put&) {}, [&] { ++dones; });  // closed: only done
      EXPECT_EQ(dones, 2);
    }  // the writer's workers end
    if (remove) {
      EXPECT_FALSE(tookAfterRemoval);
      EXPECT_FALSE(QFile::exists(path));
      continue;
    }
    EXPECT_EQ(Replay(Contents(path)), QStringLiteral("一") + QString(100, u'二') + QStringLiteral("三"));
  }
}

// Keys typed on where the last edit ended grow one record until a flush begins or a rewrite is
// asked for; whatever came between, the journal replays to every key.
TEST(JournalWriter, TypingGrowsOneRecordUntilAFlushBegins) {
  QTemporaryDir dir;
  const QString path = dir.filePath("typed.kvj");
  QString expected = QStringLiteral("起");
  qint64 burstBytes = 0;
  {
    kv::JournalWriter writer([](const QString&) {});
    JournalState start;
    const kv::JournalWriter::Id id = writer.create(path, EncodeJournal(start));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));  // the new file flushed
    writer.append(id, EditRecord({{0, 0}, {0, 0}, expected}));
    const qint64 before = writer.size(id);
    for (int i = 0; i < 100; ++i) {
      const QString key = QString(QChar(u'a' + i % 26));
      writer.appendTyped(id, key);
      expected += key;
    }
    burstBytes = writer.size(id) - before;
    auto type = [&](int keys) {
      for (int i = 0; i < keys; ++i) {
        writer.appendTyped(id, QStringLiteral("键"));
        expected += QStringLiteral("键");
      }
    };
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a flush
    type(10);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    type(5);
    // Rewritten as the log's own state, as a window on a file is: its last edit stays last.
    writer.compact(id, [path](qint64 mark) { return CompactedJournal(Contents(path).left(mark)); });
    type(5);
    const qint64 uncompacted = writer.size(id);
    for (int waited = 0; writer.size(id) >= uncompacted; ++waited) {
      ASSERT_LT(waited, 1000) << "the journal was never rewritten";
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    type(3);
    writer.append(id, EditRecord({{0, expected.size()}, {0, expected.size()}, QStringLiteral("\n")}));
    expected += '\n';
    type(10);
  }
  // The burst fits one page: at most two records of it.
  EXPECT_LT(burstBytes, 100 * 2 + 2 * kFrameSize);
  EXPECT_EQ(Replay(Contents(path)), expected);
}

}  // namespace
