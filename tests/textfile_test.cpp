#include <gtest/gtest.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/xattr.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/FakeUi.h"
#include "core/Errors.h"
#include "core/ByteEscape.h"
#include "core/Cp936.h"
#include "core/MemoryBudget.h"
#include "core/text/TextCapacity.h"
#include "core/text/TextStore.h"
#include "platform/TextFile.h"
#include "platform/TextFileReader.h"
#include "forms/SaveText.h"
#include "support/Child.h"
#include "support/Files.h"
#include "support/Save.h"

using kvtest::BecomeUser;
using kvtest::InChild;
using kvtest::ReadBytes;
using kvtest::WriteBytes;

namespace {

using kv::DecodeCp936;
using kv::EncodeCp936;

QByteArray Bytes(const char* data, qsizetype size) { return QByteArray(data, size); }
#define B(literal) Bytes(literal, sizeof(literal) - 1)

QString Hex(const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex(' ')); }
QString Units(const QString& text) {
  QStringList units;
  for (QChar c : text) units << QString::number(c.unicode(), 16);
  return units.join(' ');
}

bool RunningAsRoot() { return ::geteuid() == 0; }

mode_t ModeOf(const QString& path) {
  struct stat status {};
  EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
  return status.st_mode & 07777;
}

// The message of the error of type E that fn raises; a failure when it raises none.
template <class E, class Fn>
QString ErrorOf(Fn&& fn) {
  try {
    fn();
  } catch (const E& error) {
    return error.message();
  }
  ADD_FAILURE() << "no error raised";
  return {};
}

// What saving text to path reports: "saved" or the error.
QByteArray SaveReport(const QString& path, const QString& text) {
  try {
    kvtest::SaveText(path, text);
    return "saved";
  } catch (const kv::Exception& error) {
    return error.message().toUtf8();
  }
}

constexpr uid_t kUser = 65534;   // the user who saves
constexpr uid_t kOther = 4321;   // another user

struct stat StatusOf(const QString& path) {
  struct stat status {};
  ::lstat(QFile::encodeName(path).constData(), &status);
  return status;
}

// ---------------------------------------------------------------------------------------------
// Conversions

struct RoundTrip {
  const char* name;
  QByteArray bytes;
  QString text;
};

// Each file decodes to the text and the text encodes back to the same bytes.
TEST(Cp936Conversion, RoundTripsByteForByte) {
  const RoundTrip cases[] = {
      {"empty", B(""), QString()},
      {"one line, no final break", B("abc"), u"abc"_qs},
      {"final break kept", B("abc\r\n"), u"abc\n"_qs},
      {"empty lines", B("\r\n\r\na\r\n\r\n"), u"\n\na\n\n"_qs},
      {"Chinese", B("\xC4\xE3\xBA\xC3\r\n\xD6\xD0\xCE\xC4 x=1"), u"你好\n中文 x=1"_qs},
      {"symbols", B("\xA1\xA4\xA1\xE6\xA6\xD1\xA6\xC1\xA6\xB8\xA3\xA8\xA3\xA9\xA3\xBA\xA3\xA1\xA1\xBE\xA1\xBF"),
       u"·℃ραΩ（）：！【】"_qs},
      {"euro 0x80", B("\x80" "5"), u"€5"_qs},
      {"0xFF", B("a\xFF" "b"), u"a\uF8F5b"_qs},
      {"user-defined areas", B("\xAA\xA1\xAF\xFE\xF8\xA1\xFE\xFE\xA1\x40\xA7\xA0"),
       u"\uE000\uE233\uE234\uE4C5\uE4C6\uE765"_qs},
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.name);
    qsizetype substitutions = -1;
    const QString text = DecodeCp936(c.bytes, &substitutions);
    EXPECT_EQ(Units(text), Units(c.text));
    EXPECT_EQ(substitutions, 0);
    qsizetype unencodable = -1;
    EXPECT_EQ(Hex(EncodeCp936(c.text, &unencodable)), Hex(c.bytes));
    EXPECT_EQ(unencodable, 0);
    EXPECT_TRUE(kv::CanEncodeCp936(c.text));
  }
}

struct Decoding {
  const char* name;
  QByteArray bytes;
  QString text;
  qsizetype substitutions;  // bytes held as escapes
  QByteArray written;  // what saving the text writes
};

