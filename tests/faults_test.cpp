// Faults of the real file system and printer met by the record window's File commands: writes
// that fail part-way (a file-size limit, a full disk), read-only places, folders and files that
// vanish between the dialog and the operation, files that cannot be read, and no printer. Each
// time: the error box, the old file intact, and the window's text, caption and FileName.
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "platform/Memo.h"
#include "core/MemoryBudget.h"
#include "platform/TextFile.h"
#include "support/AppFixture.h"
#include "support/Files.h"

using kvtest::ReadBytes;
using kvtest::WriteBytes;

using kvtest::AppTest;

namespace {

// The path in the file system's own byte encoding, for the system calls below. The returned array
// is a temporary, so its constData() is valid only within the call expression that uses it.
QByteArray Native(const QString& path) { return QFile::encodeName(path); }

// Hidden and system entries are listed too, so a temporary file left behind by a failed save would
// show up. Sorting by name lets the tests compare against a fixed list.
QStringList Entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

TFrmNote* Active() { return FrmMain->ActiveRecordWindow(); }

// Root passes permission bits through its capabilities. Without them in the effective set the
// bits apply to root as to anyone; they come back when this ends. Only this thread is affected.
class PermissionBitsApply {
 public:
  PermissionBitsApply() {
    // The permission bits already bind any other user. Nothing is dropped, and the destructor has
    // nothing to give back.
    if (::geteuid() != 0) {
      applies_ = true;
      return;
    }
    // When the capabilities cannot be read, applies_ stays false and the caller skips its case.
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    // Version 3 of the capability interface passes two structs of 32 bits each, hence cap / 32 for
    // the struct and cap % 32 for the bit. CAP_DAC_OVERRIDE is 1, so it clears bit 1 of
    // reduced[0]. Only the effective set shrinks: the permitted set keeps both capabilities, which
    // is what allows the destructor to raise them again.
    __user_cap_data_struct reduced[2];
    std::memcpy(reduced, saved_, sizeof reduced);
    for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) reduced[cap / 32].effective &= ~(1u << (cap % 32));
    dropped_ = ::syscall(SYS_capset, &header_, reduced) == 0;
    applies_ = dropped_;
  }
  ~PermissionBitsApply() {
    if (dropped_) ::syscall(SYS_capset, &header_, saved_);
  }
  // A copy would restore the saved set when it died, while the original still counts on the
  // reduced one.
  PermissionBitsApply(const PermissionBitsApply&) = delete;
  PermissionBitsApply& operator=(const PermissionBitsApply&) = delete;
  bool applies() const { return applies_; }

 private:
  // The 0 is the process id field and means the calling thread.
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2]{};
  bool dropped_ = false;
  bool applies_ = false;
};

