// The record windows' journal on the real windows: what a run that ended without 退出本软件 left
// is offered once and restored exactly; 否 and a confirmed exit leave nothing to ask about; a
// closed window reopens; a window on a file keeps no copy of it; unreadable journals are moved
// aside; a running instance's journals are never taken; the program killed at any moment (in a
// child process) loses no record; a full disk gives one warning.
#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMdiArea>
#include <QMenu>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "app/RecordJournal.h"
#include "core/Cp936.h"
#include "core/journal/JournalReader.h"
#include "platform/JournalFolder.h"
#include "platform/Memo.h"
#include "platform/TextView.h"
#include "platform/WindowTitle.h"
#include "support/AppFixture.h"
#include "support/Files.h"

using kvtest::ReadBytes;
using kvtest::WriteBytes;

namespace {

const QString kQuestion = QStringLiteral("上次运行没有正常结束，有%1个记录窗口的内容没有保存。是否恢复这些记录窗口？");

struct Window {
  QString text;
  QString caption;
  QString fileName;
  friend bool operator==(const Window&, const Window&) = default;
};

void PrintTo(const Window& w, std::ostream* out) {
  *out << "{" << w.text.left(200).toStdString() << " | " << w.caption.toStdString() << " | "
       << w.fileName.toStdString() << "}";
}

Window Seen(TFrmNote* note) { return {kv::MemoText(note->Memo), note->windowTitle(), note->FileName}; }

std::vector<Window> AllWindows() {
  std::vector<Window> windows;
  for (TFrmNote* note : FrmMain->RecordWindows()) windows.push_back(Seen(note));
  return windows;
}

// Every journal file under the folder, damaged ones included.
QStringList JournalFiles(const QString& folder) {
  QStringList files;
  QDirIterator it(folder, {QStringLiteral("*.kvj")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) files << it.next();
  return files;
}

int Mode(const QString& path) {
  struct stat st {};
  ::stat(QFile::encodeName(path).constData(), &st);
  return int(st.st_mode & 0777);
}

void FlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

class JournalTest : public kvtest::AppTest {
 protected:
  void Start() { kv::StartRecordJournal(state.path()); }
  // The program ends without 退出本软件 and starts again.
  void Restart() {
    kv::DestroyForms();
    kv::CreateForms();
    FrmMain->showMaximized();
    QApplication::processEvents();
    Start();
  }
  TFrmNote* Open(const QString& path) {
    TFrmNote* note = FrmMain->NewRecordWindow();
    ui.openAnswers.push_back(path);
    note->OpenFile();
    EXPECT_TRUE(ReadsEnded());
    return note;
  }
  QStringList Questions() const {
    QStringList asked;
    for (const kvtest::Shown& box : ui.boxes)
      if (box.buttons == kv::MsgButtons::YesNo && box.text.startsWith(QStringLiteral("上次运行"))) asked << box.text;
    return asked;
  }

  QTemporaryDir state;
  QTemporaryDir files;
};

TEST_F(JournalTest, AnUnsavedWindowComesBackExactlyAfterAnEndWithoutExit) {
  ::chmod(QFile::encodeName(state.path()).constData(), 0755);
  Start();
  TFrmNote* records = FrmMain->RecordWindows().value(0);
  records->AppendLine(QStringLiteral("动能 Ek = 1.5 J"));
  records->AppendLine(QStringLiteral("第二条\n两行"));
  records->Memo->setCaret({0, 2});
  records->Memo->insertText(QStringLiteral("键入"));
  records->Memo->undo();
  records->Memo->insertText(QStringLiteral("\U0001F600"));
  WriteBytes(files.filePath("a.txt"), kv::EncodeCp936(QStringLiteral("文件第一行\n第二行\n")));
  TFrmNote* edited = Open(files.filePath("a.txt"));
  edited->Memo->setCaret({1, 1});
  edited->Memo->insertText(QStringLiteral("改"));
  edited->setWindowTitle(QStringLiteral("标题"));
  Open(files.filePath("a.txt"));  // unchanged: saved already, not offered
  FrmMain->NewRecordWindow();     // empty: nothing to offer
  const std::vector<Window> unsaved = {Seen(records), Seen(edited)};
  // Only the user can read the journals.
  EXPECT_EQ(Mode(state.path()), 0700);
  const QStringList journals = JournalFiles(state.path());
  EXPECT_EQ(journals.size(), 3);  // the empty window has none
  for (const QString& journal : journals) EXPECT_EQ(Mode(journal), 0600) << journal.toStdString();

  FrmMain->close();  // the main window's close button is no confirmed exit
  Restart();
  EXPECT_EQ(Questions(), QStringList{kQuestion.arg(2)});
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].caption, QStringLiteral("系统提示"));
  const std::vector<Window> shown = AllWindows();
  ASSERT_EQ(shown.size(), 3u);  // the start-up window and the two restored
  EXPECT_EQ(shown[1], unsaved[0]);
  EXPECT_EQ(shown[2], unsaved[1]);