// NUL is a character and a byte that does not decode is held as its escape: everything read
// goes back as it was, only the line breaks written as CR LF.
TEST(Cp936Conversion, DecodesLineBreaksNulAndBadBytes) {
  const auto esc = [](uchar byte) { return QString(QChar(kv::ByteEscape(byte))); };
  const QChar nul(u'\0');
  const Decoding cases[] = {
      {"lone CR", B("a\rb\r"), u"a\nb\n"_qs, 0, B("a\r\nb\r\n")},
      {"lone LF", B("a\nb\n"), u"a\nb\n"_qs, 0, B("a\r\nb\r\n")},
      {"mixed", B("1\r\n2\r3\n4\r\r\n5\n\r6"), u"1\n2\n3\n4\n\n5\n\n6"_qs, 0,
       B("1\r\n2\r\n3\r\n4\r\n\r\n5\r\n\r\n6")},
      {"NUL in the middle", B("ab\r\ncd\0ef\r\ngh"), u"ab\ncd"_qs + nul + u"ef\ngh"_qs, 0, B("ab\r\ncd\0ef\r\ngh")},
      {"NULs only", QByteArray(40, '\0'), QString(40, nul), 0, QByteArray(40, '\0')},
      {"NUL splits CR LF", B("ab\r\0\n"), u"ab\n"_qs + nul + u"\n"_qs, 0, B("ab\r\n\0\r\n")},
      {"illegal pair 81 20", B("\x81 a"), esc(0x81) + u" a"_qs, 1, B("\x81 a")},
      {"illegal pair keeps the CR LF", B("\x81\r\nx"), esc(0x81) + u"\nx"_qs, 1, B("\x81\r\nx")},
      {"lone FE", B("a\xFE"), u"a"_qs + esc(0xFE), 1, B("a\xFE")},
      {"truncated lead byte at the end", B("\xC4\xE3\xB0"), u"你"_qs + esc(0xB0), 1, B("\xC4\xE3\xB0")},
      {"lead byte before NUL", B("a\x81\0b"), u"a"_qs + esc(0x81) + nul + u"b"_qs, 1, B("a\x81\0b")},
      {"several bad bytes", B("\x81 \x82\r\xB0"), esc(0x81) + u" "_qs + esc(0x82) + u"\n"_qs + esc(0xB0), 3,
       B("\x81 \x82\r\n\xB0")},
  };
  for (const Decoding& c : cases) {
    SCOPED_TRACE(c.name);
    qsizetype escaped = -1;
    const QString text = DecodeCp936(c.bytes, &escaped);
    EXPECT_EQ(Units(text), Units(c.text));
    EXPECT_EQ(escaped, c.substitutions);
    qsizetype unencodable = -1;
    EXPECT_EQ(Hex(EncodeCp936(text, &unencodable)), Hex(c.written));
    EXPECT_EQ(unencodable, 0);
    EXPECT_TRUE(kv::CanEncodeCp936(text));
  }
}

