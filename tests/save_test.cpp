// Saving that never leaves a file half old, half new: saves killed at random moments, full
// disks, names changed between a check and its use, leftovers of killed saves, and in the
// record window the question before overwriting another program's changes and the offer of a
// killed rewrite's backup.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProgressDialog>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <optional>
#include <utility>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <dirent.h>
#include <iostream>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/Cp936.h"
#include "core/Errors.h"
#include "core/text/TextStore.h"
#include "forms/SaveText.h"
#include "platform/FileIdentity.h"
#include "platform/FileName.h"
#include "platform/Memo.h"
#include "platform/RewriteBackup.h"
#include "platform/TextFile.h"
#include "support/AppFixture.h"
#include "support/Child.h"
#include "support/Files.h"
#include "support/Save.h"

using kvtest::BecomeUser;
using kvtest::InChild;
using kvtest::ReadBytes;
using kvtest::WriteBytes;

namespace {

constexpr uid_t kUser = 65534;  // the user who saves, where the test runs as root
constexpr uid_t kOther = 4321;  // another user

bool RunningAsRoot() { return ::geteuid() == 0; }
QByteArray Name(const QString& path) { return QFile::encodeName(path); }

// Lines of one letter, so that any mix of two texts shows.
QByteArray Lines(char letter, qsizetype bytes) {
  QByteArray line(62, letter);
  line += "\r\n";
  QByteArray all;
  all.reserve(bytes + line.size());
  while (all.size() < bytes) all += line;
  return all;
}

// What saving reports: "saved" or the error's message.
QByteArray SaveReport(const QString& path, const QByteArray& bytes) {
  try {
    kvtest::SaveBytes(path, bytes);
    return "saved";
  } catch (const kv::Exception& error) {
    return error.message().toUtf8();
  }
}

// The rounds of each kill test; KV_SAVE_KILLS asks for more (a long run: 200 or more).
int KillRounds() {
  const int asked = qEnvironmentVariableIntValue("KV_SAVE_KILLS");
  return asked > 0 ? asked : 25;
}

// Saves bytes to file in a child that stops at the moment given ("part written" in the middle
// of the first write, or a call's name of TextFileWriteHooks::atCall) and is killed there.
// False when the save never got there.
bool KillSaveAt(const QString& file, const QByteArray& bytes, const char* moment) {
  int ready[2];
  if (::pipe(ready) != 0) return false;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ready[0]);
    const auto stop = [&] {
      [[maybe_unused]] const ssize_t written = ::write(ready[1], "w", 1);
      for (;;) ::pause();
    };
    kv::TextFileWriteHooks hooks;
    if (std::strcmp(moment, "part written") == 0) hooks.partWritten = stop;
    hooks.atCall = [&](const char* call) {
      if (std::strcmp(call, moment) == 0) stop();
      return 0;
    };
    kv::SetTextFileWriteHooks(&hooks);
    SaveReport(file, bytes);
    ::_exit(0);
  }
  ::close(ready[1]);
  char got = 0;
  const bool reached = ::read(ready[0], &got, 1) == 1;
  ::close(ready[0]);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  return reached;
}

class SaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::chmod(Name(dir_.path()).constData(), 0755), 0);
    ASSERT_EQ(::mkdir(Name(path("state")).constData(), 0700), 0);
    if (RunningAsRoot()) {
      ASSERT_EQ(::chown(Name(path("state")).constData(), kUser, kUser), 0);
    }
  }
  QString path(const QString& name) const { return dir_.filePath(name); }
  QStringList entries(const QString& folder) const {
    return QDir(path(folder)).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  }
  // The saver's first steps in a child: the user where one is given, the backups' folder.
  bool becomeSaver(uid_t user) const {
    return (user == ::geteuid() || BecomeUser(user)) && ::setenv("XDG_STATE_HOME", Name(path("state")).constData(), 1) == 0;
  }
  // The backup the saver would be offered for file: its bytes, or "<none>".
  QByteArray backupOf(const QString& file, uid_t user) const {
    return InChild([&] {
      if (!becomeSaver(user)) return QByteArray("cannot become the saver");
      const std::optional<QString> backup = kv::FindRewriteBackup(file);
      return backup ? ReadBytes(*backup) : QByteArray("<none>");
    });
  }
  QTemporaryDir dir_;
};

// ---------------------------------------------------------------------------------------------
// Saves killed at random moments

enum class Layout { HardLink, LockedFolder, Rename, RenameNamed };

struct KillCase {
  const char* name;
  Layout layout;
  qsizetype newBytes;
};