  // Restored, they are still unsaved, and their journal goes on.
  FrmMain->RecordWindows()[2]->AppendLine(QStringLiteral("恢复以后"));
  const Window later = Seen(FrmMain->RecordWindows()[2]);
  ui.boxes.clear();
  Restart();
  EXPECT_EQ(Questions(), QStringList{kQuestion.arg(2)});
  ASSERT_EQ(FrmMain->RecordWindows().size(), 3);
  EXPECT_EQ(Seen(FrmMain->RecordWindows()[2]), later);
  // The next 保存文件 writes to the same file without a dialog.
  FrmMain->RecordWindows()[2]->SaveFile();
  EXPECT_TRUE(ui.saveRequests.empty());
  EXPECT_EQ(kv::DecodeCp936(ReadBytes(files.filePath("a.txt"))), later.text);

  // Saved, the window names the file again and journals only what follows.
  FrmMain->RecordWindows()[2]->AppendLine(QStringLiteral("保存以后"));
  const Window afterSave = Seen(FrmMain->RecordWindows()[2]);
  ui.boxes.clear();
  Restart();
  EXPECT_EQ(Questions(), QStringList{kQuestion.arg(2)});
  ASSERT_EQ(FrmMain->RecordWindows().size(), 3);
  EXPECT_EQ(Seen(FrmMain->RecordWindows()[2]), afterSave);
}

TEST_F(JournalTest, NoAndAConfirmedExitLeaveNothingToAskAbout) {
  Start();
  FrmMain->RecordWindows()[0]->AppendLine(QStringLiteral("一条记录"));
  ui.answers = {kv::MsgResult::No};
  Restart();
  EXPECT_EQ(Questions().size(), 1);
  EXPECT_EQ(FrmMain->RecordWindows().size(), 1);
  EXPECT_EQ(RecordText(), QString());
  ui.boxes.clear();
  Restart();
  EXPECT_TRUE(ui.boxes.empty());

  FrmMain->RecordWindows()[0]->AppendLine(QStringLiteral("又一条"));
  FrmMain->NewRecordWindow()->AppendLine(QStringLiteral("关闭的"));
  FrmMain->RecordWindows()[1]->CloseFile();
  FlushDeletes();
  ASSERT_FALSE(JournalFiles(state.path()).isEmpty());
  ui.answers = {kv::MsgResult::Yes};
  FrmMain->MnuExit->trigger();  // 是否放弃当前的工作，退出本软件? 是
  EXPECT_TRUE(JournalFiles(state.path()).isEmpty());
  ui.boxes.clear();
  Restart();
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(AllWindows(), (std::vector<Window>{{QString(), QStringLiteral("记录文件"), QString()}}));
}