TEST(Cp936Conversion, UnencodableCharactersBecomeQuestionMarks) {
  const struct {
    const char* name;
    QString text;
    QByteArray bytes;
    qsizetype unencodable;
  } cases[] = {
      {"emoji (surrogate pair) is one character", u"a😀b"_qs, B("a?b"), 1},
      {"yen sign", u"¥1\n¥2"_qs, B("?1\r\n?2"), 2},
      {"lone high surrogate inside", u"a"_qs + QChar(0xD800) + u"b"_qs, B("a?b"), 1},
      {"lone high surrogate at the end", u"a"_qs + QChar(0xD83D), B("a?"), 1},
      {"lone low surrogate that is no escape", QString(QChar(0xDD00)) + u"中"_qs, B("?\xD6\xD0"), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qsizetype unencodable = -1;
    EXPECT_EQ(Hex(EncodeCp936(c.text, &unencodable)), Hex(c.bytes));
    EXPECT_EQ(unencodable, c.unencodable);
    EXPECT_FALSE(kv::CanEncodeCp936(c.text));
  }
}

// Texts longer than one conversion chunk: line breaks, surrogate pairs and double-byte
// characters that fall on chunk boundaries must come out as if converted in one piece.
TEST(Cp936Conversion, LargeTextsConvertAcrossChunkBoundaries) {
  QString text;
  QByteArray bytes;
  for (int i = 0; text.size() < 300000; ++i) {
    const int kind = i % 4;
    if (kind == 0) {
      text += u"中"_qs;
      bytes += B("\xD6\xD0");
    } else if (kind == 1) {
      text += u'\n';
      bytes += B("\r\n");
    } else if (kind == 2) {
      text += QString::number(i % 10);
      bytes += QByteArray::number(i % 10);
    } else if (i % 7 == 3) {
      text += u"😀"_qs;
      bytes += '?';
    }
  }
  const qsizetype emoji = text.count(u"😀"_qs);
  qsizetype unencodable = -1;
  EXPECT_TRUE(EncodeCp936(text, &unencodable) == bytes);
  EXPECT_EQ(unencodable, emoji);
  EXPECT_FALSE(kv::CanEncodeCp936(text));

  // Unencodable characters only at the far end are still found.
  QString clean = text;
  clean.remove(u"😀"_qs);
  EXPECT_TRUE(kv::CanEncodeCp936(clean));
  EXPECT_FALSE(kv::CanEncodeCp936(clean + u"¥"_qs));

  const QByteArray cleanBytes = EncodeCp936(clean);
  qsizetype substitutions = -1;
  EXPECT_TRUE(DecodeCp936(cleanBytes, &substitutions) == clean);
  EXPECT_EQ(substitutions, 0);
}

// ---------------------------------------------------------------------------------------------
// Files

// A whole file as the record window reads it: on the reader's worker, into a text store.
QString ReadText(const QString& path) {
  kv::TextFileReader reader(path);
  QEventLoop loop;
  QObject::connect(&reader, &kv::TextFileReader::finished, &loop, &QEventLoop::quit);
  reader.start();
  loop.exec();
  if (const std::exception_ptr error = reader.error()) std::rethrow_exception(error);
  kv::TextStore store;
  store.takeFrom(reader.builder());
  return store.text();
}

class TextFileTest : public ::testing::Test {
 protected:
  QString path(const QString& name) const { return dir_.filePath(name); }
  QStringList entries() const {
    return QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  }
  QTemporaryDir dir_;
};

TEST_F(TextFileTest, ReadsWholeFileWithEveryKindOfLineBreak) {
  const QString file = path(u"记录.txt"_qs);
  WriteBytes(file, B("\xC4\xE3\xBA\xC3\r\nF=ma\rE=mc\x80\n\r\n"));
  EXPECT_EQ(ReadText(file), u"你好\nF=ma\nE=mc€\n\n"_qs);
}

TEST_F(TextFileTest, ReadFailuresAreOpenErrors) {
  const QString missing = path("missing.txt");
  EXPECT_EQ(ErrorOf<kv::EFOpenError>([&] { ReadText(missing); }), "Cannot open file " + missing);

  const QString folder = path("folder.txt");
  ASSERT_TRUE(QDir().mkdir(folder));
  EXPECT_EQ(ErrorOf<kv::EFOpenError>([&] { ReadText(folder); }), "Cannot open file " + folder);

  const QString inFile = path("plain") + "/child.txt";
  WriteBytes(path("plain"), "x");
  EXPECT_EQ(ErrorOf<kv::EFOpenError>([&] { ReadText(inFile); }), "Cannot open file " + inFile);
}

TEST_F(TextFileTest, UnreadableFileIsAnOpenError) {
  if (RunningAsRoot()) GTEST_SKIP() << "permission bits do not stop root from reading";
  const QString file = path("secret.txt");
  WriteBytes(file, "x");
  ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0200), 0);
  EXPECT_EQ(ErrorOf<kv::EFOpenError>([&] { ReadText(file); }), "Cannot open file " + file);
}

TEST_F(TextFileTest, FileLargerThanTheProcessCanHoldIsRefused) {
  // Sparse: no data blocks are written.
  const QString file = path("huge.txt");
  WriteBytes(file, "x");
  ASSERT_EQ(::truncate(QFile::encodeName(file).constData(), kv::AllocatableBytes()), 0);
  EXPECT_EQ(ErrorOf<kv::EMemoCapacity>([&] { ReadText(file); }), "Text exceeds memo capacity");
}

// Under an address-space limit the same file gets the same answer in every process: refused at
// once when its lines would not fit beside its bytes (they are guessed from its start), read
// whole otherwise, with room left for saving it and going on.
TEST_F(TextFileTest, TheSameFileUnderTheSameLimitGetsTheSameAnswer) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve their shadow memory without regard to address-space limits";
#endif
  constexpr qint64 kMiB = qint64(1) << 20;
  // 4 Mi short lines: their starts cost twice what their bytes do.
  const QString file = path("lines.txt");
  WriteBytes(file, QByteArray("7\n").repeated(4 << 20));
  const struct {
    qint64 room;  // beyond what the process maps, as it counts it
    const char* answer;
  } cases[] = {
      {90 * kMiB, "refused"},  // room for the bytes and the margins, not for the lines
      {150 * kMiB, "read"},
  };
  for (const auto& c : cases) {
    for (int start = 0; start < 3; ++start) {
      const QByteArray answer = InChild([&]() -> QByteArray {
        kv::ShareOneHeapUnderAddressLimit();
        // The limit is set far off first, to learn what is mapped as the limit counts it.
        const rlim_t far = rlim_t(1) << 46;
        struct rlimit limit {far, far};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) return "setrlimit failed";
        limit.rlim_cur = limit.rlim_max = rlim_t(qint64(far) - kv::MeasureMemoryRoom().addressSpace + c.room);
        if (::setrlimit(RLIMIT_AS, &limit) != 0) return "setrlimit failed";
        try {
          if (ReadText(file).size() != 4 * 2 * kMiB) return "read wrongly";
        } catch (const kv::EMemoCapacity&) {
          return "refused";
        } catch (const std::exception& e) {
          return e.what();
        }
        return kv::CanAllocate(kv::kSaveBytes) ? "read" : "read without room to save";
      });
      EXPECT_EQ(answer, c.answer) << "room " << c.room / kMiB << " MiB, start " << start;
    }
  }
}