// A small tmpfs of its own (root only); unmounted again at the end.
class SmallDisk {
 public:
  explicit SmallDisk(const QString& folder, const char* options) : folder_(folder) {
    // The mount point has to exist before mount() is called.
    QDir().mkpath(folder);
    if (::geteuid() != 0) {
      reason_ = "mounting a file system needs root";
      return;
    }
    if (::mount("kelvora-test", Native(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options) != 0) {
      reason_ = std::string("mount failed: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
  }
  ~SmallDisk() {
    // MNT_DETACH takes the mount out of the tree even if a file on it is still open. A SmallDisk
    // local to a test ends before the fixture's dir_, so the temporary folder is removed without a
    // mount inside it.
    if (mounted_) ::umount2(Native(folder_).constData(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& reason() const { return reason_; }
  // A remount sets the mount's flags anew, so the two flags from the constructor are repeated
  // beside MS_RDONLY. Files must be written before this call.
  bool makeReadOnly() {
    return ::mount(nullptr, Native(folder_).constData(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                   nullptr) == 0;
  }
  // Comparing this count before and after a failed save shows space still held by the save, even
  // by a file that no longer has a name.
  qulonglong freeBlocks() const {
    struct statvfs status {};
    ::statvfs(Native(folder_).constData(), &status);
    return status.f_bfree;
  }

 private:
  QString folder_;
  bool mounted_ = false;
  std::string reason_;
};

// FakeUi with something done to the file system right after a file dialog has answered: the
// moment between the user's choice and the program's use of it.
class AfterDialog final : public kv::UiServices {
 public:
  // Installs itself as the program's UI for as long as it lives; the destructor puts the fake
  // back. The fake, and whatever `act` captures by reference, must outlive it.
  AfterDialog(kvtest::FakeUi& fake, std::function<void(const QString& chosen)> act)
      : fake_(fake), act_(std::move(act)) {
    kv::SetUi(this);
  }
  ~AfterDialog() override { kv::SetUi(&fake_); }
  AfterDialog(const AfterDialog&) = delete;
  AfterDialog& operator=(const AfterDialog&) = delete;

  kv::MsgResult messageBox(const kv::MessageBoxRequest& request) override { return fake_.messageBox(request); }
  int choose(const kv::ChoiceRequest& request) override { return fake_.choose(request); }
  std::optional<QString> openFileName(const kv::FileDialogRequest& request) override {
    return Then(fake_.openFileName(request));
  }
  std::optional<QString> saveFileName(const kv::FileDialogRequest& request) override {
    return Then(fake_.saveFileName(request));
  }
  std::optional<kv::SaveTextChoice> saveTextFileName(const kv::FileDialogRequest& request,
                                                     kv::TextEncoding offered) override {
    std::optional<kv::SaveTextChoice> chosen = fake_.saveTextFileName(request, offered);
    // Only the path goes to the action; the chosen encoding travels on untouched inside the
    // result.
    if (chosen) act_(chosen->path);
    return chosen;
  }
  bool shellOpen(const QString& fileOrUrl) override { return fake_.shellOpen(fileOrUrl); }
  bool startProgram(const QString& program, const QStringList& arguments) override {
    return fake_.startProgram(program, arguments);
  }
  std::unique_ptr<kv::PrinterDevice> defaultPrinter() override { return fake_.defaultPrinter(); }
  std::unique_ptr<kv::Progress> progress(const kv::ProgressRequest& request) override {
    return fake_.progress(request);
  }
  void showModal(QDialog* dialog) override { fake_.showModal(dialog); }
  std::optional<int> chooseFromList(const kv::ListChoiceRequest& r) override { return fake_.chooseFromList(r); }

 private:
  // A cancelled dialog holds no value and triggers no action. Otherwise the action finishes before
  // the program receives the answer, so the program always meets the changed file system.
  std::optional<QString> Then(std::optional<QString> chosen) {
    if (chosen) act_(*chosen);
    return chosen;
  }
  kvtest::FakeUi& fake_;
  std::function<void(const QString&)> act_;
};

// What one File command left behind.
struct Seen {
  QStringList boxes;  // text | caption | error icon
  QString caption;
  QString fileName;
  bool textKept = false;
};

// Lets EXPECT_EQ compare whole vectors of Seen, so one check covers boxes, caption, name and text
// of all three saves.
bool operator==(const Seen& a, const Seen& b) {
  return a.boxes == b.boxes && a.caption == b.caption && a.fileName == b.fileName && a.textKept == b.textKept;
}

// GoogleTest finds this function by argument type when a comparison fails, so it has to stay in
// the namespace of Seen.
void PrintTo(const Seen& seen, std::ostream* out) {
  *out << "{boxes " << seen.boxes.join(" / ").toStdString() << ", caption " << seen.caption.toStdString()
       << ", FileName " << seen.fileName.toStdString() << ", text " << (seen.textKept ? "kept" : "CHANGED") << "}";
}

// Must match the string Take() builds for an error box: the message "Stream write error." becomes
// "Stream write error. | Kelvora | error".
QString ErrorBox(const QString& text) { return text + QStringLiteral(" | Kelvora | error"); }

const QString kNewCaption = QStringLiteral("记录文件");

}  // namespace

class FaultsTest : public AppTest {
 protected:
  QString path(const QString& name) const { return dir_.filePath(name); }

  // Collects the state of `note` after one command and empties ui.boxes, so the next Take()
  // reports only boxes shown since this one. `text` is what the memo should still hold.
  Seen Take(TFrmNote* note, const QString& text) {
    Seen seen;
    for (const kvtest::Shown& box : ui.boxes)
      seen.boxes << box.text + " | " + box.caption + (box.icon == kv::MsgIcon::Error ? " | error" : " | other icon");
    ui.boxes.clear();
    seen.caption = note->windowTitle();
    seen.fileName = note->FileName;
    seen.textKept = kv::MemoText(note->Memo) == text;
    return seen;
  }

  // Opens `opened` into the first window and gives it `text`; then three saves: Save to the
  // opened file, Save As to `other`, and the first Save of a new window holding the same text,
  // to `fresh`. `before` runs ahead of each.
  std::vector<Seen> ThreeSaves(const QString& opened, const QString& other, const QString& fresh, const QString& text,
                               const std::function<void()>& before = [] {}) {
    std::vector<Seen> seen;
    ui.openAnswers = {opened};
    FrmMain->MnuOpen->trigger();
    // The opened file must be read in completely before the memo's text is replaced below.
    EXPECT_TRUE(ReadsEnded());
    TFrmNote* first = Active();
    first->Memo->setPlainText(text);
    // Boxes shown while opening are not part of what the saves are judged by.
    ui.boxes.clear();
    before();
    // No dialog answer is prepared here: the window already has a FileName from opening, so Save
    // writes straight to it.
    FrmMain->MnuSave->trigger();
    seen.push_back(Take(first, text));
    before();
    ui.saveAnswers = {other};
    FrmMain->MnuSaveAs->trigger();
    seen.push_back(Take(first, text));
    FrmMain->MnuNote->trigger();
    // The new window is the active one and has no file yet, so its first Save asks for a path and
    // takes `fresh` from saveAnswers.
    TFrmNote* second = Active();
    second->Memo->setPlainText(text);
    before();
    ui.saveAnswers = {fresh};
    FrmMain->MnuSave->trigger();
    seen.push_back(Take(second, text));
    return seen;
  }

  // What the three saves must leave when each fails with the message that failure(path) gives:
  // the caption unchanged, FileName set to a path chosen in a dialog.
  static std::vector<Seen> FailedSaves(const QString& opened, const QString& other, const QString& fresh,
                                       const std::function<QString(const QString&)>& failure) {
    // One row for each save in ThreeSaves(), in the same order. After the failed Save As the
    // caption still shows `opened` while FileName is already `other`; the new window likewise
    // keeps its default caption but has `fresh` as FileName.
    return {{{ErrorBox(failure(opened))}, opened, opened, true},
            {{ErrorBox(failure(other))}, opened, other, true},
            {{ErrorBox(failure(fresh))}, kNewCaption, fresh, true}};
  }

  static QString CannotCreate(const QString& path) { return QStringLiteral("Cannot create file ") + path + "."; }

  QTemporaryDir dir_;
};

// ---- Saving ----------------------------------------------------------------------------

// A file-size limit makes every write beyond 4 KiB fail, as a quota would. It is set in a child
// process, which reports what the record windows showed.
TEST_F(FaultsTest, WritesFailingPartWayUnderAFileSizeLimitKeepTheOldFiles) {
  const QString opened = path("opened.txt"), other = path("other.txt"), fresh = path("fresh.txt");
  const QByteArray openedBytes = "old content\r\n\xD6\xD0\r\n", otherBytes = "other\r\n";
  WriteBytes(opened, openedBytes);
  WriteBytes(other, otherBytes);
  // At least 20000 bytes, well past the 4096 byte limit, so the write fails after part of the data
  // has gone out.
  const QString text = QString(20000, u'x') + QStringLiteral("\n中文\n");

  int channel[2];
  ASSERT_EQ(::pipe(channel), 0);
  // A process limit set here would also hit every later test, and a hard limit cannot be raised
  // again without privilege. The child takes it to its end instead.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(channel[0]);
    QByteArray report;
    QDataStream out(&report, QIODevice::WriteOnly);
    const rlimit limit{4096, 4096};
    // A write past the limit also raises SIGXFSZ, which ends a process that does not ignore or
    // handle it. The parent's check of the exit status would report that.
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
      out << QStringList{"setrlimit failed"};
    } else {
      // The four fields go into the stream in the order in which the parent reads them back;
      // change both together.
      for (const Seen& seen : ThreeSaves(opened, other, fresh, text))
        out << seen.boxes << seen.caption << seen.fileName << seen.textKept;
    }
    // A pipe may accept only part of the data, so the loop goes on from `done`. The file-size
    // limit does not apply to pipes. The _exit after it runs no destructors, so the child does not
    // delete the temporary folder that the parent still has to examine.
    for (qsizetype done = 0; done < report.size();) {
      const ssize_t n = ::write(channel[1], report.constData() + done, size_t(report.size() - done));
      if (n <= 0) break;
      done += n;
    }
    ::_exit(0);
  }
  ::close(channel[1]);
  // The parent has just closed its copy of the write end. With it open, read() would never report
  // the end of the data after the child exits.
  QByteArray report;
  pollfd wait{channel[0], POLLIN, 0};
  for (char buffer[4096];;) {
    // Waits up to 60 seconds for each piece of data. A child that hangs is killed, so the
    // waitpid() below cannot block for ever.
    if (::poll(&wait, 1, 60000) <= 0) {
      ::kill(child, SIGKILL);
      ADD_FAILURE() << "the child process did not finish";
      break;
    }
    // Zero means the child has closed its end and the report is complete.
    const ssize_t n = ::read(channel[0], buffer, sizeof buffer);
    if (n <= 0) break;
    report.append(buffer, n);
  }
  ::close(channel[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;

  QDataStream in(report);
  std::vector<Seen> seen;
  while (!in.atEnd()) {
    Seen s;
    in >> s.boxes >> s.caption >> s.fileName >> s.textKept;
    seen.push_back(s);
  }
  // The write error names no file, so the function ignores the path it is given.
  EXPECT_EQ(seen, FailedSaves(opened, other, fresh, [](const QString&) { return QStringLiteral("Stream write error."); }));
  EXPECT_EQ(ReadBytes(opened), openedBytes);
  EXPECT_EQ(ReadBytes(other), otherBytes);
  // Neither fresh.txt nor any temporary file may remain from the failed saves.
  EXPECT_EQ(Entries(dir_.path()), (QStringList{"opened.txt", "other.txt"}));
}

TEST_F(FaultsTest, AFullDiskKeepsTheOldFilesAndGivesItsSpaceBack) {
  const QString folder = path("disk");
  SmallDisk disk(folder, "size=64k,mode=0755");
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  const QString opened = folder + "/opened.txt", other = folder + "/other.txt", fresh = folder + "/fresh.txt";
  const QByteArray openedBytes = "old content\r\n", otherBytes = "other\r\n";
  WriteBytes(opened, openedBytes);
  WriteBytes(other, otherBytes);
  // Taken after both files are written, so the later comparison sees only what the saves
  // themselves used.
  const qulonglong freeBefore = disk.freeBlocks();

  // 2000 lines of 100 characters are 200000 bytes, and more once each line ends in CR LF, against
  // a disk of 65536.
  const QString text = (QString(99, u'y') + u'\n').repeated(2000);  // three times the disk
  EXPECT_EQ(ThreeSaves(opened, other, fresh, text),
            FailedSaves(opened, other, fresh, [](const QString&) { return QStringLiteral("Stream write error."); }));
  EXPECT_EQ(ReadBytes(opened), openedBytes);
  EXPECT_EQ(ReadBytes(other), otherBytes);
  EXPECT_EQ(Entries(folder), (QStringList{"opened.txt", "other.txt"}));
  EXPECT_EQ(disk.freeBlocks(), freeBefore);

  // With room again, the same window saves.
  Active()->Memo->setPlainText(QStringLiteral("short\n"));
  // The active window is the second one of ThreeSaves(). Its failed save left `fresh` as its
  // FileName, so this Save opens no dialog and creates that file.
  FrmMain->MnuSave->trigger();
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(ReadBytes(fresh), QByteArray("short\r\n"));
}

// A file with a second link is rewritten in place, after a backup of its old content that puts
// it back when the disk fills part-way, so a full disk leaves it whole.
TEST_F(FaultsTest, AFullDiskIsFoundBeforeAFileIsRewrittenInPlace) {
  const QString folder = path("disk");
  SmallDisk disk(folder, "size=64k,mode=0755");
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  const QString opened = folder + "/opened.txt", second = folder + "/second.txt";
  const QByteArray old = QByteArray("old content\r\n").repeated(100);
  WriteBytes(opened, old);
  // Both names now lead to the same file data, so a save that swapped in a new file would separate
  // them.
  ASSERT_EQ(::link(Native(opened).constData(), Native(second).constData()), 0);
  const qulonglong freeBefore = disk.freeBlocks();
  ui.openAnswers = {opened};
  FrmMain->MnuOpen->trigger();
  ASSERT_TRUE(ReadsEnded());
  Active()->Memo->setPlainText((QString(99, u'y') + u'\n').repeated(2000));
  FrmMain->MnuSave->trigger();
  EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("Stream write error.")});
  EXPECT_EQ(ReadBytes(opened), old);
  EXPECT_EQ(ReadBytes(second), old);
  EXPECT_EQ(disk.freeBlocks(), freeBefore);

  ui.boxes.clear();
  Active()->Memo->setPlainText(QStringLiteral("short\n"));
  FrmMain->MnuSave->trigger();
  EXPECT_TRUE(ui.boxes.empty());
  // Read through the other name: had the save replaced opened.txt with a new file, second.txt
  // would still hold the old content.
  EXPECT_EQ(ReadBytes(second), QByteArray("short\r\n"));
}

TEST_F(FaultsTest, SavingIntoAReadOnlyPlaceIsACreateErrorAndKeepsTheOldFiles) {
  struct Place {
    const char* name;
    std::function<std::string(const QString& folder)> makeReadOnly;  // the reason when it cannot
  };
  // Declared outside the loop because the functions in `places` capture them by reference and use
  // them only when called. The loop fills `disk` first; the second place fills `bits` itself.
  std::unique_ptr<SmallDisk> disk;
  std::unique_ptr<PermissionBitsApply> bits;
  const Place places[] = {
      {"read-only file system",
       [&](const QString&) -> std::string {
         if (!disk->mounted()) return disk->reason();
         return disk->makeReadOnly() ? std::string() : std::string("remount failed: ") + std::strerror(errno);
       }},
      {"folder and files without write permission",
       [&](const QString& folder) -> std::string {
         // 0444 leaves the files readable only, and 0555 on the folder allows listing and entering
         // it but not creating or renaming anything inside.
         for (const QString& name : Entries(folder)) ::chmod(Native(folder + "/" + name).constData(), 0444);
         ::chmod(Native(folder).constData(), 0555);
         bits = std::make_unique<PermissionBitsApply>();
         return bits->applies() ? std::string() : "capabilities cannot be dropped";
       }},
  };
  int tested = 0;
  for (const Place& place : places) {
    SCOPED_TRACE(place.name);
    const QString folder = path(place.name);
    // The mount comes before the two files are written, so that they lie on the small disk and not
    // in the folder beneath it.
    if (&place == &places[0]) disk = std::make_unique<SmallDisk>(folder, "size=256k,mode=0755");
    QDir().mkpath(folder);
    const QString opened = folder + "/opened.txt", other = folder + "/other.txt", fresh = folder + "/fresh.txt";
    if (&place == &places[0] && !disk->mounted()) {
      // GTEST_SKIP would leave the whole test here, so a place that cannot be set up is only
      // reported and the next one still runs.
      std::printf("[  SKIPPED ] %s: %s\n", place.name, disk->reason().c_str());
      continue;
    }
    WriteBytes(opened, "old\r\n");
    WriteBytes(other, "other\r\n");
    const std::string reason = place.makeReadOnly(folder);
    if (!reason.empty()) {
      std::printf("[  SKIPPED ] %s: %s\n", place.name, reason.c_str());
      continue;
    }
    ++tested;
    EXPECT_EQ(ThreeSaves(opened, other, fresh, QStringLiteral("new\n")), FailedSaves(opened, other, fresh, CannotCreate));
    // Root's capabilities come back before the results are read and the folder is made writable
    // again for cleaning up.
    bits.reset();
    EXPECT_EQ(ReadBytes(opened), QByteArray("old\r\n"));
    EXPECT_EQ(ReadBytes(other), QByteArray("other\r\n"));
    EXPECT_EQ(Entries(folder), (QStringList{"opened.txt", "other.txt"}));
    ::chmod(Native(folder).constData(), 0755);
    kvtest::CloseAllRecordWindows();
  }
  // The test counts as skipped only when neither place could be made.
  if (tested == 0) GTEST_SKIP() << "no read-only place could be made";
}

TEST_F(FaultsTest, AFolderThatVanishedBeforeTheWriteIsACreateError) {
  const QString folder = path("gone");
  const QString opened = folder + "/opened.txt", other = folder + "/other.txt", fresh = folder + "/fresh.txt";
  ASSERT_TRUE(QDir().mkpath(folder));
  WriteBytes(opened, "old\r\n");
  // Save writes to the opened file's folder, which is removed after opening; Save As and the
  // new window's first Save choose a path in it, and the folder goes right after the dialog.
  bool armed = false;
  // Opening goes through this hook too. `armed` is still false then, so the folder survives until
  // the file has been read.
  AfterDialog vanish(ui, [&](const QString& chosen) {
    if (armed) QDir(QFileInfo(chosen).path()).removeRecursively();
  });
  // The first call finds armed false: it removes the folder and leaves it gone, since a plain Save
  // shows no dialog. The second and third calls make the folder again so that the dialog's answer
  // lies in an existing place, and the hook then removes it.
  const auto before = [&] {
    QDir(folder).removeRecursively();
    if (armed) {
      ASSERT_TRUE(QDir().mkpath(folder));
    }
    armed = true;
  };
  EXPECT_EQ(ThreeSaves(opened, other, fresh, QStringLiteral("new\n"), before),
            FailedSaves(opened, other, fresh, CannotCreate));
  // A failed save must not create the missing folder either.
  EXPECT_FALSE(QFileInfo::exists(folder));
}

// ---- Opening ---------------------------------------------------------------------------

TEST_F(FaultsTest, OpeningWhatCannotBeReadKeepsTheWindowAsItWas) {
  const QString kept = path("kept.txt");
  WriteBytes(kept, "kept\r\n");
  ui.openAnswers = {kept};
  FrmMain->MnuOpen->trigger();
  ASSERT_TRUE(ReadsEnded());
  TFrmNote* note = Active();
  // Gives the window a line that is not in its file, so a failed open that reloaded or cleared the
  // memo would be noticed.
  note->AppendLine(QStringLiteral("typed since"));
  const QString text = kv::MemoText(note->Memo);
  ASSERT_EQ(text, QStringLiteral("kept\ntyped since\n"));
  ui.boxes.clear();

  struct Case {
    const char* name;
    QString chosen;
    std::function<void()> prepare;
    QString message;
    bool vanishAfterDialog = false;
    bool needsPermissionBits = false;
  };
  const QString unreadable = path("unreadable.txt"), folder = path("folder.txt"), vanished = path("vanished.txt"),
                huge = path("huge.txt");
  const Case cases[] = {
      {"unreadable", unreadable, [&] {
         WriteBytes(unreadable, "secret");
         ::chmod(Native(unreadable).constData(), 0);
       },
       "Cannot open file " + unreadable + ".", false, true},
      {"a folder", folder, [&] { QDir().mkdir(folder); }, "Cannot open file " + folder + "."},
      {"vanished after the dialog", vanished, [&] { WriteBytes(vanished, "here a moment ago"); },
       "Cannot open file " + vanished + ".", true},
      {"larger than the process can hold", huge, [&] {
         WriteBytes(huge, "x");  // sparse: it takes no room on the disk
         // Extends the one byte file to the size AllocatableBytes() gives, without writing data,
         // so the open has to be refused for its size.
         ASSERT_EQ(::truncate(Native(huge).constData(), kv::AllocatableBytes()), 0);
       },
       QStringLiteral("Text exceeds memo capacity.")},
      // Opens, but reading from offset 0 of the process's own memory fails.
      {"reading fails", QStringLiteral("/proc/self/mem"), [] {}, QStringLiteral("Stream read error.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Runs while root still has its capabilities; they are dropped only afterwards, for the open
    // itself, and return at the end of each round.
    c.prepare();
    std::unique_ptr<PermissionBitsApply> bits;
    if (c.needsPermissionBits) {
      bits = std::make_unique<PermissionBitsApply>();
      if (!bits->applies()) {
        std::printf("[  SKIPPED ] %s: capabilities cannot be dropped\n", c.name);
        continue;
      }
    }
    AfterDialog hook(ui, [&](const QString& chosen) {
      if (c.vanishAfterDialog) QFile::remove(chosen);
    });
    // The file is there until the dialog answers, so the error comes from reading it or from its
    // removal by the hook, not from a preparation that failed.
    ASSERT_TRUE(QFileInfo::exists(c.chosen));
    ui.openAnswers = {c.chosen};
    FrmMain->MnuOpen->trigger();
    ASSERT_TRUE(ReadsEnded());
    // Unlike a failed save, a failed open does not take over the chosen path: caption and FileName
    // both remain `kept`.
    EXPECT_EQ(Take(note, text), (Seen{{ErrorBox(c.message)}, kept, kept, true}));
  }
}

// ---- Printing --------------------------------------------------------------------------

// The real printer lookup, on a machine where no print server answers.
TEST_F(FaultsTest, PrintingWithNoPrinterInstalledShowsTheErrorAndChangesNothing) {
  const QByteArray saved = qgetenv("CUPS_SERVER");
  // Points CUPS at a socket path in the temporary folder where nothing listens, so a print server
  // running on the machine cannot supply a printer.
  qputenv("CUPS_SERVER", Native(path("no-print-server.sock")));
  // CUPS also takes the name of a default printer from these two variables.
  for (const char* name : {"PRINTER", "LPDEST"}) qunsetenv(name);

  // Passes every request to the fake except the printer lookup, which goes to the program's own
  // services.
  class RealPrinter final : public kv::UiServices {
   public:
    explicit RealPrinter(kvtest::FakeUi& fake) : fake_(fake) {
      // With no UI set, kv::Ui() yields the program's own services. Their address must be taken
      // before this object is installed; afterwards real_ would point to this object and
      // defaultPrinter() would call itself without end.
      kv::SetUi(nullptr);
      real_ = &kv::Ui();
      kv::SetUi(this);
    }
    ~RealPrinter() override { kv::SetUi(&fake_); }
    kv::MsgResult messageBox(const kv::MessageBoxRequest& r) override { return fake_.messageBox(r); }
    int choose(const kv::ChoiceRequest& r) override { return fake_.choose(r); }
    std::optional<QString> openFileName(const kv::FileDialogRequest& r) override { return fake_.openFileName(r); }
    std::optional<QString> saveFileName(const kv::FileDialogRequest& r) override { return fake_.saveFileName(r); }
    std::optional<kv::SaveTextChoice> saveTextFileName(const kv::FileDialogRequest& r, kv::TextEncoding e) override {
      return fake_.saveTextFileName(r, e);
    }
    bool shellOpen(const QString& target) override { return fake_.shellOpen(target); }
    bool startProgram(const QString& program, const QStringList& arguments) override {
      return fake_.startProgram(program, arguments);
    }
    std::unique_ptr<kv::PrinterDevice> defaultPrinter() override { return real_->defaultPrinter(); }
    std::unique_ptr<kv::Progress> progress(const kv::ProgressRequest& r) override { return fake_.progress(r); }
    void showModal(QDialog* dialog) override { fake_.showModal(dialog); }
    std::optional<int> chooseFromList(const kv::ListChoiceRequest& r) override { return fake_.chooseFromList(r); }

   private:
    kvtest::FakeUi& fake_;
    kv::UiServices* real_ = nullptr;
  } real(ui);

  TFrmNote* note = Active();
  note->Memo->setPlainText(QStringLiteral("第一行\nline 2\n"));
  const QString text = kv::MemoText(note->Memo);
  FrmMain->MnuPrint->trigger();
  EXPECT_EQ(Take(note, text),
            (Seen{{ErrorBox(QStringLiteral("There is no default printer currently selected."))}, kNewCaption, {}, true}));

  if (saved.isNull())
    qunsetenv("CUPS_SERVER");
  else
    qputenv("CUPS_SERVER", saved);
}