TEST_F(JournalTest, AClosedWindowReopensAsItWas) {
  EXPECT_EQ(FrmMain->MnuReopenClosed->text(), QStringLiteral("恢复关闭的记录文件(&Reopen)"));
  EXPECT_EQ(FrmMain->MnuReopenClosed->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+T")));
  const QList<QAction*> items = FrmMain->MnuFile->actions();
  EXPECT_EQ(items.indexOf(FrmMain->MnuReopenClosed), items.indexOf(FrmMain->MnuClose) + 1);

  Start();
  WriteBytes(files.filePath("b.txt"), "file text\r\n");
  TFrmNote* onFile = Open(files.filePath("b.txt"));
  onFile->AppendLine(QStringLiteral("追加"));
  const Window first = Seen(onFile);
  TFrmNote* plain = FrmMain->NewRecordWindow();
  plain->AppendLine(QStringLiteral("后关闭的"));
  const Window second = Seen(plain);
  FrmMain->MdiClient->setActiveSubWindow(onFile);
  FrmMain->MnuClose->trigger();
  plain->CloseFile();
  FlushDeletes();
  ASSERT_EQ(FrmMain->RecordWindows().size(), 1);

  FrmMain->MnuReopenClosed->trigger();  // the most recently closed first
  FrmMain->MnuReopenClosed->trigger();
  ASSERT_EQ(FrmMain->RecordWindows().size(), 3);
  EXPECT_EQ(Seen(FrmMain->RecordWindows()[1]), second);
  EXPECT_EQ(Seen(FrmMain->RecordWindows()[2]), first);
  EXPECT_TRUE(ui.boxes.empty());

  FrmMain->MnuReopenClosed->trigger();
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, QStringLiteral("没有可以恢复的记录文件！"));
  EXPECT_EQ(ui.boxes[0].caption, QStringLiteral("系统提示信息"));
  EXPECT_EQ(ui.boxes[0].icon, kv::MsgIcon::Warning);
  EXPECT_EQ(FrmMain->RecordWindows().size(), 3);

  // A reopened window is journaled again; only the last 20 closed are kept.
  FrmMain->RecordWindows()[2]->AppendLine(QStringLiteral("再追加"));
  const Window reopened = Seen(FrmMain->RecordWindows()[2]);
  FrmMain->RecordWindows()[2]->CloseFile();
  for (int i = 0; i < kv::RecordJournal::kClosedKept; ++i) {
    TFrmNote* note = FrmMain->NewRecordWindow();
    note->AppendLine(QString::number(i));
    note->CloseFile();
  }
  FlushDeletes();
  ui.boxes.clear();
  for (int i = 0; i <= kv::RecordJournal::kClosedKept; ++i) FrmMain->MnuReopenClosed->trigger();
  EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("没有可以恢复的记录文件！")});
  EXPECT_EQ(Seen(FrmMain->RecordWindows()[2]).text, QStringLiteral("19\n"));
  for (const Window& w : AllWindows()) EXPECT_NE(w, reopened);
}

// Closed windows stay in the journal until 退出本软件: after an accident they can still be
// reopened, and are not asked about.
TEST_F(JournalTest, WindowsClosedBeforeAnAccidentCanBeReopened) {
  Start();
  for (const char* text : {"先关闭的", "后关闭的"}) {
    TFrmNote* note = FrmMain->NewRecordWindow();
    note->AppendLine(QString::fromUtf8(text));
    note->CloseFile();
    FlushDeletes();
    QTest::qWait(20);  // their journals' times tell the order
  }
  Restart();
  EXPECT_TRUE(ui.boxes.empty());
  FrmMain->MnuReopenClosed->trigger();
  FrmMain->MnuReopenClosed->trigger();
  ASSERT_EQ(FrmMain->RecordWindows().size(), 3);
  EXPECT_EQ(RecordText(FrmMain->RecordWindows()[1]), QStringLiteral("后关闭的\n"));
  EXPECT_EQ(RecordText(FrmMain->RecordWindows()[2]), QStringLiteral("先关闭的\n"));
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(JournalTest, ReopenWithoutAJournalWarns) {
  FrmMain->MnuReopenClosed->trigger();
  EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("没有可以恢复的记录文件！")});
}