TEST_F(TextFileTest, WritesExactBytesAndReadsThemBack) {
  const QString file = path("new.txt");
  const QString text = u"半径 r=2\n面积 S=12.566€\n\n"_qs;
  const mode_t oldMask = ::umask(022);
  kvtest::SaveText(file, text);
  ::umask(oldMask);
  EXPECT_EQ(Hex(ReadBytes(file)), Hex(B("\xB0\xEB\xBE\xB6 r=2\r\n\xC3\xE6\xBB\xFD S=12.566\x80\r\n\r\n")));
  EXPECT_EQ(ModeOf(file), mode_t(0644));
  EXPECT_EQ(ReadText(file), text);
  EXPECT_EQ(entries(), QStringList{"new.txt"});

  kvtest::SaveText(file, QString());
  EXPECT_EQ(QFileInfo(file).size(), 0);
}

TEST_F(TextFileTest, ReplacesAndKeepsPermissionBits) {
  for (const mode_t mode : {mode_t(0640), mode_t(0604), mode_t(0755)}) {
    SCOPED_TRACE(mode);
    const QString file = path("kept.txt");
    WriteBytes(file, QByteArray(5000, 'o'));
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), mode), 0);
    kvtest::SaveText(file, "new\n");
    EXPECT_EQ(ReadBytes(file), "new\r\n");
    EXPECT_EQ(ModeOf(file), mode);
    EXPECT_EQ(entries(), QStringList{"kept.txt"});
  }
}

TEST_F(TextFileTest, WritesThroughSymbolicLink) {
  const QString target = path("target.txt");
  const QString link = path("link.txt");
  WriteBytes(target, "old");
  ASSERT_TRUE(QFile::link(target, link));
  kvtest::SaveText(link, "a\nb");
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_EQ(ReadBytes(target), "a\r\nb");
}

// A save killed part-way, as by a crash or a power cut, leaves the old file and no other: the
// new content is in an unnamed file until complete. Where the file system has no unnamed files
// the temporary file has a name, locked while it is written; the next save in that folder
// removes the names nobody holds the lock of, and only those.
TEST_F(TextFileTest, ASaveKilledPartWayLeavesNothingBehind) {
  for (const bool unnamed : {true, false}) {
    for (const bool existing : {true, false}) {
      SCOPED_TRACE(std::string(unnamed ? "unnamed" : "named") + (existing ? ", replacing" : ", new file"));
      const QString file = path("killed.txt");
      QFile::remove(file);
      if (existing) WriteBytes(file, "old\r\n");
      kv::TextFileWriteHooks hooks;
      hooks.withoutUnnamedFiles = !unnamed;
      int ready[2];
      ASSERT_EQ(::pipe(ready), 0);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        hooks.partWritten = [&] {
          [[maybe_unused]] const ssize_t written = ::write(ready[1], "w", 1);
          for (;;) ::pause();
        };
        kv::SetTextFileWriteHooks(&hooks);
        kvtest::SaveText(file, QString(100000, u'n'));
        ::_exit(0);
      }
      ::close(ready[1]);
      char got = 0;
      const ssize_t n = ::read(ready[0], &got, 1);
      ::close(ready[0]);
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
      ASSERT_EQ(n, 1) << "the child never reached the middle of the write";

      EXPECT_EQ(ReadBytes(file), existing ? QByteArray("old\r\n") : QByteArray("<missing>"));
      const QStringList expected = existing ? QStringList{"killed.txt"} : QStringList{};
      if (unnamed) {
        EXPECT_EQ(entries(), expected);
        continue;
      }
      ASSERT_EQ(entries().size(), expected.size() + 1);
      EXPECT_TRUE(entries().front().startsWith(".killed.txt.") && entries().front().endsWith(".kvsave"))
          << entries().front().toStdString();
      // A temporary file whose writer still holds its lock stays, as do the user's own files
      // that merely look like temporary names: only a name this program made (its random part
      // checked) and nobody holds is removed.
      const QString leftover = entries().front();
      const QString foreign = ".other.txt.12345.tmp";
      const QStringList lookalikes = {".report.2024061530.kvsave", ".notes.txt.abcdefghij.kvsave"};
      WriteBytes(path(foreign), "someone else's");
      for (const QString& name : lookalikes) WriteBytes(path(name), "the user's own");
      const auto sorted = [](QStringList names) {
        names.sort();
        return names;
      };
      QStringList kept = expected;
      kept << foreign << "another.txt" << lookalikes;
      kv::SetTextFileWriteHooks(&hooks);
      const int held = ::open(QFile::encodeName(path(leftover)).constData(), O_RDONLY | O_CLOEXEC);
      ASSERT_EQ(::flock(held, LOCK_EX), 0);
      kvtest::SaveText(path("another.txt"), "new\n");
      EXPECT_EQ(sorted(entries()), sorted(kept + QStringList{leftover}));
      ::close(held);
      kvtest::SaveText(path("another.txt"), "new\n");
      EXPECT_EQ(sorted(entries()), sorted(kept));
      kv::SetTextFileWriteHooks(nullptr);
      EXPECT_EQ(ReadBytes(file), existing ? QByteArray("old\r\n") : QByteArray("<missing>"));
      QFile::remove(path(foreign));
      QFile::remove(path("another.txt"));
      for (const QString& name : lookalikes) QFile::remove(path(name));
    }
  }
}