// Each round kills a save at a random moment of its run. Afterwards the file is wholly old or
// wholly new, or (only while a rewrite in place was under way) its backup holds the old
// content; a backup, where there is one, always holds the whole old content, and is offered only
// while the file is mixed. Saves by rename leave nothing once the next save in the folder has run.
TEST_F(SaveTest, SavesKilledAtRandomMomentsNeverLeaveAMixedFile) {
  const QByteArray old = Lines('o', 1 << 20);
  const KillCase cases[] = {
      {"hard link, shorter text", Layout::HardLink, 1 << 19},
      {"hard link, longer text", Layout::HardLink, 3 << 19},
      {"folder the user cannot write, shorter text", Layout::LockedFolder, 1 << 19},
      {"folder the user cannot write, longer text", Layout::LockedFolder, 3 << 19},
      {"rename", Layout::Rename, 3 << 19},
      {"rename, temporary name", Layout::RenameNamed, 3 << 19},
  };
  for (const KillCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.layout == Layout::LockedFolder && !RunningAsRoot()) {
      std::cout << "[ SKIPPED  ] " << c.name << ": a folder the user cannot write needs root to make\n";
      continue;
    }
    const QString folder = QString("kill%1").arg(int(&c - cases));
    ASSERT_TRUE(QDir().mkpath(path(folder)));
    const QString file = path(folder + "/file.txt");
    WriteBytes(file, old);
    const uid_t saver = c.layout == Layout::LockedFolder ? kUser : ::geteuid();
    if (c.layout == Layout::LockedFolder) {
      ASSERT_EQ(::chmod(Name(file).constData(), 0666), 0);
    } else {
      ASSERT_EQ(::chmod(Name(path(folder)).constData(), 0777), 0);
    }
    if (c.layout == Layout::HardLink) {
      ASSERT_EQ(::link(Name(file).constData(), Name(path(folder + "/second.txt")).constData()), 0);
    }
    const QByteArray fresh = Lines('n', c.newBytes);
    kv::TextFileWriteHooks hooks;
    hooks.withoutUnnamedFiles = c.layout == Layout::RenameNamed;

    const auto startSave = [&] {
      const pid_t child = ::fork();
      if (child == 0) {
        if (!becomeSaver(saver)) ::_exit(3);
        kv::SetTextFileWriteHooks(&hooks);
        ::_exit(SaveReport(file, fresh) == "saved" ? 0 : 2);
      }
      return child;
    };
    // The length of a whole save, to kill within it.
    QElapsedTimer clock;
    clock.start();
    int status = 0;
    ::waitpid(startSave(), &status, 0);
    qint64 saveUs = std::max<qint64>(clock.nsecsElapsed() / 1000, 1000);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a whole save failed";

    int landed = 0, mixed = 0, unrecoverable = 0, badBackups = 0, needlessOffers = 0;
    for (int round = 0; round < KillRounds(); ++round) {
      WriteBytes(file, old);  // in place: the links stay
      if (backupOf(file, saver) != "<none>") {
        InChild([&] {
          if (becomeSaver(saver)) QFile::remove(*kv::FindRewriteBackup(file));
          return QByteArray();
        });
      }
      const pid_t child = startSave();
      ::usleep(useconds_t(QRandomGenerator::global()->bounded(saveUs * 12 / 10)));
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      if (WIFSIGNALED(status))
        ++landed;
      else  // the save had ended: a busier moment than the one measured; aim the next kill sooner
        saveUs = std::max<qint64>(saveUs * 3 / 4, 1);
      const QByteArray now = ReadBytes(file);
      const QByteArray backup = backupOf(file, saver);
      const bool isMixed = now != old && now != fresh;
      mixed += isMixed;
      unrecoverable += isMixed && backup != old;
      badBackups += backup != "<none>" && backup != old;
      needlessOffers += backup != "<none>" && !isMixed;
      if (c.layout == Layout::HardLink) {
        EXPECT_EQ(ReadBytes(path(folder + "/second.txt")), now);
      }
    }
    std::cout << "[   INFO   ] " << c.name << ": " << landed << " kills landed, " << mixed
              << " left the file mixed with its backup holding the old content\n";
    EXPECT_EQ(unrecoverable, 0) << mixed << " mixed of " << landed << " kills that landed";
    EXPECT_EQ(badBackups, 0);
    EXPECT_EQ(needlessOffers, 0) << "a backup offered for a file wholly old or wholly new";
    if (c.layout == Layout::Rename || c.layout == Layout::RenameNamed) {
      EXPECT_EQ(mixed, 0);
      EXPECT_EQ(InChild([&] { return becomeSaver(saver) ? SaveReport(path(folder + "/other.txt"), "x") : "no"; }), "saved");
      EXPECT_EQ(entries(folder), (QStringList{"file.txt", "other.txt"}));
    }
    EXPECT_GT(landed, 0) << "no kill came before a save ended";
  }
}

// ---------------------------------------------------------------------------------------------
// Failures part-way