// A window on a file names the file; its journal holds only the edits, and a file changed
// since is not taken for the window's text.
TEST_F(JournalTest, AWindowOnAFileKeepsNoCopyOfIt) {
  QByteArray big;
  for (int i = 0; i < 100000; ++i) big += "第" + QByteArray::number(i) + " line of the file\n";
  big = kv::EncodeCp936(QString::fromUtf8(big));
  WriteBytes(files.filePath("big.txt"), big);
  Start();
  TFrmNote* note = Open(files.filePath("big.txt"));
  note->Memo->setCaret({500, 0});
  note->Memo->insertText(QStringLiteral("插入"));
  note->AppendLine(QStringLiteral("结尾的记录"));
  const Window expected = Seen(note);
  kv::DestroyForms();
  const QStringList journals = JournalFiles(state.path());
  ASSERT_EQ(journals.size(), 1);
  EXPECT_LT(QFileInfo(journals[0]).size(), 4096) << "file of " << big.size() << " bytes";
  kv::CreateForms();
  Start();
  ASSERT_EQ(FrmMain->RecordWindows().size(), 2);
  EXPECT_EQ(Seen(FrmMain->RecordWindows()[1]), expected);
  ASSERT_FALSE(ui.progresses.empty());  // reading the file again may take long
  EXPECT_EQ(ui.progresses.back()->request.label, QStringLiteral("正在恢复记录窗口：") + files.filePath("big.txt"));
  EXPECT_FALSE(ui.progresses.back()->open);

  // The file changes behind the program's back, and the program ends once more.
  WriteBytes(files.filePath("big.txt"), big + "more");
  ui.boxes.clear();
  Restart();
  ASSERT_EQ(ui.boxes.size(), 2u);
  EXPECT_EQ(ui.boxes[0].text, kQuestion.arg(1));
  EXPECT_TRUE(ui.boxes[1].text.contains(files.filePath("big.txt"))) << ui.boxes[1].text.toStdString();
  EXPECT_TRUE(ui.boxes[1].text.contains(state.filePath("damaged"))) << ui.boxes[1].text.toStdString();
  EXPECT_EQ(FrmMain->RecordWindows().size(), 1);
  EXPECT_EQ(JournalFiles(state.filePath("damaged")).size(), 1);
}

TEST_F(JournalTest, UnreadableJournalsAreMovedAsideWithAMessage) {
  const QString ended = state.filePath("run-1-2-3");
  QDir().mkpath(ended);
  WriteBytes(ended + "/lock", "");
  WriteBytes(ended + "/w0001.kvj", "not a journal at all");
  WriteBytes(ended + "/w0002.kvj", QByteArray(kv::journal::kMagic, 8) + "\x05\0\0\0\x09garbage!!");
  kv::journal::JournalState state0;
  state0.snapshot = QStringLiteral("中断的恢复");
  state0.modified = true;
  WriteBytes(ended + "/w0003.kvj", kv::journal::EncodeJournal(state0));
  WriteBytes(ended + "/w0003.kvj.restoring", "");  // a restore that never finished
  // Folders of runs cut off while making them: an old one goes, one of this minute may be
  // another run's and stays.
  const QString oldMaking = state.filePath("making-run-4-5-6");
  const QString newMaking = state.filePath("making-run-7-8-9");
  QDir().mkpath(oldMaking);
  QDir().mkpath(newMaking);
  const struct timeval twoMinutesAgo[2] = {{::time(nullptr) - 120, 0}, {::time(nullptr) - 120, 0}};
  ASSERT_EQ(::utimes(QFile::encodeName(oldMaking).constData(), twoMinutesAgo), 0);
  Start();
  EXPECT_FALSE(QFileInfo::exists(oldMaking));
  EXPECT_TRUE(QFileInfo::exists(newMaking));
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].caption, QStringLiteral("系统提示"));
  EXPECT_EQ(ui.boxes[0].icon, kv::MsgIcon::Warning);
  for (const char* name : {"/w0001.kvj", "/w0002.kvj", "/w0003.kvj"})
    EXPECT_TRUE(ui.boxes[0].text.contains(ended + name)) << name;
  EXPECT_EQ(JournalFiles(state.filePath("damaged")).size(), 3);
  EXPECT_FALSE(QFileInfo::exists(ended));
  EXPECT_EQ(FrmMain->RecordWindows().size(), 1);
  ui.boxes.clear();
  Restart();  // never asked again
  EXPECT_TRUE(ui.boxes.empty());
}