// Replacing by a rename carries over the owner, mode and extended attributes, ACLs among them.
TEST_F(TextFileTest, ReplacingKeepsOwnerModeAndExtendedAttributes) {
  if (!RunningAsRoot()) GTEST_SKIP() << "giving a file another owner needs root";
  const QString file = path("attributes.txt");
  const QByteArray name = QFile::encodeName(file);
  WriteBytes(file, "old");
  ASSERT_EQ(::chown(name.constData(), kOther, kOther), 0);
  ASSERT_EQ(::chmod(name.constData(), 0640), 0);
  const bool userAttributes = ::setxattr(name.constData(), "user.kelvora", "tag", 3, 0) == 0;
  // version 2; user::rw-, user:kUser:r--, group::r--, mask::r--, other::---
  const quint32 acl[] = {2, 0x00060001, 0xFFFFFFFF, 0x00040002, kUser, 0x00040004, 0xFFFFFFFF,
                         0x00040010, 0xFFFFFFFF, 0x00000020, 0xFFFFFFFF};
  const QByteArray aclBytes(reinterpret_cast<const char*>(acl), sizeof acl);
  const bool acls = ::setxattr(name.constData(), "system.posix_acl_access", aclBytes.constData(), aclBytes.size(), 0) == 0;
  if (!userAttributes && !acls) GTEST_SKIP() << "the file system keeps no extended attributes";
  const ino_t before = StatusOf(file).st_ino;

  kvtest::SaveText(file, "new");
  const struct stat after = StatusOf(file);
  EXPECT_EQ(ReadBytes(file), "new");
  EXPECT_NE(after.st_ino, before) << "not replaced";
  EXPECT_EQ(after.st_uid, kOther);
  EXPECT_EQ(after.st_gid, kOther);
  EXPECT_EQ(after.st_mode & 07777, mode_t(0640));
  char value[256];
  if (userAttributes) {
    const ssize_t size = ::getxattr(name.constData(), "user.kelvora", value, sizeof value);
    EXPECT_EQ(QByteArray(value, std::max<ssize_t>(size, 0)), "tag");
  }
  if (acls) {
    const ssize_t size = ::getxattr(name.constData(), "system.posix_acl_access", value, sizeof value);
    EXPECT_EQ(Hex(QByteArray(value, std::max<ssize_t>(size, 0))), Hex(aclBytes));
  }
  EXPECT_EQ(entries(), QStringList{"attributes.txt"});
}

// A replacement has exactly the old file's extended attributes: not the ACL that the folder's
// default ACL gives every new file there, which the old file never had.
TEST_F(TextFileTest, AReplacementGetsNoAttributeTheOldFileLacked) {
  const QString file = path("acl/plain.txt");
  ASSERT_TRUE(QDir().mkpath(path("acl")));
  WriteBytes(file, "old");
  ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
  // version 2; user::rw-, user:kUser:rw-, group::r--, mask::rw-, other::r--
  const quint32 acl[] = {2, 0x00060001, 0xFFFFFFFF, 0x00060002, kUser, 0x00040004, 0xFFFFFFFF,
                         0x00060010, 0xFFFFFFFF, 0x00040020, 0xFFFFFFFF};
  if (::setxattr(QFile::encodeName(path("acl")).constData(), "system.posix_acl_default", acl, sizeof acl, 0) != 0)
    GTEST_SKIP() << "the file system keeps no ACLs";
  const ino_t before = StatusOf(file).st_ino;
  kvtest::SaveText(file, "new");
  EXPECT_NE(StatusOf(file).st_ino, before) << "not replaced";
  EXPECT_EQ(ReadBytes(file), "new");
  EXPECT_EQ(ModeOf(file), mode_t(0644));
  EXPECT_LT(::getxattr(QFile::encodeName(file).constData(), "system.posix_acl_access", nullptr, 0), 0);
  EXPECT_EQ(errno, ENODATA);
}

