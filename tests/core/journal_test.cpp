// The journal's records and reader: a journal read back replays to the text it recorded; a cut
// at any byte gives the state of the whole records before it; a torn, foreign or senseless
// record is told apart; a journal rewritten as its state replays to the same text.
#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <vector>

#include "core/journal/JournalReader.h"
#include "core/journal/JournalRecord.h"
#include "core/journal/JournalTextLength.h"
#include "core/text/TextStore.h"

namespace {

using kv::TextCursor;
using kv::TextStore;
using namespace kv::journal;

// A journal written record by record beside the store it records, and the text after each.
struct Recording {
  QByteArray bytes = Magic();
  std::vector<qsizetype> ends;  // where each record ends
  std::vector<QString> texts;   // the text once that record is in (for text records)
  TextStore store;

  void add(const QByteArray& record) {
    bytes += record;
    ends.push_back(bytes.size());
    texts.push_back(store.text());
  }
  void edit(TextCursor from, TextCursor to, const QString& text) {
    const kv::TextEdit done = store.replace(from, to, text);
    add(EditRecord({{from.line, from.column}, {to.line, to.column}, store.text(done.from, done.newEnd)}));
    typedTo = done.newEnd;
  }
  // Typing on where the last edit ended.
  void type(const QString& text) {
    typedTo = store.replace(typedTo, typedTo, text).newEnd;
    add(TextRecord(RecordType::Typed, text));
  }
  TextCursor typedTo;
};

// A session of a window: a snapshot, random edits (some typed on as text alone), deletions and
// record output across lines, and the window's caption, file name and modified flag on the way.
Recording Session(quint32 seed, int edits) {
  QRandomGenerator random(seed);
  Recording r;
  r.store.setText(QStringLiteral("第一行\n第二行 two\n"));
  r.add(SnapshotRecord(r.store.text()));
  r.add(TextRecord(RecordType::Caption, QStringLiteral("记录文件")));
  const QString pieces[] = {QStringLiteral("x"), QStringLiteral("动能 = 1.5 J\n"), QStringLiteral("\n"),
                            QStringLiteral("\U0001F600"), QString(QChar(0xD800)), QStringLiteral("a\nb\nc")};
  for (int i = 0; i < edits; ++i) {
    const qsizetype length = r.store.length();
    const qsizetype a = random.bounded(int(length + 1));
    const qsizetype b = std::min(length, a + random.bounded(4));
    r.edit(r.store.cursorAt(a), r.store.cursorAt(random.bounded(3) == 0 ? b : a), pieces[random.bounded(6)]);
    if (random.bounded(2) == 0) r.type(pieces[random.bounded(6)]);
    if (i == edits / 2) {
      r.add(TextRecord(RecordType::FileName, QStringLiteral("/tmp/结果.txt")));
      r.add(FlagRecord(RecordType::Modified, true));
    }
  }
  return r;
}

QString Replayed(const JournalState& state) {
  TextStore store = TextStore::fromText(state.snapshot);
  EXPECT_TRUE(ReplayEdits(store, state.edits));
  return store.text();
}

// The standard CRC-32 (its check value), however the bytes are split and wherever they start.
TEST(Journal, TheCheckIsCrc32WhereverTheBytesStartAndEnd) {
  const QByteArray check("123456789");
  EXPECT_EQ(Crc32(check.constData(), check.size()), 0xCBF43926u);
  QByteArray bytes;
  for (int i = 0; i < 100; ++i) bytes += char(i * 37 + 11);
  for (qsizetype from = 0; from < 9; ++from) {
    const QByteArray part = bytes.mid(from);
    const quint32 whole = Crc32(part.constData(), part.size());
    for (qsizetype split = 0; split <= part.size(); split += 7)
      EXPECT_EQ(Crc32(part.constData() + split, part.size() - split, Crc32(part.constData(), split)), whole)
          << from << '/' << split;
  }
}

TEST(Journal, ReadsBackWhatItRecorded) {
  for (quint32 seed : {1u, 2u, 3u}) {
    const Recording r = Session(seed, 300);
    const JournalRead read = ReadJournal(r.bytes);
    ASSERT_EQ(read.status, JournalRead::Status::Ok) << seed;
    EXPECT_EQ(read.wholeBytes, r.bytes.size());
    EXPECT_EQ(read.droppedBytes, 0);
    EXPECT_EQ(Replayed(read.state), r.store.text()) << seed;
    // Its length is known without the text.
    EXPECT_EQ(RestoredTextLength(read.state), std::optional<qint64>(r.store.length())) << seed;
    EXPECT_EQ(read.state.caption, QStringLiteral("记录文件"));
    EXPECT_EQ(read.state.fileName, QStringLiteral("/tmp/结果.txt"));
    EXPECT_TRUE(read.state.modified);
    EXPECT_FALSE(read.state.closed);

    // Rewritten as its state alone, it is the same window.
    const JournalRead again = ReadJournal(EncodeJournal(read.state));
    ASSERT_EQ(again.status, JournalRead::Status::Ok);
    EXPECT_EQ(Replayed(again.state), r.store.text());
    EXPECT_EQ(again.state.fileName, read.state.fileName);
    EXPECT_EQ(again.state.caption, read.state.caption);
    EXPECT_EQ(again.state.modified, read.state.modified);
  }
}

// Whatever a crash or power cut leaves, the journal reads as its whole records.
TEST(Journal, ACutAtAnyByteGivesTheWholeRecordsBeforeIt) {
  const Recording r = Session(7, 40);
  size_t whole = 0;
  for (qsizetype cut = 0; cut <= r.bytes.size(); ++cut) {
    while (whole < r.ends.size() && r.ends[whole] <= cut) ++whole;
    const JournalRead read = ReadJournal(r.bytes.left(cut));
    if (cut < kMagicSize) {
      EXPECT_EQ(read.status, JournalRead::Status::Foreign) << cut;
    } else if (whole == 0) {
      EXPECT_EQ(read.status, JournalRead::Status::Corrupt) << cut;  // no base yet: no window
    } else {
      ASSERT_EQ(read.status, JournalRead::Status::Ok) << cut;
      EXPECT_EQ(read.wholeBytes, r.ends[whole - 1]) << cut;
      EXPECT_EQ(read.droppedBytes, cut - r.ends[whole - 1]) << cut;
      EXPECT_FALSE(read.damaged) << cut;
      EXPECT_EQ(Replayed(read.state), r.texts[whole - 1]) << cut;
    }
  }
}

TEST(Journal, TellsTornForeignAndSenselessRecordsApart) {
  const Recording r = Session(11, 10);
  const qsizetype third = r.ends[2];
  struct Case {
    const char* name;
    QByteArray bytes;
    JournalRead::Status status;
    qsizetype wholeBytes;
    bool damaged = false;  // damage in the middle, not a torn end
  };
  QByteArray flipped = r.bytes;
  flipped[third + 7] = char(flipped[third + 7] ^ 0x10);  // inside the fourth record: its CRC fails
  QByteArray foreign = r.bytes;
  foreign[3] = 'X';
  QByteArray hugeLength = r.bytes.left(third) + QByteArray("\xff\xff\xff\x7f", 4) + r.bytes.mid(third + 4);
  QByteArray unknown = r.bytes.left(third) + FlagRecord(RecordType(42), true);
  QByteArray badFlag = r.bytes.left(third) + TextRecord(RecordType::Modified, QStringLiteral("yes"));
  QByteArray oddText = r.bytes.left(third) + FlagRecord(RecordType::Caption, true);  // one byte of UTF-16
  const Edit backwards{{3, 0}, {1, 0}, QString()};
  QByteArray reversed = r.bytes.left(third) + EditRecord(backwards);
  QByteArray noBase = Magic() + TextRecord(RecordType::Caption, QStringLiteral("记录文件")) + EditRecord({});
  QByteArray typedOnNothing = Magic() + SnapshotRecord(QStringLiteral("x")) + TextRecord(RecordType::Typed, "y");
  const Case cases[] = {
      {"a flipped byte ends the journal, as damage", flipped, JournalRead::Status::Ok, third, true},
      {"an impossible length ends it too", hugeLength, JournalRead::Status::Ok, third, true},
      {"a record cut off is a torn end", r.bytes.left(r.ends[3] - 3), JournalRead::Status::Ok, r.ends[2]},
      {"zeros after the last record are a torn end", r.bytes.left(r.ends[2]) + QByteArray(4096, '\0'),
       JournalRead::Status::Ok, third},
      {"another program's file", foreign, JournalRead::Status::Foreign, 0},
      {"an empty file", QByteArray(), JournalRead::Status::Foreign, 0},
      {"a whole record of an unknown type", unknown, JournalRead::Status::Corrupt, third},
      {"a flag that is no flag", badFlag, JournalRead::Status::Corrupt, third},
      {"half a character", oddText, JournalRead::Status::Corrupt, third},
      {"an edit that ends before it starts", reversed, JournalRead::Status::Corrupt, third},
      {"edits without a base", noBase, JournalRead::Status::Corrupt, 0},
      {"typing on without an edit before it", typedOnNothing, JournalRead::Status::Corrupt, 0},
  };
  for (const Case& c : cases) {
    const JournalRead read = ReadJournal(c.bytes);
    EXPECT_EQ(read.status, c.status) << c.name;
    if (c.status == JournalRead::Status::Ok) {
      EXPECT_EQ(read.wholeBytes, c.wholeBytes) << c.name;
      EXPECT_EQ(read.damaged, c.damaged) << c.name;
      EXPECT_EQ(Replayed(read.state), r.texts[2]) << c.name;
    }
  }
}

TEST(Journal, AFileBaseTakesOnlyItsOwnDigestAndDropsEarlierEdits) {
  FileIdentity file{QStringLiteral("/home/u/大文件.txt"), 1 << 30, 1700000000123456789, {}};
  FileIdentity other = file;
  other.mtimeNs += 1;
  other.digest = QByteArray(32, 'o');
  FileIdentity proven = file;
  proven.digest = QByteArray(32, 'd');
  const QByteArray bytes = Magic() + SnapshotRecord(QStringLiteral("old")) + EditRecord({{0, 3}, {0, 3}, "!"}) +
                           FileRecord(file) + EditRecord({{0, 0}, {0, 0}, "new "}) +
                           FileRecord(other, RecordType::Digest) + FileRecord(proven, RecordType::Digest);
  const JournalRead read = ReadJournal(bytes);
  ASSERT_EQ(read.status, JournalRead::Status::Ok);
  EXPECT_EQ(read.state.base, JournalState::Base::File);
  EXPECT_EQ(read.state.file, proven);
  ASSERT_EQ(read.state.edits.size(), 1u);
  EXPECT_EQ(read.state.edits[0].text, QStringLiteral("new "));
  EXPECT_EQ(ReadJournal(EncodeJournal(read.state)).state.file, proven);
}

// The copy of a file base counts for that file alone and goes with the base; the file as the
// window knows it outlives bases. Both survive a rewrite as the state alone.
TEST(Journal, ACopyOfTheFileBaseCountsForItsOwnBaseAndTheKnownFileStays) {
  const FileIdentity file{QStringLiteral("/home/u/a.txt"), 12, 1700000000000000001, {}};
  FileIdentity copy = file;
  copy.digest = QByteArray(32, 'c');
  FileIdentity otherCopy = copy;
  otherCopy.size = 13;
  const KnownFile known{QStringLiteral("/home/u/a.txt"), 2049, 123456, 12, 1700000000000000001, 1700000000000000002, 2049, 2, QByteArray("digest")};
  const QByteArray base = Magic() + KnownFileRecord(known) + FileRecord(file) +
                          FileRecord(otherCopy, RecordType::BaseCopy) + FileRecord(copy, RecordType::BaseCopy) +
                          EditRecord({{0, 0}, {0, 0}, "x"});
  const JournalRead read = ReadJournal(base);
  ASSERT_EQ(read.status, JournalRead::Status::Ok);
  EXPECT_EQ(read.state.baseCopy, copy);
  EXPECT_EQ(read.state.known, known);
  const JournalRead again = ReadJournal(EncodeJournal(read.state));
  EXPECT_EQ(again.state.baseCopy, copy);
  EXPECT_EQ(again.state.known, known);
  EXPECT_EQ(again.state.edits, read.state.edits);

  const JournalRead saved = ReadJournal(base + FileRecord(otherCopy));
  EXPECT_EQ(saved.state.baseCopy.size, -1);
  EXPECT_EQ(saved.state.known, known);
  const JournalRead replaced = ReadJournal(base + SnapshotRecord(QStringLiteral("new")));
  EXPECT_EQ(replaced.state.baseCopy.size, -1);
}

// A text longer than a record holds goes into several records that replay to the same text.
TEST(Journal, ALongTextIsSplitIntoRecordsThatReplayToIt) {
  const QString texts[] = {QStringLiteral("abcdefghij"), QStringLiteral("ab\ncd\n\nefghijk\n"),
                           QStringLiteral("\n\n\n\n\n\n\n"), QStringLiteral("行一\n\U0001F600\U0001F600尾")};
  for (const QString& text : texts) {
    for (const qsizetype maxUnits : {1, 2, 3, 5}) {
      const JournalRead snapshot = ReadJournal(Magic() + SnapshotRecords(text, maxUnits));
      ASSERT_EQ(snapshot.status, JournalRead::Status::Ok);
      EXPECT_EQ(Replayed(snapshot.state), text) << maxUnits;

      // In place of "23" of "1\n23\n4".
      JournalState state;
      state.snapshot = QStringLiteral("1\n23\n4");
      const QByteArray edits = EditRecords({{1, 0}, {1, 2}, text}, maxUnits);
      const JournalRead edited = ReadJournal(EncodeJournal(state) + edits);
      ASSERT_EQ(edited.status, JournalRead::Status::Ok);
      EXPECT_EQ(Replayed(edited.state), QStringLiteral("1\n") + text + QStringLiteral("\n4")) << maxUnits;

      // Cut anywhere, the pieces are one change: all of it or none, never a torn one.
      for (qsizetype cut = 0; cut < edits.size(); ++cut) {
        const JournalRead torn = ReadJournal(EncodeJournal(state) + edits.left(cut));
        ASSERT_EQ(torn.status, JournalRead::Status::Ok) << cut;
        EXPECT_EQ(Replayed(torn.state), state.snapshot) << maxUnits << " cut at " << cut;
        EXPECT_FALSE(torn.damaged) << cut;
      }
    }
  }
  // A snapshot in pieces cut short is no base at all.
  const QByteArray pieces = SnapshotRecords(QStringLiteral("abcdef"), 2);
  EXPECT_EQ(ReadJournal(Magic() + pieces.left(pieces.size() - 1)).status, JournalRead::Status::Corrupt);
  // A commit outside a unit is another program's; a unit begun inside another abandons that one.
  const QByteArray begin = MarkRecord(RecordType::UnitBegin);
  const QByteArray commit = MarkRecord(RecordType::Commit);
  const QByteArray base = Magic() + SnapshotRecord(QStringLiteral("x"));
  const QByteArray edit = EditRecord({{0, 1}, {0, 1}, "y"});
  EXPECT_EQ(ReadJournal(base + commit).status, JournalRead::Status::Corrupt);
  const JournalRead abandoned = ReadJournal(base + begin + edit + begin + edit + edit + commit);
  ASSERT_EQ(abandoned.status, JournalRead::Status::Ok);
  EXPECT_EQ(Replayed(abandoned.state), QStringLiteral("xyy"));
  EXPECT_EQ(abandoned.droppedBytes, 0);
}

TEST(Journal, AnEditOutsideTheTextIsRefused) {
  const Edit cases[] = {
      {{5, 0}, {5, 0}, "x"},  // no such line
      {{0, 4}, {0, 4}, "x"},  // beyond the line's end
      {{0, 0}, {1, 9}, ""},   // removes beyond the text
  };
  for (const Edit& edit : cases) {
    TextStore store = TextStore::fromText(QStringLiteral("abc\nd"));
    EXPECT_FALSE(ReplayEdits(store, {edit})) << edit.from.line << ':' << edit.from.column;
    JournalState state;
    state.snapshot = QStringLiteral("abc\nd");
    state.edits = {edit};
    EXPECT_EQ(RestoredTextLength(state), std::nullopt) << edit.from.line << ':' << edit.from.column;
  }
  TextStore store = TextStore::fromText(QStringLiteral("abc\nd"));
  EXPECT_TRUE(ReplayEdits(store, {{{0, 3}, {1, 1}, "!"}}));
  EXPECT_EQ(store.text(), QStringLiteral("abc!"));
}

}  // namespace