// Another instance's folder is locked for as long as it runs (as a second program below).
TEST_F(JournalTest, ARunningInstanceKeepsItsJournals) {
  std::unique_ptr<kv::RunFolder> other = kv::RunFolder::Create(state.path());
  ASSERT_TRUE(other);
  kv::journal::JournalState unsaved;
  unsaved.snapshot = QStringLiteral("另一个实例的记录");
  unsaved.caption = QStringLiteral("记录文件");
  unsaved.modified = true;
  WriteBytes(other->path() + "/w0001.kvj", kv::journal::EncodeJournal(unsaved));
  Start();
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_TRUE(QFileInfo::exists(other->path() + "/w0001.kvj"));
  other.reset();  // that instance is killed
  Restart();
  EXPECT_EQ(Questions(), QStringList{kQuestion.arg(1)});
  ASSERT_EQ(FrmMain->RecordWindows().size(), 2);
  EXPECT_EQ(RecordText(FrmMain->RecordWindows()[1]), unsaved.snapshot);
}

// ---- Killed in a child process ------------------------------------------------------------

// What the child does, step by step: record output, typing, undoing; when churning, each record
// is undone again, so that the journal grows while the text does not and is compacted on the way.
QString Record(int i, int lines, int width) {
  QStringList record;
  for (int line = 0; line < lines; ++line)
    record << QStringLiteral("第%1条记录 第%2行 = %3 ").arg(i).arg(line).arg(i * 1.5).leftJustified(width, u'.');
  return record.join('\n');
}

void Step(TFrmNote* note, int i, bool churn) {
  if (churn) {
    if (i % 2 == 0) note->AppendLine(Record(i, 20, 100));
    else note->Memo->undo();
    return;
  }
  switch (i % 4) {
    case 0:
    case 1:
      note->AppendLine(Record(i, 20, 30));
      break;
    case 2:
      note->Memo->insertText(QStringLiteral("键%1").arg(i));
      break;
    case 3:
      note->Memo->undo();
      break;
  }
}

constexpr int kSteps = 1000;