// Each save looks at a bounded part of a folder of many look-alike names, going on where the
// last one stopped: a leftover of a killed save goes after a few saves, wherever it lies.
TEST_F(TextFileTest, TheLeftoverSweepGoesOnWhereItStopped) {
  const QString folder = path("crowded");
  ASSERT_TRUE(QDir().mkpath(folder));
  for (int i = 0; i < 10000; ++i) WriteBytes(folder + QString("/.f%1.txt.abcde%2.kvsave").arg(i).arg(i % 100000, 5, 10, QChar('0')), "");
  kv::TextFileWriteHooks hooks;
  hooks.withoutUnnamedFiles = true;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    hooks.partWritten = [] { ::_exit(0); };  // killed part-way: the lock goes, the name stays
    kv::SetTextFileWriteHooks(&hooks);
    kvtest::SaveText(folder + "/killed.txt", QString(1000, u'n'));
    ::_exit(1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const auto leftovers = [&] {
    return QDir(folder).entryList(QStringList{".killed.txt.*.kvsave"}, QDir::Files | QDir::Hidden).size();
  };
  ASSERT_EQ(leftovers(), 1);
  int saves = 0;
  kv::SetTextFileWriteHooks(&hooks);
  while (leftovers() > 0 && saves < 8) {
    kvtest::SaveText(folder + "/other.txt", "x");
    ++saves;
  }
  kv::SetTextFileWriteHooks(nullptr);
  EXPECT_EQ(leftovers(), 0) << "still there after " << saves << " saves";
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 10001);
}

// Files the user may write but that a rename cannot replace with all they are: saved in place,
// the same file afterwards. A user's save runs in a child as kUser.
TEST_F(TextFileTest, FilesARenameWouldChangeAreWrittenInPlace) {
  if (!RunningAsRoot()) GTEST_SKIP() << "files of other users need root to make";
  ASSERT_EQ(::chmod(QFile::encodeName(dir_.path()).constData(), 0755), 0);
  auto make = [&](const QString& folder, mode_t folderMode, const QString& name, uid_t owner) {
    QDir().mkpath(path(folder));
    ::chmod(QFile::encodeName(path(folder)).constData(), folderMode);
    const QString file = path(folder + "/" + name);
    WriteBytes(file, "old contents\r\n");
    ::chmod(QFile::encodeName(file).constData(), 0666);
    ::chown(QFile::encodeName(file).constData(), owner, owner);
    return file;
  };
  const struct {
    const char* name;
    QString file;
    QString otherName;  // another link to the same file, or empty
  } cases[] = {
      {"a folder the user cannot write", make("locked", 0755, "a.txt", 0), {}},
      {"another user's file in a sticky shared folder", make("shared", 01777, "b.txt", 0), {}},
      {"another user's file in a folder the user can write", make("open", 0777, "c.txt", kOther), {}},
      {"a file with two links", make("linked", 0777, "d.txt", kUser), path("linked/second.txt")},
  };
  ASSERT_EQ(::link(QFile::encodeName(cases[3].file).constData(), QFile::encodeName(cases[3].otherName).constData()), 0);
  // The backup of a rewrite in a folder the user cannot write goes to the user's own folder.
  const QByteArray state = QFile::encodeName(path("state"));
  ASSERT_EQ(::mkdir(state.constData(), 0700), 0);
  ASSERT_EQ(::chown(state.constData(), kUser, kUser), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const struct stat before = StatusOf(c.file);
    const QByteArray report = InChild([&] {
      if (!BecomeUser(kUser) || ::setenv("XDG_STATE_HOME", state.constData(), 1) != 0)
        return QByteArray("cannot become the user");
      return SaveReport(c.file, u"新\n"_qs);
    });
    EXPECT_EQ(report, "saved");
    const struct stat after = StatusOf(c.file);
    EXPECT_EQ(ReadBytes(c.file), "\xD0\xC2\r\n");
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    if (!c.otherName.isEmpty()) {
      EXPECT_EQ(ReadBytes(c.otherName), "\xD0\xC2\r\n");
    }
    EXPECT_TRUE(QDir(path("state/kelvora/backups")).isEmpty()) << "a backup was left";
    EXPECT_EQ(QDir(QFileInfo(c.file).path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(),
              c.otherName.isEmpty() ? 1 : 2);
  }
}

// A link that leads to no file is replaced by the file, never followed to create its target; in a
// sticky world-writable folder only the user's own links (or the folder owner's) are followed,
// never one another user planted there.
TEST_F(TextFileTest, SymbolicLinksAreFollowedAsOpeningWouldFollowThem) {
  const QString dangling = path("dangling.txt");
  ASSERT_TRUE(QFile::link("made.txt", dangling));
  kvtest::SaveText(dangling, "made");
  EXPECT_FALSE(QFileInfo(dangling).isSymLink());
  EXPECT_EQ(ReadBytes(dangling), "made");
  EXPECT_FALSE(QFileInfo::exists(path("made.txt")));

  if (!RunningAsRoot()) GTEST_SKIP() << "links of other users need root to make";
  ASSERT_EQ(::chmod(QFile::encodeName(dir_.path()).constData(), 0755), 0);
  QDir().mkpath(path("home"));
  QDir().mkpath(path("shared"));
  ::chown(QFile::encodeName(path("home")).constData(), kUser, kUser);
  ::chmod(QFile::encodeName(path("shared")).constData(), 01777);
  const QString victim = path("home/mine.txt");
  WriteBytes(victim, "mine");
  ::chown(QFile::encodeName(victim).constData(), kUser, kUser);
  const struct {
    const char* name;
    uid_t linkOwner;
    QByteArray report;
    QByteArray victimAfter;
  } cases[] = {
      {"planted by another user", kOther, "Cannot create file " + QFile::encodeName(path("shared/planted.txt")), "mine"},
      {"the user's own", kUser, "saved", "ours"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString link = path("shared/planted.txt");
    QFile::remove(link);
    ASSERT_TRUE(QFile::link(victim, link));
    ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), c.linkOwner, c.linkOwner), 0);
    const QByteArray report = InChild([&] {
      if (!BecomeUser(kUser))
        return QByteArray("cannot become the user");
      return SaveReport(link, "ours");
    });
    EXPECT_EQ(report, c.report);
    EXPECT_EQ(ReadBytes(victim), c.victimAfter);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
  }
}