// A small file system of the given type where the test may make one (root; ext4, btrfs and xfs
// as an image on a loop device, where their mkfs is installed). Unmounted again at the end.
class SmallDisk {
 public:
  SmallDisk(const QString& where, const QByteArray& type, const QByteArray& options = {}) : where_(Name(where)) {
    ::mkdir(where_.constData(), 0755);
    if (!RunningAsRoot()) {
      reason_ = "mounting a file system needs root";
      return;
    }
    if (type == "tmpfs") {
      mounted_ = ::mount("kelvora-test", where_.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64m") == 0;
    } else {
      const QByteArray image = where_ + ".img";
      // Sparse, and large enough for every mkfs's minimum; the filler takes what is not needed.
      const QByteArray make = "truncate -s 320M '" + image + "' && mkfs." + type + " -q " +
                              (type == "ext4" ? "-F -m 0 " : "-f ") + options + " '" + image + "' >/dev/null 2>&1 && mount -o loop '" +
                              image + "' '" + where_ + "' 2>/dev/null";
      mounted_ = std::system(make.constData()) == 0;
      loop_ = true;
    }
    if (!mounted_) reason_ = "cannot make a small " + type.toStdString() + " here";
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(where_.constData(), MNT_DETACH);
    if (loop_) ::unlink((where_ + ".img").constData());
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }
  // Fills the disk so that about room bytes are left.
  bool leave(qint64 room) {
    const int filler = ::open((where_ + "/filler").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const qint64 fill = freeBytes() - room;
    const bool filled = filler >= 0 && fill > 0 && ::fallocate(filler, 0, 0, fill) == 0;
    if (filler >= 0) ::close(filler);
    return filled;
  }
  const std::string& reason() const { return reason_; }
  // After every pending change reached the disk (copy-on-write file systems free blocks late).
  qint64 freeBytes() const {
    const int fd = ::open(where_.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      ::syncfs(fd);
      ::close(fd);
    }
    struct statvfs status {};
    ::statvfs(where_.constData(), &status);
    return qint64(status.f_bavail) * qint64(status.f_frsize);
  }

 private:
  QByteArray where_;
  bool mounted_ = false;
  bool loop_ = false;
  std::string reason_;
};

// Running out of room before the backup is made, while the new content is written in place
// (on copy-on-write file systems too, where overwriting needs new blocks), or while it is
// written for a rename: "Stream write error", the old file as it was, no backup left, no room
// lost. Where the file system clones, the backup itself needs no room and the small save goes
// through.
TEST_F(SaveTest, RunningOutOfRoomKeepsOrPutsBackTheOldFile) {
  const struct {
    const char* name;
    qint64 room;  // left on the disk
    qsizetype oldBytes;
    qsizetype newBytes;
    bool linked;  // rewritten in place
    bool backupNeedsRoom;
  } scenarios[] = {
      {"no room for the backup", 3 << 20, 4 << 20, 1 << 20, true, true},
      {"full part-way in place", 6 << 20, 2 << 20, 12 << 20, true, false},
      {"full part-way for a rename", 6 << 20, 2 << 20, 12 << 20, false, false},
  };
  const struct {
    QByteArray type;
    bool clones;  // a backup is a reflink clone
  } disks[] = {{"tmpfs", false}, {"ext4", false}, {"btrfs", true}, {"xfs", true}};
  int index = 0;
  for (const auto& d : disks) {
    for (const auto& c : scenarios) {
      SCOPED_TRACE(d.type.toStdString() + ", " + c.name);
      const QString folder = path(QString("disk%1").arg(index++));
      SmallDisk disk(folder, d.type);
      if (!disk.mounted()) {
        std::cout << "[ SKIPPED  ] " << d.type.toStdString() << ", " << c.name << ": " << disk.reason() << "\n";
        continue;
      }
      const QString file = folder + "/file.txt";
      const QByteArray old = Lines('o', c.oldBytes);
      WriteBytes(file, old);
      if (c.linked) {
        ASSERT_EQ(::link(Name(file).constData(), Name(folder + "/second.txt").constData()), 0);
      }
      ASSERT_TRUE(disk.leave(c.room));
      const qint64 freeBefore = disk.freeBytes();
      const QByteArray fresh = Lines('n', c.newBytes);
      const QByteArray report = InChild([&] { return becomeSaver(::geteuid()) ? SaveReport(file, fresh) : "no"; });
      const bool saves = c.backupNeedsRoom && d.clones;
      EXPECT_EQ(report, saves ? "saved" : "Stream write error");
      EXPECT_TRUE(ReadBytes(file) == (saves ? fresh : old));
      EXPECT_EQ(backupOf(file, ::geteuid()), "<none>");
      QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
      left.removeAll(QStringLiteral("lost+found"));
      EXPECT_EQ(left.size(), c.linked ? 3 : 2);  // the filler, the file and its second link
      if (!saves) {
        EXPECT_EQ(disk.freeBytes(), freeBefore);
      }
    }
  }
  // A file-size limit part-way through a rewrite in place, on this disk.
  const QString file = path("limited.txt");
  const QByteArray old = Lines('o', 100 << 10);
  WriteBytes(file, old);
  ASSERT_EQ(::link(Name(file).constData(), Name(path("limited-second.txt")).constData()), 0);
  const QByteArray report = InChild([&] {
    const rlimit limit{300 << 10, 300 << 10};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return QByteArray("setrlimit failed");
    return becomeSaver(::geteuid()) ? SaveReport(file, Lines('n', 600 << 10)) : "no";
  });
  EXPECT_EQ(report, "Stream write error");
  EXPECT_TRUE(ReadBytes(file) == old);
  EXPECT_EQ(backupOf(file, ::geteuid()), "<none>");
}

// A quota hit while a file is rewritten in place, where the way back cannot clone or copy
// either (the quota refuses them too): the old content is put back by rewriting it from the
// backup, and the save reports "Stream write error". When even that fails, the error says the
// file is damaged and names the backup that holds its old text.
TEST_F(SaveTest, AQuotaHitDuringARewriteInPlacePutsTheOldFileBack) {
  const QByteArray old = Lines('o', 100000);
  const struct {
    const char* name;
    bool rewriteFails;
  } cases[] = {{"the way back rewrites", false}, {"the way back fails too", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString folder = path(QString("quota%1").arg(int(&c - cases)));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + "/file.txt";
    WriteBytes(file, old);
    ASSERT_EQ(::link(Name(file).constData(), Name(folder + "/second.txt").constData()), 0);
    const QByteArray report = InChild([&] {
      if (!becomeSaver(::geteuid())) return QByteArray("no");
      bool over = false;  // the quota is reached from the first write of the rewrite on
      kv::TextFileWriteHooks hooks;
      hooks.atCall = [&](const char* call) {
        const QByteArray name(call);
        if (name == "write") over = true;
        return over && (name != "rewrite" || c.rewriteFails) ? EDQUOT : 0;
      };
      kv::SetTextFileWriteHooks(&hooks);
      return SaveReport(file, Lines('n', 300000));
    });
    QStringList backups = QDir(folder).entryList(QStringList{"*.kvbackup"}, QDir::Files | QDir::Hidden);
    if (!c.rewriteFails) {
      EXPECT_EQ(report, "Stream write error");
      EXPECT_TRUE(ReadBytes(file) == old);
      EXPECT_TRUE(backups.isEmpty());
      continue;
    }
    ASSERT_EQ(backups.size(), 1);
    const QString backup = folder + '/' + backups[0];
    EXPECT_EQ(QString::fromUtf8(report), "保存文件" + file + "时写入失败，恢复原内容也失败了：此文件已损坏，保存前的内容留在" + backup);
    EXPECT_TRUE(ReadBytes(backup) == old);
    EXPECT_TRUE(backupOf(file, ::geteuid()) == old);
  }
}

// The same on a btrfs qgroup, where the machine allows one: the old file whole, or the save done.
TEST_F(SaveTest, ABtrfsQuotaHitDuringARewriteInPlaceKeepsTheOldFile) {
  const QString folder = path("qgroup");
  SmallDisk disk(folder, "btrfs");
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  const QByteArray limit = "btrfs quota enable '" + Name(folder) + "' && btrfs qgroup limit 24M '" + Name(folder) + "'";
  if (std::system(limit.constData()) != 0) GTEST_SKIP() << "no btrfs qgroups here";
  const QString file = folder + "/file.txt";
  const QByteArray old = Lines('o', 8 << 20);
  int damaged = 0, kept = 0, saved = 0;
  for (int round = 0; round < 10; ++round) {
    WriteBytes(file, old);
    QFile::remove(folder + "/second.txt");
    ASSERT_EQ(::link(Name(file).constData(), Name(folder + "/second.txt").constData()), 0);
    disk.freeBytes();  // commits, so that the quota sees what is freed
    // Whether the rewrite was under way when the quota was hit (past its first piece).
    const QByteArray report = InChild([&] {
      if (!becomeSaver(::geteuid())) return QByteArray("no");
      bool rewriting = false;
      kv::TextFileWriteHooks hooks;
      hooks.atCall = [&](const char* call) {
        rewriting = rewriting || std::strcmp(call, "write") == 0;
        return 0;
      };
      kv::SetTextFileWriteHooks(&hooks);
      const QByteArray saved = SaveReport(file, Lines('n', 20 << 20));
      return saved + (rewriting ? ", rewriting" : "");
    });
    const QByteArray now = ReadBytes(file);
    if (report == "saved, rewriting" && now == Lines('n', 20 << 20)) ++saved;
    else if (report == "Stream write error, rewriting" && now == old) ++kept;
    else {
      ++damaged;
      ADD_FAILURE() << report.toStdString();
    }
    for (const QString& name : QDir(folder).entryList(QStringList{"*.kvbackup"}, QDir::Files | QDir::Hidden))
      QFile::remove(folder + '/' + name);
  }
  std::cout << "[   INFO   ] btrfs qgroup: " << saved << " saved, " << kept << " kept the old file, " << damaged << " damaged\n";
}

// ---------------------------------------------------------------------------------------------
// A name changed between the check and its use

// Another user plants a link to a file of theirs at the name being saved, just after the save
// checked the name, or while the save asks a question about the text. The save never writes the
// other user's file, and the file it makes never takes that user's owner or mode.
TEST_F(SaveTest, ALinkPlantedAfterTheCheckIsNeverFollowed) {
  if (!RunningAsRoot()) GTEST_SKIP() << "another user's link needs root to make";
  const struct {
    const char* name;
    mode_t folderMode;
    bool existing;  // the name held root's file before the plant
    bool whileAsked;  // planted while the question about '¥' is open
  } cases[] = {
      {"new name in a sticky shared folder", 01777, false, false},
      {"root's file in a shared folder, replaced by a link", 0777, true, false},
      {"root's file replaced by a link while a question is open", 0777, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString folder = path(QString("shared%1").arg(int(&c - cases)));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chmod(Name(folder).constData(), c.folderMode), 0);
    const QString victim = path(QString("victim%1.txt").arg(int(&c - cases)));
    WriteBytes(victim, "theirs");
    ASSERT_EQ(::chown(Name(victim).constData(), kOther, kOther), 0);
    ASSERT_EQ(::chmod(Name(victim).constData(), 0666), 0);
    const QString target = folder + "/report.txt";
    if (c.existing) {
      WriteBytes(target, "root's old report");
      ASSERT_EQ(::chmod(Name(target).constData(), 0600), 0);
    }
    const auto plant = [&] {
      const QString planted = folder + "/.planted";
      ASSERT_EQ(::symlink(Name(victim).constData(), Name(planted).constData()), 0);
      ASSERT_EQ(::lchown(Name(planted).constData(), kOther, kOther), 0);
      ASSERT_EQ(::rename(Name(planted).constData(), Name(target).constData()), 0);
    };
    kv::TextFileWriteHooks hooks;
    if (!c.whileAsked) hooks.checked = plant;
    kvtest::FakeUi ui;
    ui.onBox = [&](const kvtest::Shown&) { plant(); };
    const mode_t mask = ::umask(022);
    kv::SetTextFileWriteHooks(&hooks);
    QByteArray report;
    try {
      report = kv::SaveTextFile(nullptr, target, c.whileAsked ? u"root's new report¥"_qs : u"root's new report"_qs)
                   ? "saved"
                   : "declined";
    } catch (const kv::Exception& error) {
      report = error.message().toUtf8();
    }
    kv::SetTextFileWriteHooks(nullptr);
    ::umask(mask);
    EXPECT_EQ(ui.boxes.size(), c.whileAsked ? 1u : 0u);

    EXPECT_EQ(ReadBytes(victim), "theirs");
    struct stat status {};
    ASSERT_EQ(::stat(Name(victim).constData(), &status), 0);
    EXPECT_EQ(status.st_uid, kOther);
    EXPECT_EQ(status.st_mode & 07777, mode_t(0666));
    ASSERT_EQ(::lstat(Name(target).constData(), &status), 0);
    if (report == "saved") {
      EXPECT_TRUE(S_ISREG(status.st_mode));
      EXPECT_EQ(status.st_uid, uid_t(0));
      EXPECT_EQ(status.st_mode & 07777, c.existing ? mode_t(0600) : mode_t(0644));
      EXPECT_EQ(ReadBytes(target), c.whileAsked ? "root's new report?" : "root's new report");
    } else {
      EXPECT_EQ(report, "Cannot create file " + Name(target));
    }
  }
}

// The file the window opened is the only file its save writes. A hostile user who owns the
// folder (where the test runs as root; else another program of the same user) swaps the name (for a link that leads nowhere, for a link to a private file of root's)
// or the folder itself for a link to root's private folder: before the save, after the save
// reached the name, while a question is open, or after the last check. A change the save can
// see asks "文件已被其他程序修改…", and No writes nothing; whatever happens, root's private file
// is never written and the link's target is never created. Both ways of saving: by a rename,
// and in place (the file has a second link).
TEST_F(SaveTest, ASaveOfAnOpenedFileWritesOnlyIntoTheFileOpened) {
  // Not root: the same swaps by another program of the same user.
  const auto giveToOther = [](const QString& name) {
    if (RunningAsRoot()) {
      ASSERT_EQ(::chown(Name(name).constData(), kOther, kOther), 0);
    }
  };
  enum class When { Before, AtTheCheck, WhileAsked, AfterTheLastCheck };
  enum class Swap { DanglingLink, LinkToPrivateFile, FolderForLink, FolderForLinkWithoutTheName };
  const struct {
    const char* name;
    When when;
    Swap swap;
    int asks;  // "changed by another program" questions, each answered No
  } cases[] = {
      {"name made a link to a missing file", When::Before, Swap::DanglingLink, 1},
      {"name made a link to root's file", When::Before, Swap::LinkToPrivateFile, 1},
      {"folder made a link to root's folder", When::Before, Swap::FolderForLink, 1},
      {"folder made a link to root's folder without the name", When::Before, Swap::FolderForLinkWithoutTheName, 1},
      {"name made a link after it was reached", When::AtTheCheck, Swap::LinkToPrivateFile, 1},
      {"folder made a link after it was reached", When::AtTheCheck, Swap::FolderForLink, 0},
      {"name made a link while a question is open", When::WhileAsked, Swap::LinkToPrivateFile, 1},
      {"name made a link after the last check", When::AfterTheLastCheck, Swap::LinkToPrivateFile, 0},
  };
  const QString secret = path("root");
  ASSERT_TRUE(QDir().mkpath(secret));
  ASSERT_EQ(::chmod(Name(secret).constData(), 0700), 0);
  int index = 0;
  for (const auto& c : cases) {
    for (const bool inPlace : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (inPlace ? ", in place" : ", by a rename"));
      const QString home = path(QString("home%1").arg(index++));
      const QString folder = home + "/project";
      ASSERT_TRUE(QDir().mkpath(folder));
      giveToOther(home);
      giveToOther(folder);
      const QString file = folder + "/notes.txt";
      WriteBytes(file, "the user's notes\r\n");
      giveToOther(file);
      if (inPlace) {
        ASSERT_EQ(::link(Name(file).constData(), Name(home + "/second.txt").constData()), 0);
      }
      const QString keys = secret + "/notes.txt";
      WriteBytes(keys, "root's keys\n");
      ASSERT_EQ(::chmod(Name(keys).constData(), 0600), 0);
      QFile::remove(secret + "/made.txt");
      const kv::FileIdentity opened = kv::IdentityOfPath(file);
      ASSERT_TRUE(opened.known());

      const auto swap = [&] {
        if (c.swap == Swap::FolderForLink || c.swap == Swap::FolderForLinkWithoutTheName) {
          ASSERT_EQ(::rename(Name(folder).constData(), Name(home + "/moved").constData()), 0);
          ASSERT_EQ(::symlink(Name(secret).constData(), Name(folder).constData()), 0);
          if (c.swap == Swap::FolderForLinkWithoutTheName) {
            ASSERT_TRUE(QFile::remove(keys));
          }
          return;
        }
        ASSERT_EQ(::rename(Name(file).constData(), Name(home + "/moved.txt").constData()), 0);
        const QString to = c.swap == Swap::DanglingLink ? secret + "/made.txt" : keys;
        ASSERT_EQ(::symlink(Name(to).constData(), Name(file).constData()), 0);
      };
      if (c.when == When::Before) swap();
      kv::TextFileWriteHooks hooks;
      if (c.when == When::AtTheCheck) hooks.checked = swap;
      if (c.when == When::AfterTheLastCheck) hooks.beforeWrite = swap;
      kvtest::FakeUi ui;
      ui.defaultAnswer = kv::MsgResult::No;
      if (c.when == When::WhileAsked) ui.answers = {kv::MsgResult::Yes};  // the question about '¥'
      bool swapped = false;
      ui.onBox = [&](const kvtest::Shown&) {
        if (c.when == When::WhileAsked && !std::exchange(swapped, true)) swap();
      };
      kv::SetTextFileWriteHooks(&hooks);
      QByteArray report;
      try {
        const kv::TextStore store = kv::TextStore::fromText(c.when == When::WhileAsked ? u"new¥"_qs : u"new"_qs);
        report = kv::SaveTextFile(nullptr, file, store.snapshot(), kv::TextEncoding::Cp936, opened) ? "saved" : "declined";
      } catch (const kv::Exception& error) {
        report = error.message().toUtf8();
      }
      kv::SetTextFileWriteHooks(nullptr);

      EXPECT_EQ(ReadBytes(keys), c.swap == Swap::FolderForLinkWithoutTheName ? "<missing>" : "root's keys\n");
      EXPECT_FALSE(QFileInfo::exists(secret + "/made.txt"));
      const int asked = int(std::count_if(ui.boxes.begin(), ui.boxes.end(), [&](const kvtest::Shown& box) {
        return box.text == "文件已被其他程序修改：" + file + "。是否仍然保存并覆盖这些修改？";
      }));
      EXPECT_EQ(asked, c.asks) << ui.texts().join('\n').toStdString();
      EXPECT_EQ(report, c.asks ? "declined" : "saved");
      if (c.asks == 0) {
        // Written into the file opened, wherever its name is now; or replacing the link.
        const QString original = c.swap == Swap::FolderForLink ? home + "/moved/notes.txt"
                                 : inPlace                      ? home + "/second.txt"
                                                                : file;
        EXPECT_EQ(ReadBytes(original), "new");
      } else {
        const bool folderSwapped = c.swap == Swap::FolderForLink || c.swap == Swap::FolderForLinkWithoutTheName;
        EXPECT_EQ(ReadBytes(folderSwapped ? home + "/moved/notes.txt" : home + "/moved.txt"), "the user's notes\r\n");
        EXPECT_TRUE(QFileInfo(file).isSymLink() || folderSwapped);
      }
    }
  }
}

// Yes to the question about a link that leads nowhere replaces the link by the file; its target
// is never created.
TEST_F(SaveTest, OverwritingALinkThatLeadsNowhereReplacesTheLink) {
  const QString file = path("notes.txt");
  WriteBytes(file, "old\r\n");
  const kv::FileIdentity opened = kv::IdentityOfPath(file);
  ASSERT_TRUE(QFile::remove(file));
  ASSERT_TRUE(QFile::link(path("elsewhere.txt"), file));
  kvtest::FakeUi ui;
  ui.answers = {kv::MsgResult::Yes};
  EXPECT_TRUE(kv::SaveTextFile(nullptr, file, kv::TextStore::fromText(u"new"_qs).snapshot(), kv::TextEncoding::Cp936, opened));
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "文件已被其他程序修改：" + file + "。是否仍然保存并覆盖这些修改？");
  EXPECT_FALSE(QFileInfo(file).isSymLink());
  EXPECT_EQ(ReadBytes(file), "new");
  EXPECT_FALSE(QFileInfo::exists(path("elsewhere.txt")));
}

// A rewrite in place killed part-way left its backup. The backup is offered, and put back, only
// to the file it was made of: after the name was made a link to root's private file (before the
// offer, or between the offer and the Yes), or after another file took the name, it is neither
// offered nor put back there, and root's file stays as it was.
TEST_F(SaveTest, ABackupIsPutBackOnlyIntoTheFileItWasMadeOf) {
  const QString file = path("linked.txt");
  const QString keys = path("keys.txt");
  const QByteArray old = Lines('o', 8000);
  const struct {
    const char* name;
    bool beforeTheOffer;
    bool link;  // a link to root's file; else another file under the name
  } cases[] = {
      {"link before the offer", true, true},
      {"link between the offer and Yes", false, true},
      {"another file before the offer", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(file);
    QFile::remove(path("second.txt"));
    WriteBytes(file, old);
    ASSERT_EQ(::link(Name(file).constData(), Name(path("second.txt")).constData()), 0);
    WriteBytes(keys, "root's keys\n");
    ASSERT_EQ(::chmod(Name(keys).constData(), 0600), 0);
    ASSERT_TRUE(KillSaveAt(file, Lines('n', 16000), "part written"));
    const QString backup = QString::fromUtf8(InChild([&] {
      if (!becomeSaver(::geteuid())) return QByteArray();
      return kv::FindRewriteBackup(file).value_or(QString()).toUtf8();
    }));
    ASSERT_FALSE(backup.isEmpty()) << "no backup was left";
    const auto swap = [&] {
      ASSERT_TRUE(QFile::remove(file));
      if (c.link) {
        ASSERT_TRUE(QFile::link(keys, file));
      } else {
        WriteBytes(file, old);
      }
    };
    if (c.beforeTheOffer) swap();
    const QByteArray report = InChild([&] {
      if (!becomeSaver(::geteuid())) return QByteArray("no");
      const std::optional<QString> found = kv::FindRewriteBackup(file);
      if (c.beforeTheOffer) return found ? QByteArray("offered") : QByteArray("not offered");
      swap();
      try {
        kv::RestoreRewriteBackup(file, backup);
        return QByteArray("restored");
      } catch (const kv::Exception& error) {
        return error.message().toUtf8();
      }
    });
    EXPECT_EQ(report, c.beforeTheOffer ? "not offered" : "Cannot create file " + Name(file));
    EXPECT_EQ(ReadBytes(keys), "root's keys\n");
    EXPECT_TRUE(ReadBytes(backup) == old);
    EXPECT_NE(ReadBytes(path("second.txt")), old);
    QFile::remove(backup);
  }
}

// A rewrite in place killed part-way leaves its backup; the question comes only when the file
// is really part old, part new. Killed once the new content was durable (the file whole new), or
// put back whole old by hand, the backup is removed without a question.
TEST_F(SaveTest, TheRestoreQuestionComesOnlyWhenTheFileIsPartOld) {
  const QByteArray old = Lines('o', 8000);
  const struct {
    const char* name;
    const char* moment;
    qsizetype newBytes;
    bool putBackByHand;
    bool offered;
  } cases[] = {
      {"killed with the longer new text durable", "truncate", 16000, false, false},
      {"killed with the shorter new text durable, the old tail still there", "truncate", 4000, false, true},
      {"killed part-way", "part written", 16000, false, true},
      {"killed part-way, then the old text written back", "part written", 16000, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString folder = path(QString("kept%1").arg(int(&c - cases)));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + "/file.txt";
    WriteBytes(file, old);
    ASSERT_EQ(::link(Name(file).constData(), Name(folder + "/second.txt").constData()), 0);
    ASSERT_TRUE(KillSaveAt(file, Lines('n', c.newBytes), c.moment));
    ASSERT_EQ(entries(folder.mid(dir_.path().size() + 1)).size(), 3) << "no backup was left";
    if (c.putBackByHand) WriteBytes(file, old);
    EXPECT_EQ(backupOf(file, ::geteuid()) == old, c.offered);
    EXPECT_EQ(entries(folder.mid(dir_.path().size() + 1)).size(), c.offered ? 3 : 2);
    if (!c.offered) {
      EXPECT_TRUE(ReadBytes(file) == (c.putBackByHand ? old : Lines('n', c.newBytes)));
    }
  }
}

// A backup belongs to one file: another whose long name begins with the same 200 bytes, or
// another file that took the name, is offered none.
TEST_F(SaveTest, ABackupIsOfferedOnlyForTheFileItWasMadeOf) {
  const QString first = path(QString(240, u'a') + "1.txt");
  const QString second = path(QString(240, u'a') + "2.txt");
  const QByteArray old = Lines('o', 8000);
  WriteBytes(first, old);
  WriteBytes(second, "never saved\r\n");
  ASSERT_EQ(::link(Name(first).constData(), Name(path("second-link.txt")).constData()), 0);
  ASSERT_TRUE(KillSaveAt(first, Lines('n', 16000), "part written"));
  EXPECT_EQ(backupOf(second, ::geteuid()), "<none>");
  EXPECT_TRUE(backupOf(first, ::geteuid()) == old);
  WriteBytes(first + ".new", old + "x");
  ASSERT_EQ(::rename(Name(first + ".new").constData(), Name(first).constData()), 0);
  EXPECT_EQ(backupOf(first, ::geteuid()), "<none>");
}

// The check before a save sees another program's rewrite of the same size that the size and
// modification time cannot show: one that put the modification time back (the change time
// cannot be put back), and on a file system of whole-second times one in the same second as
// the window's own save (a digest of what the window wrote tells). Unchanged, no question.
TEST_F(SaveTest, ASameSizeRewriteTheTimesCannotShowStillAsks) {
  const struct {
    const char* name;
    QByteArray mkfsOptions;  // a small ext4 made so; empty: this disk
    bool rewritten;
    bool timePutBack;
  } cases[] = {
      {"modification time put back", {}, true, true},
      {"whole seconds, the same second", "-I 128", true, false},
      {"whole seconds, unchanged", "-I 128", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString folder = path(QString("times%1").arg(int(&c - cases)));
    std::optional<SmallDisk> disk;
    if (c.mkfsOptions.isEmpty()) {
      ASSERT_TRUE(QDir().mkpath(folder));
    } else {
      disk.emplace(folder, "ext4", c.mkfsOptions);
      if (!disk->mounted()) {
        std::cout << "[ SKIPPED  ] " << c.name << ": " << disk->reason() << "\n";
        continue;
      }
    }
    const QString file = folder + "/file.txt";
    kvtest::FakeUi ui;
    ui.defaultAnswer = kv::MsgResult::No;
    bool sameSecond = false;
    kv::FileIdentity written;
    for (int attempt = 0; attempt < 5 && !sameSecond; ++attempt) {
      written = *kv::SaveTextFile(nullptr, file, kv::TextStore::fromText(u"mine"_qs).snapshot());
      if (c.rewritten) WriteBytes(file, "MINE");
      struct stat status {};
      ASSERT_EQ(::stat(Name(file).constData(), &status), 0);
      if (c.timePutBack) {
        const struct timespec times[2] = {status.st_atim, {time_t(written.modifiedNs / 1000000000), long(written.modifiedNs % 1000000000)}};
        ASSERT_EQ(::utimensat(AT_FDCWD, Name(file).constData(), times, 0), 0);
        ASSERT_EQ(::stat(Name(file).constData(), &status), 0);
      }
      sameSecond = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec == written.modifiedNs;
    }
    ASSERT_TRUE(sameSecond) << "the rewrite never fell in the same second";
    const auto saved = kv::SaveTextFile(nullptr, file, kv::TextStore::fromText(u"ours"_qs).snapshot(), kv::TextEncoding::Cp936, written);
    EXPECT_EQ(ui.boxes.size(), c.rewritten ? 1u : 0u);
    EXPECT_EQ(saved.has_value(), !c.rewritten);
    EXPECT_EQ(ReadBytes(file), c.rewritten ? "MINE" : "ours");
  }
}

// ---------------------------------------------------------------------------------------------
// Names that are not UTF-8

// A folder's names as bytes, sorted.
QList<QByteArray> RawEntries(const QByteArray& folder) {
  QList<QByteArray> names;
  DIR* dir = ::opendir(folder.constData());
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const QByteArray name(entry->d_name);
    if (name != "." && name != "..") names << name;
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

QByteArray RawRead(const QByteArray& path) {
  QByteArray bytes;
  const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "<missing>";
  char buffer[4096];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, got);
  ::close(fd);
  return bytes;
}

void RawWrite(const QByteArray& path, const QByteArray& bytes) {
  const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path.toHex().toStdString();
  ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
  ::close(fd);
}

// Every name, UTF-8 or not, goes from bytes to the program's name and back unchanged, and a
// save to it makes the very file of those bytes.
TEST_F(SaveTest, NamesThatAreNotUtf8KeepTheirBytes) {
  const QByteArray names[] = {
      "x\xff.txt",              // a byte no UTF-8 has
      "bad\xff\xfe.txt",        // two
      "\xd6\xd0\xce\xc4.txt",   // 中文 in code page 936: part of it happens to be valid UTF-8
      "\xed\xa0\x80.txt",       // an encoded surrogate
      "\xc0\xaf.txt",           // an overlong '/'
      "\xf4\x90\x80\x80.txt",   // beyond U+10FFFF
      "\xe4\xb8\xad\xe6\x96\x87.txt",  // 中文 in UTF-8
  };
  const QByteArray folder = Name(path("names"));
  ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
  for (const QByteArray& bytes : names) {
    SCOPED_TRACE(bytes.toHex().toStdString());
    const QString name = kv::DecodeFileName(bytes);
    EXPECT_EQ(kv::EncodeFileName(name).toHex(), bytes.toHex());
    kvtest::SaveText(kv::DecodeFileName(folder) + u'/' + name, u"内容\n"_qs);
    EXPECT_EQ(RawEntries(folder), QList<QByteArray>{bytes});
    EXPECT_EQ(RawRead(folder + '/' + bytes), "\xc4\xda\xc8\xdd\r\n");
    ::unlink((folder + '/' + bytes).constData());
  }
}

// ---------------------------------------------------------------------------------------------
// Saving a store: streamed, not copied

// The text a window holds is saved without a copy of it: under an address-space limit only a
// little above what the process holds with the store, a save of the store, edited, succeeds
// and writes exactly the file with the edit.
TEST_F(SaveTest, SavingAStoreNeedsNoCopyOfItsText) {
  const qsizetype size = qsizetype(160) << 20;
  const QString file = path("big.txt");
  QByteArray expected = Lines('a', size);
  expected.replace(64 * 1000, 0, "edit ");
  const QByteArray report = InChild([&] {
    kv::TextStore store = kv::TextStore::fromCp936(Lines('a', size));
    store.insert(kv::TextCursor{1000, 0}, QStringLiteral("edit "));
    expected = QByteArray();  // the child's copy of the parent's bytes
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return QByteArray("no /proc");
    qint64 vmKb = 0;
    for (const QByteArray& line : status.readAll().split('\n'))
      if (line.startsWith("VmSize:")) vmKb = line.mid(7).trimmed().split(' ').value(0).toLongLong();
    // A fifth of the text more, for the worker's stack and the pieces in flight.
    const rlim_t limit = rlim_t(vmKb) * 1024 + rlim_t(size / 5);
    const rlimit address{limit, limit};
    if (::setrlimit(RLIMIT_AS, &address) != 0) return QByteArray("setrlimit failed");
    kvtest::FakeUi ui;
    try {
      return kv::SaveTextFile(nullptr, file, store.snapshot()) ? QByteArray("saved") : QByteArray("declined");
    } catch (const kv::Exception& error) {
      return error.message().toUtf8();
    }
  });
  EXPECT_EQ(report, "saved");
  EXPECT_TRUE(ReadBytes(file) == expected);
}

// ---------------------------------------------------------------------------------------------
// The record window

class RecordSaveTest : public kvtest::AppTest {
 protected:
  QTemporaryDir dir;
};

// 保存文件 over a file another program changed since the window read or wrote it asks first;
// No changes nothing. Unchanged, removed, and saved by the window itself: no question.
TEST_F(RecordSaveTest, SaveAsksBeforeOverwritingAnotherProgramsChanges) {
  const QString file = dir.filePath("shared.txt");
  const struct {
    const char* name;
    std::function<void()> change;
    bool asks;
  } cases[] = {
      {"unchanged", [] {}, false},
      {"appended to", [&] {
         QFile f(file);
         ASSERT_TRUE(f.open(QIODevice::Append));
         f.write("more\r\n");
       }, true},
      {"replaced by another file of the same size", [&] {
         WriteBytes(file + ".new", "line\r\n");
         ASSERT_EQ(::rename(Name(file + ".new").constData(), Name(file).constData()), 0);
       }, true},
      {"rewritten at the same size, its modification time put back", [&] {
         struct stat status {};
         ASSERT_EQ(::stat(Name(file).constData(), &status), 0);
         WriteBytes(file, "LINE\r\n");
         const struct timespec times[2] = {status.st_atim, status.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, Name(file).constData(), times, 0), 0);
       }, true},
      {"made a link to another file", [&] {
         WriteBytes(file + ".other", "line\r\n");
         QFile::remove(file);
         ASSERT_TRUE(QFile::link(file + ".other", file));
       }, true},
      {"removed", [&] { QFile::remove(file); }, false},
  };
  for (const auto& c : cases) {
    for (const kv::MsgResult answer : {kv::MsgResult::No, kv::MsgResult::Yes}) {
      SCOPED_TRACE(std::string(c.name) + (answer == kv::MsgResult::Yes ? ", Yes" : ", No"));
      kvtest::CloseAllRecordWindows();
      WriteBytes(file, "line\r\n");
      TFrmNote* note = OpenThroughMenu(file);
      ASSERT_NE(note, nullptr);
      note->AppendLine(QStringLiteral("mine"));
      c.change();
      const QByteArray before = ReadBytes(file);
      ui.boxes.clear();
      ui.answers = {answer};
      FrmMain->MnuSave->trigger();
      const bool written = !c.asks || answer == kv::MsgResult::Yes;
      ASSERT_EQ(ui.boxes.size(), c.asks ? 1u : 0u);
      if (c.asks) {
        EXPECT_EQ(ui.boxes[0].text, "文件已被其他程序修改：" + file + "。是否仍然保存并覆盖这些修改？");
        EXPECT_EQ(ui.boxes[0].caption, QStringLiteral("系统提示"));
        EXPECT_EQ(ui.boxes[0].buttons, kv::MsgButtons::YesNo);
      }
      EXPECT_EQ(ReadBytes(file), written ? QByteArray("line\r\nmine\r\n") : before);
      if (!written) continue;
      // What the window wrote itself is what it knows: the next save does not ask.
      note->AppendLine(QStringLiteral("again"));
      FrmMain->MnuSave->trigger();
      EXPECT_EQ(ui.boxes.size(), c.asks ? 1u : 0u);
      EXPECT_EQ(ReadBytes(file), "line\r\nmine\r\nagain\r\n");
    }
  }
  // 另存为 onto a changed file overwrites it without asking, as it always did.
  TFrmNote* note = FrmMain->ActiveRecordWindow();
  WriteBytes(file, "changed meanwhile\r\n");
  ui.boxes.clear();
  ui.saveAnswers = {file};
  FrmMain->MnuSaveAs->trigger();
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(ReadBytes(file), kv::EncodeCp936(kv::MemoText(note->Memo)));
}

// A name chosen in the dialogs is the dialogs' string, with U+FFFD for each byte that is not
// UTF-8: the window opens and saves the very file the dialog showed, and its caption shows the
// name as the dialog did. When two names of the folder look the same there, neither is taken.
TEST_F(RecordSaveTest, AFileWhoseNameIsNotUtf8OpensAndSavesAsTheVeryFile) {
  const QByteArray folder = Name(dir.filePath("gbk"));
  ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
  const QByteArray name = "\xd6\xd0\xce\xc4.txt", other = "other\xff.txt";
  RawWrite(folder + '/' + name, "\xd6\xd0\xce\xc4\r\n");
  RawWrite(folder + '/' + other, "old\r\n");
  const QString shown = QFile::decodeName(folder + '/' + name);  // as the dialog returns it
  ASSERT_TRUE(shown.contains(QChar(0xFFFD)));

  TFrmNote* note = OpenThroughMenu(shown);
  ASSERT_TRUE(ui.boxes.empty()) << ui.texts().join(' ').toStdString();
  EXPECT_EQ(kv::MemoText(note->Memo), u"中文\n"_qs);
  EXPECT_EQ(kv::EncodeFileName(note->FileName), folder + '/' + name);
  EXPECT_EQ(note->windowTitle(), shown);
  note->AppendLine(QStringLiteral("追加"));
  FrmMain->MnuSave->trigger();
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(RawRead(folder + '/' + name), "\xd6\xd0\xce\xc4\r\n\xd7\xb7\xbc\xd3\r\n");

  ui.saveAnswers = {QFile::decodeName(folder + '/' + other)};
  FrmMain->MnuSaveAs->trigger();
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(RawRead(folder + '/' + other), "\xd6\xd0\xce\xc4\r\n\xd7\xb7\xbc\xd3\r\n");
  EXPECT_EQ(RawEntries(folder), (QList<QByteArray>{other, name}));

  RawWrite(folder + "/twin\xfe.txt", "a");
  RawWrite(folder + "/twin\xfd.txt", "b");
  OpenThroughMenu(QFile::decodeName(folder + "/twin\xfe.txt"));
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_TRUE(ui.boxes[0].text.startsWith(QStringLiteral("Cannot open file"))) << ui.boxes[0].text.toStdString();
}

// A save runs on a worker while the window's event loop keeps turning, also once the real
// progress dialog is up (whose own setValue lets events run only when its value moves).
TEST_F(RecordSaveTest, TheWindowKeepsAnsweringWhileASaveRunsBehindTheRealProgressDialog) {
  ui.realProgress = true;
  TFrmNote* note = FrmMain->ActiveRecordWindow();
  ASSERT_NE(note, nullptr);
  note->Memo->setPlainText(QStringLiteral("line\n").repeated(1000));
  note->FileName = dir.filePath("slow.txt");
  kv::TextFileWriteHooks hooks;
  hooks.partWritten = [] { ::usleep(1500 * 1000); };  // a slow disk, on the worker
  int ticksWhileShown = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    if (qobject_cast<QProgressDialog*>(QApplication::activeModalWidget())) ++ticksWhileShown;
  });
  ticker.start(10);
  kv::SetTextFileWriteHooks(&hooks);
  FrmMain->MnuSave->trigger();
  kv::SetTextFileWriteHooks(nullptr);
  EXPECT_GT(ticksWhileShown, 10);
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(ReadBytes(note->FileName), QByteArray("line\r\n").repeated(1000));
}

// A rewrite in place killed part-way leaves its backup; opening the file again offers the old
// content back, naming both files. Yes puts it back and the window shows it; No opens the file
// as it is and leaves the backup.
TEST_F(RecordSaveTest, OpeningAfterAKilledRewriteOffersTheOldContentBack) {
  ::setenv("XDG_STATE_HOME", Name(dir.filePath("state")).constData(), 1);
  const QString file = dir.filePath("linked.txt");
  const QByteArray old = Lines('o', 4000);
  for (const kv::MsgResult answer : {kv::MsgResult::Yes, kv::MsgResult::No}) {
    SCOPED_TRACE(answer == kv::MsgResult::Yes ? "Yes" : "No");
    QFile::remove(dir.filePath("second.txt"));
    WriteBytes(file, old);
    ASSERT_EQ(::link(Name(file).constData(), Name(dir.filePath("second.txt")).constData()), 0);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      kv::TextFileWriteHooks hooks;
      hooks.partWritten = [&] {
        [[maybe_unused]] const ssize_t written = ::write(ready[1], "w", 1);
        for (;;) ::pause();
      };
      kv::SetTextFileWriteHooks(&hooks);
      SaveReport(file, Lines('n', 8000));
      ::_exit(0);
    }
    ::close(ready[1]);
    char got = 0;
    ASSERT_EQ(::read(ready[0], &got, 1), 1);
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    const QByteArray mixed = ReadBytes(file);
    ASSERT_NE(mixed, old);
    const std::optional<QString> backup = kv::FindRewriteBackup(file);
    ASSERT_TRUE(backup.has_value());

    kvtest::CloseAllRecordWindows();
    ui.boxes.clear();
    ui.answers = {answer};
    TFrmNote* note = OpenThroughMenu(file);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].caption, QStringLiteral("系统提示"));
    EXPECT_EQ(ui.boxes[0].buttons, kv::MsgButtons::YesNo);
    EXPECT_TRUE(ui.boxes[0].text.contains(file) && ui.boxes[0].text.contains(*backup)) << ui.boxes[0].text.toStdString();
    const QByteArray shown = answer == kv::MsgResult::Yes ? old : mixed;
    EXPECT_TRUE(ReadBytes(file) == shown);
    EXPECT_EQ(kv::FindRewriteBackup(file).has_value(), answer == kv::MsgResult::No);
    EXPECT_TRUE(kv::EncodeCp936(kv::MemoText(note->Memo)) == shown);
    EXPECT_EQ(note->FileName, file);
    if (const std::optional<QString> left = kv::FindRewriteBackup(file)) QFile::remove(*left);
  }
  ::unsetenv("XDG_STATE_HOME");
}

}  // namespace