// A child of this process running `work`, which reports each step done through a pipe and then
// waits to be killed.
class Child {
 public:
  explicit Child(const std::function<void(const std::function<void(int)>& report)>& work) {
    int pipe[2];
    if (::pipe(pipe) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(pipe[0]);
      work([out = pipe[1]](int done) {
        if (::write(out, &done, sizeof done) != sizeof done) ::_exit(1);
      });
      ::pause();  // killed here at the latest
      ::_exit(0);
    }
    ::close(pipe[1]);
    from_ = pipe[0];
  }
  ~Child() { kill(); }
  // The last step reported once it has reported `count` (or ended).
  int waitFor(int count) {
    int got = 0;
    while (done_ < count && ::read(from_, &got, sizeof got) == sizeof got) done_ = got;
    return done_;
  }
  // Kills it with SIGKILL; the last step it reported.
  int kill() {
    if (pid_ <= 0) return done_;
    ::kill(pid_, SIGKILL);
    int got = 0;
    while (::read(from_, &got, sizeof got) == sizeof got) done_ = got;
    ::close(from_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return done_;
  }

 private:
  pid_t pid_ = -1;
  int from_ = -1;
  int done_ = 0;
};

// Runs the steps in a child killed once it has done `killAfter`; how many it reported.
int RunAndKill(const QString& stateFolder, int killAfter, bool churn) {
  Child child([&](const std::function<void(int)>& report) {
    kv::StartRecordJournal(stateFolder);
    TFrmNote* note = FrmMain->RecordWindows().value(0);
    for (int i = 0; i < kSteps; ++i) {
      Step(note, i, churn);
      report(i + 1);
    }
  });
  child.waitFor(killAfter);
  return child.kill();
}

// The number of steps whose text `text` is, searched from `from` on; -1 when it is none.
int StepsGiving(const QString& text, int from, int to, bool churn) {
  TFrmNote note;
  for (int i = 0; i <= to; ++i) {
    if (i >= from && kv::MemoText(note.Memo) == text) return i;
    if (i < to) Step(&note, i, churn);
  }
  return -1;
}

TEST_F(JournalTest, KilledAtAnyMomentEveryRecordReportedIsRestored) {
  // New moments at every run; a failure names its seed.
  const quint32 seed = QRandomGenerator::global()->generate();
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  QRandomGenerator random(seed);
  std::vector<std::pair<int, bool>> points = {{1, false}, {2, false}, {3, false}, {4, false}, {100, false},
                                              {kSteps, false}, {kSteps, true}};
  for (int i = 0; i < 5; ++i) points.push_back({1 + random.bounded(kSteps), false});
  for (int i = 0; i < 5; ++i) points.push_back({500 + random.bounded(kSteps - 500), true});
  for (const auto& [point, churn] : points) {
    QTemporaryDir folder;
    const int done = RunAndKill(folder.path(), point, churn);
    ASSERT_GE(done, point);
    ui.boxes.clear();
    ui.answers = {kv::MsgResult::Yes};
    kv::StartRecordJournal(folder.path());
    ASSERT_EQ(FrmMain->RecordWindows().size(), 2) << point;
    // Everything reported done is there; the step under way at the kill may be too.
    const QString text = RecordText(FrmMain->RecordWindows()[1]);
    const int restored = StepsGiving(text, done, std::min(done + 1, kSteps), churn);
    EXPECT_TRUE(restored == done || restored == done + 1)
        << "killed after " << done << (churn ? " churning" : "") << ", restored " << restored;
    EXPECT_EQ(FrmMain->RecordWindows()[1]->windowTitle(), QStringLiteral("记录文件"));
    kv::DestroyForms();
    kv::CreateForms();
  }
}

TEST_F(JournalTest, ASecondProgramLeavesARunningOnesJournals) {
  QTemporaryDir folder;
  Child running([&](const std::function<void(int)>& report) {
    kv::StartRecordJournal(folder.path());
    FrmMain->RecordWindows().value(0)->AppendLine(QStringLiteral("运行中的实例"));
    report(1);
  });
  ASSERT_EQ(running.waitFor(1), 1);
  kv::StartRecordJournal(folder.path());
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(JournalFiles(folder.path()).size(), 1);
  running.kill();
  kv::DestroyForms();
  kv::CreateForms();
  kv::StartRecordJournal(folder.path());
  EXPECT_EQ(Questions(), QStringList{kQuestion.arg(1)});
  ASSERT_EQ(FrmMain->RecordWindows().size(), 2);
  EXPECT_EQ(RecordText(FrmMain->RecordWindows()[1]), QStringLiteral("运行中的实例\n"));
}

// A power cut loses what was not yet on the disk: whatever part of the journal's end is lost,
// the journal restores the window as it was at some step, never a mixture.
TEST_F(JournalTest, AJournalCutShortRestoresAnEarlierState) {
  QTemporaryDir folder;
  const int done = RunAndKill(folder.path(), 300, false);
  const QStringList journals = JournalFiles(folder.path());
  ASSERT_EQ(journals.size(), 1);
  const QByteArray bytes = ReadBytes(journals[0]);
  QRandomGenerator random(42);
  const QString copy = folder.filePath("copy");
  for (int trial = 0; trial < 5; ++trial) {
    QDir().mkpath(copy);
    WriteBytes(copy + "/lock", "");
    const qsizetype cut = bytes.size() - random.bounded(int(std::min<qsizetype>(bytes.size() - 8, 200000)));
    WriteBytes(copy + "/w0001.kvj", bytes.left(cut));
    const kv::journal::JournalRead read = kv::journal::ReadJournal(bytes.left(cut));
    ASSERT_EQ(read.status, kv::journal::JournalRead::Status::Ok) << cut;
    const QDir run(folder.path());
    for (const QString& name : run.entryList({"run-*"}, QDir::Dirs)) QDir(run.filePath(name)).removeRecursively();
    QDir().rename(copy, folder.filePath("run-cut"));
    ui.answers = {kv::MsgResult::Yes};
    kv::StartRecordJournal(folder.path());
    ASSERT_EQ(FrmMain->RecordWindows().size(), 2) << cut;
    EXPECT_GE(StepsGiving(RecordText(FrmMain->RecordWindows()[1]), 0, done + 1, false), 0) << cut;
    kv::DestroyForms();
    kv::CreateForms();
  }
}

// A journal that grows far beyond its window's text is rewritten as the text alone.
TEST_F(JournalTest, AJournalGrowingPastItsTextIsCompacted) {
  Start();
  TFrmNote* note = FrmMain->RecordWindows()[0];
  note->AppendLine(QStringLiteral("保留的记录"));
  qint64 written = 0;
  for (int i = 0; i < 400; ++i) {
    const QString record = Record(i, 20, 100);
    written += 2 * record.size();
    note->AppendLine(record);
    note->Memo->undo();
  }
  const QStringList journals = JournalFiles(state.path());
  ASSERT_EQ(journals.size(), 1);
  QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(journals[0]).size() < written / 2, 10000);
  note->AppendLine(QStringLiteral("压缩以后"));
  const Window expected = Seen(note);
  Restart();
  ASSERT_EQ(FrmMain->RecordWindows().size(), 2);
  EXPECT_EQ(Seen(FrmMain->RecordWindows()[1]), expected);
}