TEST_F(TextFileTest, CannotCreateIsACreateError) {
  WriteBytes(path("plain"), "x");
  ASSERT_TRUE(QDir().mkdir(path("folder.txt")));
  const QString cases[] = {
      path("missing") + "/a.txt",       // folder does not exist
      path("plain") + "/a.txt",         // the "folder" is a file
      path("folder.txt"),               // the path is a folder
      "/proc/kelvora-textfile-test.txt",  // a folder that refuses new files, even to root
  };
  for (const QString& target : cases) {
    SCOPED_TRACE(target.toStdString());
    EXPECT_EQ(ErrorOf<kv::EFCreateError>([&] { kvtest::SaveText(target, "x"); }),
              "Cannot create file " + target);
  }
  EXPECT_EQ(QFileInfo(path("plain")).size(), 1);
  EXPECT_TRUE(QFileInfo(path("folder.txt")).isDir());
}

TEST_F(TextFileTest, ReadOnlyFolderAndFileAreCreateErrors) {
  if (RunningAsRoot()) GTEST_SKIP() << "permission bits do not stop root from writing";
  const QString file = path("readonly.txt");
  WriteBytes(file, "old");
  ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0444), 0);
  EXPECT_EQ(ErrorOf<kv::EFCreateError>([&] { kvtest::SaveText(file, "new"); }), "Cannot create file " + file);
  EXPECT_EQ(ReadBytes(file), "old");

  const QString folder = path("locked");
  ASSERT_TRUE(QDir().mkdir(folder));
  ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
  const QString inFolder = folder + "/a.txt";
  EXPECT_EQ(ErrorOf<kv::EFCreateError>([&] { kvtest::SaveText(inFolder, "x"); }),
            "Cannot create file " + inFolder);
  ::chmod(QFile::encodeName(folder).constData(), 0755);
}

// A write that fails part-way (here a file-size limit; disk full takes the same path) reports
// a write error, leaves the old file as it was and leaves no temporary file behind.
TEST_F(TextFileTest, WriteFailingPartWayKeepsTheOldFile) {
  const QString file = path("limited.txt");
  const QByteArray old = B("old content\r\n\xD6\xD0\r\n");
  WriteBytes(file, old);
  ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0640), 0);
  const QString text(100000, u'x');

  const QByteArray report = InChild([&] {
    const rlimit limit{4096, 4096};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return QByteArray("setrlimit failed");
    try {
      kvtest::SaveText(file, text);
    } catch (const kv::EWriteError& error) {
      return "EWriteError: " + error.message().toUtf8();
    } catch (const std::exception& error) {
      return QByteArray("other error: ") + error.what();
    }
    return QByteArray("no error");
  });

  EXPECT_EQ(report, "EWriteError: Stream write error");
  EXPECT_EQ(Hex(ReadBytes(file)), Hex(old));
  EXPECT_EQ(ModeOf(file), mode_t(0640));
  EXPECT_EQ(entries(), QStringList{"limited.txt"});
}

// ---------------------------------------------------------------------------------------------
// Saving text the code page cannot hold

TEST_F(TextFileTest, EncodableTextSavesWithoutAsking) {
  kvtest::FakeUi ui;
  const QString file = path("plain.txt");
  EXPECT_TRUE(kv::SaveTextFile(nullptr, file, u"中文\n"_qs));
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(ReadBytes(file), B("\xD6\xD0\xCE\xC4\r\n"));
}