// ---- A journal that cannot be written -------------------------------------------------------

TEST_F(JournalTest, AStateFolderThatCannotBeMadeGivesOneWarning) {
  WriteBytes(files.filePath("home"), "a file where the folder should be");
  kv::StartRecordJournal(files.filePath("home") + "/kelvora");
  FrmMain->RecordWindows()[0]->AppendLine(QStringLiteral("照常记录"));
  QApplication::processEvents();
  FrmMain->RecordWindows()[0]->AppendLine(QStringLiteral("第二条"));
  QApplication::processEvents();
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].caption, QStringLiteral("系统提示"));
  EXPECT_EQ(ui.boxes[0].icon, kv::MsgIcon::Warning);
  EXPECT_EQ(RecordText(), QStringLiteral("照常记录\n第二条\n"));
}

TEST_F(JournalTest, AFullDiskGivesOneWarningAndTheProgramGoesOn) {
  const QString disk = files.filePath("disk");
  QDir().mkpath(disk);
  if (::mount("kelvora-journal-test", QFile::encodeName(disk).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
              "size=64k,mode=0700") != 0)
    GTEST_SKIP() << "mounting a small tmpfs is not allowed here: " << std::strerror(errno);
  struct Unmount {
    QString at;
    ~Unmount() { ::umount2(QFile::encodeName(at).constData(), MNT_DETACH); }
  } unmount{disk};
  kv::StartRecordJournal(disk + "/kelvora");
  TFrmNote* note = FrmMain->RecordWindows()[0];
  QString expected;
  for (int i = 0; i < 200; ++i) {
    const QString record = QStringLiteral("记录%1 ").arg(i).repeated(40);
    note->AppendLine(record);
    expected += record + '\n';
    QApplication::processEvents();
  }
  QTest::qWait(500);  // the flusher's failures are reported too, and only once
  QApplication::processEvents();
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].caption, QStringLiteral("系统提示"));
  EXPECT_TRUE(ui.boxes[0].text.contains(disk)) << ui.boxes[0].text.toStdString();
  EXPECT_EQ(RecordText(), expected);
}

}  // namespace