// Text that would not read back as it is asks first: characters the code page cannot hold. The
// text is checked while the new file is written (or, for a rewrite in place, before); each No
// leaves the file as it was and nothing beside it. A NUL reads back as it is: no question.
TEST_F(TextFileTest, SavingTextThatWouldNotReadBackAsksFirst) {
  const QChar nul(u'\0');
  const struct {
    const char* name;
    QString text;
    QStringList phrases;  // one for each question, in order
    QByteArray written;   // after Yes to all
  } cases[] = {
      {"unencodable", u"价格¥5\n"_qs, {u"“?”"_qs}, B("\xBC\xDB\xB8\xF1?5\r\n")},
      {"NUL", u"ab"_qs + nul + u"中"_qs, {}, B("ab\0\xD6\xD0")},
      {"unencodable and NUL", u"¥"_qs + nul, {u"“?”"_qs}, B("?\0")},
  };
  const struct {
    const char* name;
    bool unnamed;
    bool linked;  // rewritten in place
  } layouts[] = {{"replaced", true, false}, {"replaced through a temporary name", false, false}, {"in place", true, true}};
  const QString file = path("asked.txt");
  for (const auto& layout : layouts) {
    kv::TextFileWriteHooks hooks;
    hooks.withoutUnnamedFiles = !layout.unnamed;
    kv::SetTextFileWriteHooks(&hooks);
    QFile::remove(path("second.txt"));
    WriteBytes(file, "old");
    if (layout.linked) {
      ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(path("second.txt")).constData()), 0);
    }
    const QStringList expectedEntries = layout.linked ? QStringList{"asked.txt", "second.txt"} : QStringList{"asked.txt"};
    for (const auto& c : cases) {
      // No at each question in turn, then Yes to all.
      for (int declined = 0; declined <= c.phrases.size(); ++declined) {
        SCOPED_TRACE(std::string(layout.name) + ", " + c.name + ", No at question " + std::to_string(declined));
        WriteBytes(file, "old");
        kvtest::FakeUi ui;
        for (int i = 0; i < declined; ++i) ui.answers.push_back(kv::MsgResult::Yes);
        ui.defaultAnswer = kv::MsgResult::No;
        if (declined == c.phrases.size()) ui.defaultAnswer = kv::MsgResult::Yes;
        const bool saved = kv::SaveTextFile(nullptr, file, c.text);
        ASSERT_EQ(ui.boxes.size(), size_t(std::min<qsizetype>(declined + 1, c.phrases.size())));
        for (size_t i = 0; i < ui.boxes.size(); ++i) {
          const kvtest::Shown& box = ui.boxes[i];
          EXPECT_EQ(box.caption, u"系统提示"_qs);
          EXPECT_EQ(box.icon, kv::MsgIcon::Warning);
          EXPECT_EQ(box.buttons, kv::MsgButtons::YesNo);
          EXPECT_TRUE(box.text.contains(c.phrases[i]) && box.text.endsWith(u"是否仍然保存？"_qs))
              << box.text.toStdString();
        }
        EXPECT_EQ(saved, declined == c.phrases.size());
        EXPECT_EQ(Hex(ReadBytes(file)), Hex(saved ? c.written : QByteArray("old")));
        EXPECT_EQ(entries(), expectedEntries);
      }
    }
    kv::SetTextFileWriteHooks(nullptr);
  }
}

// Bytes read that do not decode go back as they were, without a question, whether their lines
// are still the file's bytes or were edited; a character the user added that the code page
// lacks still asks.
TEST_F(TextFileTest, BadBytesFromAFileSaveAsTheyWereAndOnlyTypedCharactersAsk) {
  const QString file = path("bad.txt");
  const QByteArray bytes = B("ok\x81 \r\n\xFE\xD6\xD0\r\nend\xB0");
  WriteBytes(file, bytes);
  kv::TextStore store = kv::TextStore::fromCp936(ReadBytes(file));
  {
    kvtest::FakeUi ui;
    EXPECT_TRUE(kv::SaveTextFile(nullptr, file, store.snapshot()));
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(Hex(ReadBytes(file)), Hex(bytes));
  }
  store.insert(store.end(), u"¥"_qs);
  store.insert(kv::TextCursor{0, 2}, u"中"_qs);
  kvtest::FakeUi ui;
  ui.answers = {kv::MsgResult::No, kv::MsgResult::Yes};
  EXPECT_FALSE(kv::SaveTextFile(nullptr, file, store.snapshot()));
  EXPECT_EQ(Hex(ReadBytes(file)), Hex(bytes));
  EXPECT_TRUE(kv::SaveTextFile(nullptr, file, store.snapshot()));
  ASSERT_EQ(ui.boxes.size(), 2u);
  EXPECT_TRUE(ui.boxes[1].text.startsWith(u"文本中有些字符不能按GBK"_qs));
  EXPECT_EQ(Hex(ReadBytes(file)), Hex(B("ok\xD6\xD0\x81 \r\n\xFE\xD6\xD0\r\nend\xB0?")));
}

}  // namespace