// A record of many thousand lines, and a paste of as many over a selection, reach the journal a
// piece at a time and come back exactly.
TEST_F(JournalTest, ALargeEditComesBackExactly) {
  Start();
  TFrmNote* records = FrmMain->RecordWindows().value(0);
  records->AppendLine(QStringLiteral("第一行"));
  QStringList lines;
  for (int i = 0; i < 10'000; ++i) lines << QStringLiteral("第%1行 line %1").arg(i);
  records->AppendLines({QStringLiteral("*****记录*****"), lines.join(u'\n'), QStringLiteral("=====")});
  records->Memo->setCaret({2, 3});
  records->Memo->setCaret({9'000, 1}, true);
  records->Memo->insertText(lines.mid(0, 9'000).join(u'\n'));
  const Window before = Seen(records);
  Restart();
  ASSERT_EQ(FrmMain->RecordWindows().size(), 2);
  EXPECT_EQ(Seen(FrmMain->RecordWindows()[1]), before);
}

// A window on a UTF-8 file comes back writing UTF-8, its mark kept, whether the journal names
// the file or holds the text; a window saved as code page 936 comes back writing that.
TEST_F(JournalTest, ARestoredWindowWritesItsFileInItsEncoding) {
  Start();
  const QByteArray mark("\xEF\xBB\xBF");
  WriteBytes(files.filePath("u.txt"), mark + QStringLiteral("第一行\r\n").toUtf8());
  TFrmNote* edited = Open(files.filePath("u.txt"));
  edited->AppendLine(QStringLiteral("记录"));
  WriteBytes(files.filePath("v.txt"), QStringLiteral("乙\r\n").toUtf8());
  TFrmNote* replaced = Open(files.filePath("v.txt"));
  replaced->Memo->setPlainText(QStringLiteral("全新"));
  Restart();
  ASSERT_EQ(FrmMain->RecordWindows().size(), 3);
  FrmMain->RecordWindows()[1]->SaveFile();
  FrmMain->RecordWindows()[2]->SaveFile();
  EXPECT_EQ(ReadBytes(files.filePath("u.txt")), mark + QStringLiteral("第一行\r\n记录\r\n").toUtf8());
  EXPECT_EQ(ReadBytes(files.filePath("v.txt")), QStringLiteral("全新").toUtf8());
}

// A file whose first NUL comes after a read block of lone LFs is read again as no text, by the
// window and by the restore alike: the restored window saves the file's bytes and the edit.
TEST_F(JournalTest, ARestoredWindowOnAFileThatIsNoTextSavesItsBytes) {
  Start();
  const QByteArray bytes = QByteArray("line\n").repeated(300000) + QByteArray("\0end", 4);
  WriteBytes(files.filePath("b.bin"), bytes);
  TFrmNote* note = Open(files.filePath("b.bin"));
  note->AppendLine(QStringLiteral("记录"));
  const Window expected = Seen(note);
  Restart();
  ASSERT_EQ(FrmMain->RecordWindows().size(), 2);
  EXPECT_EQ(Seen(FrmMain->RecordWindows()[1]), expected);
  FrmMain->RecordWindows()[1]->SaveFile();
  EXPECT_TRUE(ReadBytes(files.filePath("b.bin")) == bytes + "\r\n" + kv::EncodeCp936(QStringLiteral("记录")));
}
