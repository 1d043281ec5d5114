// The record windows' journal on the real windows: what a run that ended without 退出本软件 left
// is offered once and restored exactly; 否 and a confirmed exit leave nothing to ask about; a
// closed window reopens; a window on a file keeps no copy of it; unreadable journals are moved
// aside; a running instance's journals are never taken; the program killed at any moment (in a
// child process) loses no record; a full disk gives one warning.
#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMdiArea>
#include <QMenu>
#include <QProcess>
#include <QTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>

#include "app/RecordJournal.h"
#include "core/Cp936.h"
#include "core/journal/JournalReader.h"
#include "platform/JournalFolder.h"
#include "platform/Memo.h"
#include "platform/TextView.h"
#include "platform/WindowTitle.h"
#include "support/AppFixture.h"
#include "support/Files.h"
#include "support/Wait.h"

using kvtest::ReadBytes;
using kvtest::WriteBytes;

namespace {

// The first line of the restore question, after a crash or a kill, and after the main window
// was closed without 退出本软件.
const QString kAfterAccident = QStringLiteral("上次运行没有正常结束，有%1个记录窗口的内容没有保存：");
const QString kAfterClose = QStringLiteral("上次运行关闭主窗口或注销时没有退出本软件，有%1个记录窗口的内容没有保存：");
enum Choice { kRestore = 0, kLater = 1, kDiscard = 2 };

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

// The texts of all record windows, sorted: restored windows come in no set order.
QStringList SortedTexts() {
  QStringList texts;
  for (TFrmNote* note : FrmMain->RecordWindows()) texts << kv::MemoText(note->Memo);
  texts.sort();
  return texts;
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
  // The first line of every restore question asked.
  QStringList Questions() const {
    QStringList asked;
    for (const kv::ChoiceRequest& question : ui.choices)
      if (question.buttons.value(0) == QStringLiteral("恢复")) asked << question.text.section(u'\n', 0, 0);
    return asked;
  }
  void ClearShown() {
    ui.boxes.clear();
    ui.choices.clear();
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
  EXPECT_EQ(Questions(), QStringList{kAfterClose.arg(2)});
  ASSERT_EQ(ui.choices.size(), 1u);
  EXPECT_EQ(ui.choices[0].caption, QStringLiteral("系统提示"));
  EXPECT_TRUE(ui.boxes.empty());
  const std::vector<Window> shown = AllWindows();
  ASSERT_EQ(shown.size(), 3u);  // the start-up window and the two restored
  EXPECT_EQ(shown[1], unsaved[0]);
  EXPECT_EQ(shown[2], unsaved[1]);

  // Restored, they are still unsaved, and their journal goes on.
  FrmMain->RecordWindows()[2]->AppendLine(QStringLiteral("恢复以后"));
  const Window later = Seen(FrmMain->RecordWindows()[2]);
  ClearShown();
  Restart();
  EXPECT_EQ(Questions(), QStringList{kAfterClose.arg(2)});
  ASSERT_EQ(FrmMain->RecordWindows().size(), 3);
  EXPECT_EQ(Seen(FrmMain->RecordWindows()[2]), later);
  // The next 保存文件 writes to the same file without a dialog.
  FrmMain->RecordWindows()[2]->SaveFile();
  EXPECT_TRUE(ui.saveRequests.empty());
  EXPECT_EQ(kv::DecodeCp936(ReadBytes(files.filePath("a.txt"))), later.text);

  // Saved, the window names the file again and journals only what follows.
  FrmMain->RecordWindows()[2]->AppendLine(QStringLiteral("保存以后"));
  const Window afterSave = Seen(FrmMain->RecordWindows()[2]);
  ClearShown();
  Restart();
  EXPECT_EQ(Questions(), QStringList{kAfterClose.arg(2)});
  ASSERT_EQ(FrmMain->RecordWindows().size(), 3);
  EXPECT_EQ(Seen(FrmMain->RecordWindows()[2]), afterSave);
}

TEST_F(JournalTest, NoAndAConfirmedExitLeaveNothingToAskAbout) {
  Start();
  FrmMain->RecordWindows()[0]->AppendLine(QStringLiteral("一条记录"));
  ui.choiceAnswers = {kDiscard, 0};  // 放弃, and 放弃 once more
  Restart();
  EXPECT_EQ(Questions().size(), 1);
  EXPECT_EQ(FrmMain->RecordWindows().size(), 1);
  EXPECT_EQ(RecordText(), QString());
  ClearShown();
  Restart();
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_TRUE(ui.choices.empty());

  FrmMain->RecordWindows()[0]->AppendLine(QStringLiteral("又一条"));
  FrmMain->NewRecordWindow()->AppendLine(QStringLiteral("关闭的"));
  FrmMain->RecordWindows()[1]->CloseFile();
  FlushDeletes();
  ASSERT_FALSE(JournalFiles(state.path()).isEmpty());
  ui.answers = {kv::MsgResult::Yes};
  FrmMain->MnuExit->trigger();  // 是否放弃当前的工作，退出本软件? 是
  EXPECT_TRUE(JournalFiles(state.path()).isEmpty());
  ClearShown();
  Restart();
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(AllWindows(), (std::vector<Window>{{QString(), QStringLiteral("记录文件"), QString()}}));
}

// Discarding is never what Esc, closing the box or a slip does: 以后再说 and Esc keep every
// journal for the next start, 放弃 asks once more; the question names each window.
TEST_F(JournalTest, TheRestoreQuestionNamesTheWindowsAndOnlyAConfirmedDiscardLosesThem) {
  Start();
  TFrmNote* first = FrmMain->RecordWindows()[0];
  first->AppendLine(QStringLiteral("一条记录"));
  TFrmNote* second = FrmMain->NewRecordWindow();
  second->AppendLine(QStringLiteral("十个字的一条记录"));
  second->setWindowTitle(QStringLiteral("第二个窗口"));
  const std::vector<Window> unsaved = {Seen(first), Seen(second)};
  const QString today = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd"));

  struct Step {
    const char* name;
    std::deque<std::optional<int>> answers;  // nullopt: Esc
    int questions;                           // restore questions asked, 放弃's own not counted
  };
  const Step keeping[] = {
      {"Esc", {std::nullopt}, 1},
      {"以后再说", {kLater}, 1},
      {"放弃, then Esc on 确实要放弃吗", {kDiscard, std::nullopt, kLater}, 2},
      {"放弃, then 返回", {kDiscard, 1, kLater}, 2},
  };
  for (const Step& step : keeping) {
    ClearShown();
    ui.choiceAnswers = step.answers;
    Restart();
    EXPECT_EQ(Questions(), QStringList(step.questions, kAfterClose.arg(2))) << step.name;
    EXPECT_EQ(FrmMain->RecordWindows().size(), 1) << step.name;
    ASSERT_FALSE(ui.choices.empty());
    const kv::ChoiceRequest& question = ui.choices[0];
    EXPECT_EQ(question.buttons, (QStringList{"恢复", "以后再说", "放弃"}));
    EXPECT_EQ(question.defaultButton, kRestore);
    EXPECT_EQ(question.escapeButton, kLater);
    const QStringList lines = question.text.split(u'\n');
    ASSERT_EQ(lines.size(), 4) << question.text.toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("  记录文件（5个字符，最后修改于") + today)) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("  第二个窗口（9个字符，最后修改于") + today)) << lines[2].toStdString();
    if (step.questions == 2) {
      const kv::ChoiceRequest& confirm = ui.choices[1];
      EXPECT_EQ(confirm.buttons, (QStringList{"放弃", "返回"}));
      EXPECT_EQ(confirm.defaultButton, 1);
      EXPECT_EQ(confirm.escapeButton, 1);
    }
  }
  // Kept through all of that, they are all restored at last.
  ClearShown();
  Restart();
  ASSERT_EQ(FrmMain->RecordWindows().size(), 3);
  EXPECT_EQ(Seen(FrmMain->RecordWindows()[1]), unsaved[0]);
  EXPECT_EQ(Seen(FrmMain->RecordWindows()[2]), unsaved[1]);
  // A confirmed exit with journals kept for later loses nothing it was not asked about.
  ClearShown();
  ui.choiceAnswers = {kLater};
  Restart();
  ui.answers = {kv::MsgResult::Yes};
  FrmMain->MnuExit->trigger();
  ClearShown();
  Restart();
  EXPECT_EQ(Questions(), QStringList{kAfterClose.arg(2)});
  EXPECT_EQ(FrmMain->RecordWindows().size(), 3);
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
  ClearShown();
  for (int i = 0; i <= kv::RecordJournal::kClosedKept; ++i) FrmMain->MnuReopenClosed->trigger();
  EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("没有可以恢复的记录文件！")});
  EXPECT_EQ(Seen(FrmMain->RecordWindows()[2]).text, QStringLiteral("19\n"));
  for (const Window& w : AllWindows()) EXPECT_NE(w, reopened);
}

// The record is still being written by the journal's worker when the window closes and reopens.
TEST_F(JournalTest, AWindowClosedRightAfterALargeRecordReopensWithIt) {
  Start();
  TFrmNote* note = FrmMain->NewRecordWindow();
  note->AppendLine(QStringLiteral("前"));
  QStringList lines;
  for (int i = 0; i < 1'000'000; ++i) lines << QString::number(i);
  note->AppendLine(lines.join(u'\n'));
  const Window before = Seen(note);
  note->CloseFile();
  FlushDeletes();
  FrmMain->MnuReopenClosed->trigger();
  ASSERT_EQ(FrmMain->RecordWindows().size(), 2);
  EXPECT_EQ(Seen(FrmMain->RecordWindows()[1]), before);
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

  // The file changes behind the program's back, and the program ends once more: the copy kept
  // beside the journal gives the window back.
  WriteBytes(files.filePath("big.txt"), big + "more");
  ClearShown();
  Restart();
  EXPECT_EQ(Questions(), QStringList{kAfterClose.arg(1)});
  EXPECT_TRUE(ui.boxes.empty()) << ui.texts().join('\n').toStdString();
  ASSERT_EQ(FrmMain->RecordWindows().size(), 2);
  EXPECT_EQ(Seen(FrmMain->RecordWindows()[1]), expected);
}

// Whatever happens to the file of a window with unsaved edits, the window comes back exactly:
// from the file while it holds what the window read (its content decides, not its size or
// time), else from the copy kept beside the journal at the first edit. A window that comes back
// on a file changed since asks before its next 保存文件 overwrites that change.
TEST_F(JournalTest, UnsavedEditsComeBackWhateverHappenedToTheirFile) {
  const QByteArray content = kv::EncodeCp936(QStringLiteral("文件第一行\r\n第二行\r\n"));
  struct Change {
    const char* name;
    std::function<void(const QString& path)> act;
    bool asksBeforeSave;  // the file holds another program's change
  };
  const auto setTime = [](const QString& path, time_t when) {
    const struct timeval times[2] = {{when, 0}, {when, 0}};
    ::utimes(QFile::encodeName(path).constData(), times);
  };
  const Change changes[] = {
      {"nothing", [](const QString&) {}, false},
      {"a touch", [&](const QString& path) { setTime(path, ::time(nullptr) + 100); }, false},
      {"an identical rewrite", [&](const QString& path) {
         QFile::remove(path);
         WriteBytes(path, content);
       }, false},
      {"an appended line", [&](const QString& path) { WriteBytes(path, content + "appended\r\n"); }, true},
      {"a change of the same size, same time", [&](const QString& path) {
         const QFileInfo before(path);
         QByteArray changed = content;
         changed[0] = 'X';
         WriteBytes(path, changed);
         setTime(path, before.lastModified().toSecsSinceEpoch());
       }, true},
      {"a truncation", [](const QString& path) { WriteBytes(path, "half"); }, true},
      {"a FIFO in its place", [](const QString& path) {
         QFile::remove(path);
         ::mkfifo(QFile::encodeName(path).constData(), 0600);
       }, true},
      {"deletion", [](const QString& path) { QFile::remove(path); }, false},
      {"its folder renamed", [](const QString& path) {
         const QString folder = QFileInfo(path).absolutePath();
         QDir().rename(folder, folder + "-moved");
       }, false},
  };
  int n = 0;
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    const QString folder = files.filePath(QStringLiteral("c%1").arg(++n));
    QDir().mkpath(folder);
    const QString path = folder + "/a.txt";
    WriteBytes(path, content);
    kv::DestroyForms();
    kv::CreateForms();
    ClearShown();
    QTemporaryDir stateFolder;
    kv::StartRecordJournal(stateFolder.path());
    TFrmNote* note = Open(path);
    note->Memo->setCaret({1, 1});
    note->Memo->insertText(QStringLiteral("改"));
    note->AppendLine(QStringLiteral("记录"));
    const Window edited = Seen(note);
    kv::DestroyForms();
    change.act(path);

    kv::CreateForms();
    kv::StartRecordJournal(stateFolder.path());
    EXPECT_TRUE(ui.boxes.empty()) << ui.texts().join('\n').toStdString();
    ASSERT_EQ(FrmMain->RecordWindows().size(), 2);
    TFrmNote* restored = FrmMain->RecordWindows()[1];
    EXPECT_EQ(Seen(restored), edited);
    if (QFileInfo(folder).isDir() && (QFileInfo(path).isFile() || !QFileInfo::exists(path))) {
      ui.answers = {kv::MsgResult::No};  // 文件已被其他程序修改: not overwritten
      restored->SaveFile();
      const bool asked = ui.texts().join('\n').contains(QStringLiteral("文件已被其他程序修改"));
      EXPECT_EQ(asked, change.asksBeforeSave);
      if (!asked) {
        EXPECT_EQ(kv::DecodeCp936(ReadBytes(path)).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), edited.text);
      }
    }
    ui.answers.clear();
    kv::DestroyForms();
    kv::CreateForms();
  }
}

// A window whose journal holds its text (not its file) still knows the file as it last read or
// wrote it: after a restore, 保存文件 asks before it overwrites another program's change, and
// only then.
TEST_F(JournalTest, ARestoredWindowSeesAnotherProgramsChangeBeforeItSaves) {
  for (const bool changed : {false, true}) {
    SCOPED_TRACE(changed ? "changed by another program" : "unchanged");
    const QString path = files.filePath(changed ? "changed.txt" : "unchanged.txt");
    WriteBytes(path, "old text\r\n");
    kv::DestroyForms();
    kv::CreateForms();
    ClearShown();
    QTemporaryDir stateFolder;
    kv::StartRecordJournal(stateFolder.path());
    Open(path)->Memo->setPlainText(QStringLiteral("全新"));
    kv::DestroyForms();
    if (changed) WriteBytes(path, "another program's text\r\n");
    kv::CreateForms();
    kv::StartRecordJournal(stateFolder.path());
    ASSERT_EQ(FrmMain->RecordWindows().size(), 2);
    ui.answers = {kv::MsgResult::No};
    FrmMain->RecordWindows()[1]->SaveFile();
    EXPECT_EQ(ui.texts().join('\n').contains(QStringLiteral("文件已被其他程序修改")), changed);
    EXPECT_EQ(ReadBytes(path), changed ? QByteArray("another program's text\r\n") : kv::EncodeCp936(QStringLiteral("全新")));
    ui.answers.clear();
  }
}

TEST_F(JournalTest, UnreadableJournalsAreMovedAsideWithAMessage) {
  const QString ended = state.filePath("run-1-2-3");
  QDir().mkpath(ended);
  WriteBytes(ended + "/lock", "");
  WriteBytes(ended + "/w0001.kvj", "not a journal at all");
  WriteBytes(ended + "/w0002.kvj", QByteArray(kv::journal::kMagic, 8) + "\x05\0\0\0\x09garbage!!");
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
  for (const char* name : {"/w0001.kvj", "/w0002.kvj"})
    EXPECT_TRUE(ui.boxes[0].text.contains(ended + name)) << name;
  EXPECT_EQ(JournalFiles(state.filePath("damaged")).size(), 2);
  EXPECT_FALSE(QFileInfo::exists(ended));
  EXPECT_EQ(FrmMain->RecordWindows().size(), 1);
  ClearShown();
  Restart();  // never asked again
  EXPECT_TRUE(ui.boxes.empty());
}

// A flipped byte in the middle of a journal: the window comes back as it was before the damage,
// the message names the window, and the whole journal is kept in the damaged folder.
TEST_F(JournalTest, DamageInTheMiddleRestoresUpToItNamesTheWindowAndKeepsTheJournalWhole) {
  Start();
  TFrmNote* note = FrmMain->RecordWindows()[0];
  note->setWindowTitle(QStringLiteral("受损的窗口"));
  QStringList steps = {RecordText(note)};
  for (int i = 0; i < 10; ++i) {
    note->AppendLine(QStringLiteral("第%1条记录").arg(i));
    steps << RecordText(note);
  }
  kv::DestroyForms();
  const QStringList journals = JournalFiles(state.path());
  ASSERT_EQ(journals.size(), 1);
  QByteArray bytes = ReadBytes(journals[0]);
  const qsizetype middle = bytes.size() / 2;
  bytes[middle] = char(bytes[middle] ^ 0x04);
  WriteBytes(journals[0], bytes);

  kv::CreateForms();
  Start();
  ASSERT_EQ(FrmMain->RecordWindows().size(), 2);
  TFrmNote* restored = FrmMain->RecordWindows()[1];
  const qsizetype step = steps.indexOf(RecordText(restored));
  EXPECT_GT(step, 0);
  EXPECT_LT(step, steps.size() - 1);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_TRUE(ui.boxes[0].text.contains(QStringLiteral("受损的窗口"))) << ui.boxes[0].text.toStdString();
  const QStringList kept = JournalFiles(state.filePath("damaged"));
  ASSERT_EQ(kept.size(), 1);
  EXPECT_TRUE(ui.boxes[0].text.contains(kept[0])) << ui.boxes[0].text.toStdString();
  EXPECT_EQ(ReadBytes(kept[0]), bytes);

  // Journaled again from what it shows, it comes back as it is now, without a word.
  restored->AppendLine(QStringLiteral("恢复以后"));
  const Window later = Seen(restored);
  ClearShown();
  Restart();
  ASSERT_EQ(FrmMain->RecordWindows().size(), 2);
  EXPECT_EQ(Seen(FrmMain->RecordWindows()[1]), later);
  EXPECT_TRUE(ui.boxes.empty()) << ui.texts().join('\n').toStdString();
}

// Reopening a closed window while the start-up restore reads a file, or a run folder copied
// beside the original, never gives a window two journals: the next start offers each once.
TEST_F(JournalTest, AWindowIsNeverJournaledOrOfferedTwice) {
  WriteBytes(files.filePath("f.txt"), "file text\r\n");
  Start();
  TFrmNote* closing = FrmMain->NewRecordWindow();
  closing->AppendLine(QStringLiteral("关闭的窗口"));
  closing->CloseFile();
  FlushDeletes();
  TFrmNote* onFile = Open(files.filePath("f.txt"));
  onFile->AppendLine(QStringLiteral("文件上的修改"));
  FrmMain->RecordWindows()[0]->AppendLine(QStringLiteral("记录"));
  Restart();
  ASSERT_EQ(FrmMain->RecordWindows().size(), 3);

  // Ctrl+Shift+T while the window on the file is being read again.
  ClearShown();
  kv::DestroyForms();
  kv::CreateForms();
  QTimer::singleShot(0, [] { FrmMain->MnuReopenClosed->trigger(); });
  Start();
  QApplication::processEvents();
  ASSERT_EQ(FrmMain->RecordWindows().size(), 4);
  const QStringList shown = SortedTexts();
  EXPECT_TRUE(shown.contains(QStringLiteral("关闭的窗口\n"))) << shown.join('|').toStdString();
  ClearShown();
  Restart();
  EXPECT_EQ(Questions(), QStringList{kAfterClose.arg(3)});
  EXPECT_EQ(SortedTexts(), shown);

  // The run folder copied: one of each, the copies put aside.
  kv::DestroyForms();
  const QStringList runs = QDir(state.path()).entryList({"run-*"}, QDir::Dirs);
  for (const QString& run : runs)
    ASSERT_EQ(QProcess::execute("cp", {"-a", state.filePath(run), state.filePath("run-copy-" + run.mid(4))}), 0);
  kv::CreateForms();
  ClearShown();
  Start();
  EXPECT_EQ(Questions(), QStringList{kAfterClose.arg(3)});
  EXPECT_EQ(SortedTexts(), shown);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(JournalFiles(state.filePath("damaged")).size(), 3) << ui.boxes[0].text.toStdString();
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
  EXPECT_EQ(Questions(), QStringList{kAfterAccident.arg(1)});
  ASSERT_EQ(FrmMain->RecordWindows().size(), 2);
  EXPECT_EQ(RecordText(FrmMain->RecordWindows()[1]), unsaved.snapshot);
}

// ---- Another user's hand in the state folder -------------------------------------------------

// What another user may plant or change in the state folder, and whether the folder is refused
// for it (one message naming it) or the planted entries are merely left alone. The victim's
// files beside it must come through untouched either way.
struct Hostile {
  const char* name;
  std::function<void(const QString& state, const QString& victim)> plant;
  bool refused;
  QStringList leftAlone = {};  // entries of the state folder that must stay
};

constexpr uid_t kOtherUser = 65534;

void Chown(const QString& path) {
  ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), kOtherUser, kOtherUser), 0) << path.toStdString();
}

// A journal of an unsaved window that names the victim's file: restored, its next 保存文件 would
// overwrite it.
void PlantRun(const QString& run, const QString& victim) {
  QDir().mkpath(run);
  WriteBytes(run + "/lock", "");
  kv::journal::JournalState planted;
  planted.snapshot = QStringLiteral("planted");
  planted.fileName = victim + "/Documents/important.txt";
  planted.modified = true;
  WriteBytes(run + "/w0001.kvj", kv::journal::EncodeJournal(planted));
}

void Link(const QString& target, const QString& link) {
  ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
}

// Links to the victim's folders named as a half-made run (old enough to be cleaned up) and as a
// run whose lock can be taken.
void PlantLinks(const QString& state, const QString& victim) {
  Link(victim + "/Documents", state + "/making-evil");
  const struct timeval old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
  ::lutimes(QFile::encodeName(state + "/making-evil").constData(), old);
  Link(victim + "/any", state + "/run-evil");
}

class HostileFolderTest : public JournalTest {
 protected:
  void Check(const Hostile& c) {
    SCOPED_TRACE(c.name);
    const QString victim = files.filePath(QString::fromUtf8(c.name).toUtf8().toHex());
    QDir().mkpath(victim + "/Documents");
    QDir().mkpath(victim + "/any");
    WriteBytes(victim + "/Documents/important.txt", "the victim's work");
    WriteBytes(victim + "/any/lock", "not a journal's");
    ::chmod(QFile::encodeName(victim + "/Documents").constData(), 0755);
    const QString stateFolder = victim + "/state/kelvora";
    QDir().mkpath(victim + "/state");
    c.plant(stateFolder, victim);
    if (HasFatalFailure()) return;
    const QStringList before = QDir(stateFolder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);

    kv::DestroyForms();
    kv::CreateForms();
    ClearShown();
    kv::StartRecordJournal(stateFolder);
    FrmMain->RecordWindows()[0]->AppendLine(QStringLiteral("照常记录"));
    QApplication::processEvents();
    FrmMain->RecordWindows()[0]->AppendLine(QStringLiteral("第二条"));
    QApplication::processEvents();

    EXPECT_TRUE(Questions().isEmpty());
    EXPECT_EQ(FrmMain->RecordWindows().size(), 1);
    EXPECT_EQ(ReadBytes(victim + "/Documents/important.txt"), "the victim's work");
    EXPECT_EQ(ReadBytes(victim + "/any/lock"), "not a journal's");
    EXPECT_EQ(Mode(victim + "/Documents"), 0755);
    if (c.refused) {
      ASSERT_EQ(ui.boxes.size(), 1u);
      EXPECT_TRUE(ui.boxes[0].text.contains(stateFolder)) << ui.boxes[0].text.toStdString();
      EXPECT_EQ(ui.boxes[0].icon, kv::MsgIcon::Warning);
      EXPECT_EQ(QDir(stateFolder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot), before);
    } else {
      EXPECT_TRUE(ui.boxes.empty()) << ui.texts().join('\n').toStdString();
      const QStringList after = QDir(stateFolder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
      for (const QString& name : c.leftAlone) EXPECT_TRUE(after.contains(name)) << "removed " << name.toStdString();
    }
    EXPECT_EQ(RecordText(), QStringLiteral("照常记录\n第二条\n"));
  }
};

TEST_F(HostileFolderTest, AStateFolderOthersCanSteerIsRefusedAndPlantedLinksAreNeverFollowed) {
  const Hostile cases[] = {
      {"a state folder anybody can write to",
       [](const QString& state, const QString& victim) {
         QDir().mkpath(state);
         PlantRun(state + "/run-1-1-1", victim);
         PlantLinks(state, victim);
         ::chmod(QFile::encodeName(state).constData(), 0777);
       },
       true},
      {"a state folder its group can write to",
       [](const QString& state, const QString& victim) {
         QDir().mkpath(state);
         PlantRun(state + "/run-1-1-1", victim);
         ::chmod(QFile::encodeName(state).constData(), 0770);
       },
       true},
      {"a state folder that is a link to one of the user's own",
       [](const QString& state, const QString& victim) {
         QDir().mkpath(victim + "/mine");
         ::chmod(QFile::encodeName(victim + "/mine").constData(), 0755);
         Link(victim + "/mine", state);
       },
       true},
      {"a state folder that is a file",
       [](const QString& state, const QString&) { WriteBytes(state, "a file"); }, true},
      {"links planted in the user's own state folder",
       [](const QString& state, const QString& victim) {
         QDir().mkpath(state);
         ::chmod(QFile::encodeName(state).constData(), 0700);
         PlantLinks(state, victim);
         // A run folder whose journal and lock are links to the victim's files.
         QDir().mkpath(state + "/run-2-2-2");
         Link(victim + "/any/lock", state + "/run-2-2-2/lock");
         QDir().mkpath(state + "/run-3-3-3");
         WriteBytes(state + "/run-3-3-3/lock", "");
         Link(victim + "/Documents/important.txt", state + "/run-3-3-3/w0001.kvj");
       },
       false,
       {"making-evil", "run-evil", "run-2-2-2"}},
  };
  for (const Hostile& c : cases) Check(c);
  // The folder linked to is left as it was, not made private.
  for (const QString& name : QDir(files.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    if (QFileInfo::exists(files.filePath(name + "/mine"))) {
      EXPECT_EQ(Mode(files.filePath(name + "/mine")), 0755);
    }
}

// Entries of another user: only root can make them here; root itself, run with a user's HOME,
// must refuse that user's state folder too.
TEST_F(HostileFolderTest, AnotherUsersStateFolderOrEntriesAreNeverUsed) {
  if (::geteuid() != 0) GTEST_SKIP() << "making files of another user needs root";
  const Hostile cases[] = {
      {"a state folder of another user",
       [](const QString& state, const QString& victim) {
         QDir().mkpath(state);
         PlantRun(state + "/run-1-1-1", victim);
         ::chmod(QFile::encodeName(state).constData(), 0700);
         Chown(state);
       },
       true},
      {"another user's run folder and journal in the user's own state folder",
       [](const QString& state, const QString& victim) {
         QDir().mkpath(state);
         ::chmod(QFile::encodeName(state).constData(), 0700);
         PlantRun(state + "/run-1-1-1", victim);
         Chown(state + "/run-1-1-1");
         Chown(state + "/run-1-1-1/lock");
         Chown(state + "/run-1-1-1/w0001.kvj");
         // Another user's journal in a run folder of the user's own.
         PlantRun(state + "/run-2-2-2", victim);
         Chown(state + "/run-2-2-2/w0001.kvj");
       },
       false,
       {"run-1-1-1"}},
  };
  for (const Hostile& c : cases) Check(c);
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
  // The last step reported once it has reported `count` (or ended, or said nothing for two
  // minutes: a child that hangs fails the test instead of holding it).
  int waitFor(int count) {
    int got = 0;
    pollfd from{from_, POLLIN, 0};
    while (done_ < count && ::poll(&from, 1, 120'000) > 0 && ::read(from_, &got, sizeof got) == sizeof got)
      done_ = got;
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
    ClearShown();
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
  EXPECT_EQ(Questions(), QStringList{kAfterAccident.arg(1)});
  ASSERT_EQ(FrmMain->RecordWindows().size(), 2);
  EXPECT_EQ(RecordText(FrmMain->RecordWindows()[1]), QStringLiteral("运行中的实例\n"));
}

// A restore killed at any moment loses no window: each journal stays until its window is
// restored and journaled again, and the next start offers all of them again.
TEST_F(JournalTest, ARestoreKilledAtAnyMomentIsOfferedAgainWhole) {
#if defined(__SANITIZE_THREAD__)
  // Its children start and end many restores' threads after the fork, which ThreadSanitizer's
  // thread registry does not survive ("dup thread with used id"); the restore's threads are
  // checked for races by the other restore tests.
  GTEST_SKIP() << "ThreadSanitizer cannot follow threads of a forked child that restores";
#endif
  std::vector<QString> texts;
  for (int w = 0; w < 3; ++w) texts.push_back(Record(w, 60'000, 30));
  std::sort(texts.begin(), texts.end());
  auto plant = [&](const QString& folder) {
    const QString run = folder + "/run-1-1-1";
    QDir().mkpath(run);
    WriteBytes(run + "/lock", "");
    for (int w = 0; w < 3; ++w) {
      kv::journal::JournalState unsaved;
      unsaved.snapshot = texts[size_t(w)];
      unsaved.caption = QStringLiteral("窗口%1").arg(w);
      unsaved.modified = true;
      WriteBytes(run + QStringLiteral("/w000%1.kvj").arg(w + 1), kv::journal::EncodeJournal(unsaved));
    }
  };
  // How long a whole restore takes, to kill within it.
  qint64 restoreMs = 0;
  {
    QTemporaryDir folder;
    plant(folder.path());
    QElapsedTimer clock;
    Child child([&](const std::function<void(int)>& report) {
      report(1);
      kv::StartRecordJournal(folder.path());
      report(2);
    });
    child.waitFor(1);
    clock.start();
    ASSERT_EQ(child.waitFor(2), 2);
    restoreMs = std::max<qint64>(clock.elapsed(), 1);
  }
  const quint32 seed = QRandomGenerator::global()->generate();
  SCOPED_TRACE(::testing::Message() << "seed " << seed << ", a restore takes " << restoreMs << " ms");
  QRandomGenerator random(seed);
  for (int trial = 0; trial < 8; ++trial) {
    QTemporaryDir folder;
    plant(folder.path());
    const int killAfterUs = int(random.bounded(quint32(restoreMs * 1000)));
    {
      Child child([&](const std::function<void(int)>& report) {
        report(1);
        kv::StartRecordJournal(folder.path());
      });
      child.waitFor(1);
      ::usleep(useconds_t(killAfterUs));
    }  // killed
    kv::DestroyForms();
    kv::CreateForms();
    ClearShown();
    kv::StartRecordJournal(folder.path());
    EXPECT_EQ(Questions().size(), 1) << "killed after " << killAfterUs << " us";
    // Each once, in whatever order the journals now lie in.
    std::vector<QString> restored;
    for (TFrmNote* note : FrmMain->RecordWindows().mid(1)) restored.push_back(RecordText(note));
    std::sort(restored.begin(), restored.end());
    EXPECT_EQ(restored, texts) << "killed after " << killAfterUs << " us";
    EXPECT_TRUE(JournalFiles(folder.filePath("damaged")).isEmpty());
  }
}

// A record written to the journal in pieces is one unit: killed at any moment while it is
// written, the window comes back with all of it or none of it, never a torn record.
// The record is written by the journal's worker after AppendLine returned, and the line after it
// waits behind it: a kill at any moment of that write gives the window without the record or with
// all of it, and never the later line without it.
TEST_F(JournalTest, ALargeRecordKilledWhileJournaledComesBackWholeOrNotAtAll) {
#if defined(__SANITIZE_THREAD__)
  // Its children are killed while the journal's worker writes, and ThreadSanitizer's runtime in
  // a forked child that goes on with threads sometimes hangs or stops on Qt's own threads; the
  // background write is checked for races by the journal writer's tests.
  GTEST_SKIP() << "ThreadSanitizer cannot follow the threads of a forked child killed mid-write";
#endif
  const QString record = Record(7, 120'000, 40);
  auto work = [&](const QString& folder) {
    return [&, folder](const std::function<void(int)>& report) {
      kv::StartRecordJournal(folder);
      TFrmNote* note = FrmMain->RecordWindows().value(0);
      note->AppendLine(QStringLiteral("之前"));
      report(1);
      note->AppendLine(record);
      note->AppendLine(QStringLiteral("之后"));
      report(2);
      // The journal's worker has written the record once the line after it is in the journal.
      for (bool written = false; !written; ::usleep(10'000)) {
        for (const QString& path : JournalFiles(folder)) {
          QFile file(path);
          const kv::journal::JournalRead read =
              kv::journal::ReadJournal(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
          const auto& edits = read.state.edits;
          written = written || (!edits.empty() && edits.back().text.contains(QStringLiteral("之后")));
        }
      }
      report(3);
    };
  };
  qint64 writeUs = 0;
  {
    QTemporaryDir folder;
    QElapsedTimer clock;
    Child child(work(folder.path()));
    child.waitFor(1);
    clock.start();
    ASSERT_EQ(child.waitFor(3), 3);
    writeUs = std::max<qint64>(clock.nsecsElapsed() / 1000, 1);
  }
  const quint32 seed = QRandomGenerator::global()->generate();
  SCOPED_TRACE(::testing::Message() << "seed " << seed << ", the record takes " << writeUs << " us");
  QRandomGenerator random(seed);
  const QString before = QStringLiteral("之前\n");
  const QString whole = before + record + QStringLiteral("\n之后\n");
  for (int trial = 0; trial < 10; ++trial) {
    QTemporaryDir folder;
    const int killAfterUs = int(random.bounded(quint32(writeUs)));
    int reported = 0;
    {
      Child child(work(folder.path()));
      child.waitFor(1);
      ::usleep(useconds_t(killAfterUs));
      reported = child.kill();
    }
    kv::DestroyForms();
    kv::CreateForms();
    kv::StartRecordJournal(folder.path());
    ASSERT_EQ(FrmMain->RecordWindows().size(), 2) << "killed after " << killAfterUs << " us";
    const QString text = RecordText(FrmMain->RecordWindows()[1]);
    EXPECT_TRUE(text == before || text == before + record + '\n' || text == whole)
        << "killed after " << killAfterUs << " us: " << text.size() << " of " << whole.size() << " characters";
    if (reported == 3) {
      EXPECT_EQ(text, whole);
    }
  }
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
    kv::StartRecordJournal(folder.path());
    ASSERT_EQ(FrmMain->RecordWindows().size(), 2) << cut;
    EXPECT_GE(StepsGiving(RecordText(FrmMain->RecordWindows()[1]), 0, done + 1, false), 0) << cut;
    kv::DestroyForms();
    kv::CreateForms();
  }
}

// A journal that grows far beyond its window's text is rewritten as the text alone, and keeps
// what the window writes its file in: a window on a UTF-8 file still writes UTF-8.
TEST_F(JournalTest, AJournalGrowingPastItsTextIsCompacted) {
  WriteBytes(files.filePath("u.txt"), QStringLiteral("第一行\r\n").toUtf8());
  Start();
  TFrmNote* note = Open(files.filePath("u.txt"));
  ASSERT_EQ(note->Encoding(), kv::TextEncoding::Utf8);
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
  ASSERT_TRUE(kvtest::WaitFor([&] { return QFileInfo(journals[0]).size() < written / 2; }))
      << "never compacted: " << QFileInfo(journals[0]).size() << " bytes";
  note->AppendLine(QStringLiteral("压缩以后"));
  const Window expected = Seen(note);
  Restart();
  ASSERT_EQ(FrmMain->RecordWindows().size(), 2);
  EXPECT_EQ(Seen(FrmMain->RecordWindows()[1]), expected);
  FrmMain->RecordWindows()[1]->SaveFile();
  EXPECT_EQ(ReadBytes(files.filePath("u.txt")), QString(expected.text).replace(u'\n', QStringLiteral("\r\n")).toUtf8());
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

// A full disk: one warning, the program goes on, and the next start gives the window back as it
// was at its last whole change and says the later changes are missing. A state folder that
// became read-only still gives the windows back, keeps their journals and says so.
TEST_F(JournalTest, AFullOrReadOnlyDiskSaysWhatWasKeptAndWhatWasNot) {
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
  QStringList steps = {QString()};
  QString expected;
  for (int i = 0; i < 200; ++i) {
    const QString record = QStringLiteral("记录%1 ").arg(i).repeated(40);
    note->AppendLine(record);
    expected += record + '\n';
    steps << expected;
    QApplication::processEvents();
  }
  QTest::qWait(500);  // the flusher's failures are reported too, and only once
  QApplication::processEvents();
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].caption, QStringLiteral("系统提示"));
  EXPECT_TRUE(ui.boxes[0].text.contains(disk)) << ui.boxes[0].text.toStdString();
  EXPECT_EQ(RecordText(), expected);

  kv::DestroyForms();
  kv::CreateForms();
  ClearShown();
  kv::StartRecordJournal(disk + "/kelvora");
  ASSERT_EQ(ui.choices.size(), 1u);
  EXPECT_TRUE(ui.choices[0].text.contains(QStringLiteral("最后的修改没有完整写入日志，不能恢复")))
      << ui.choices[0].text.toStdString();
  ASSERT_EQ(FrmMain->RecordWindows().size(), 2);
  const QString restored = RecordText(FrmMain->RecordWindows()[1]);
  const qsizetype step = steps.indexOf(restored);
  EXPECT_GT(step, 0) << restored.size() << " characters, no whole record";
  EXPECT_LT(step, steps.size() - 1);

  // Read-only now: the window still comes back, and its journal stays for the next start.
  kv::DestroyForms();
  ASSERT_EQ(::mount(nullptr, QFile::encodeName(disk).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
      << std::strerror(errno);
  for (int start = 0; start < 2; ++start) {
    kv::CreateForms();
    ClearShown();
    kv::StartRecordJournal(disk + "/kelvora");
    QApplication::processEvents();
    EXPECT_EQ(ui.choices.size(), 1u) << start;
    ASSERT_EQ(FrmMain->RecordWindows().size(), 2) << start;
    EXPECT_EQ(RecordText(FrmMain->RecordWindows()[1]), restored) << start;
    EXPECT_TRUE(ui.texts().join('\n').contains(QStringLiteral("上次的日志都保留着"))) << ui.texts().join('\n').toStdString();
    kv::DestroyForms();
  }
  kv::CreateForms();
}

}  // namespace

// A record of many thousand lines, and a paste of as many over a selection, reach the journal a
// piece at a time and come back exactly.
// Large changes are written by the journal's worker; what is typed after one waits behind it.
TEST_F(JournalTest, ALargeEditComesBackExactly) {
  Start();
  QStringList lines;
  for (int i = 0; i < 30'000; ++i) lines << QStringLiteral("第%1行 line %1").arg(i);
  const QString longLine(300'000, u'长');
  const std::vector<std::pair<const char*, std::function<void(TFrmNote*)>>> changes = {
      {"a record and a selection replaced",
       [&](TFrmNote* note) {
         note->AppendLine(QStringLiteral("第一行"));
         note->AppendLines({QStringLiteral("*****记录*****"), lines.join(u'\n'), QStringLiteral("=====")});
         note->Memo->setCaret({2, 3});
         note->Memo->setCaret({9'000, 1}, true);
         note->Memo->insertText(lines.mid(0, 9'000).join(u'\n'));
       }},
      {"a window's first change", [&](TFrmNote* note) { note->AppendLines(lines); }},
      {"one long line pasted",
       [&](TFrmNote* note) {
         note->AppendLine(QStringLiteral("前"));
         note->Memo->setCaret({0, 1});
         note->Memo->insertText(longLine);
       }},
      {"the whole text replaced",
       [&](TFrmNote* note) {
         note->AppendLine(QStringLiteral("前"));
         note->Memo->setPlainText(lines.join(u'\n'));
       }},
  };
  for (const auto& [name, change] : changes) {
    TFrmNote* note = FrmMain->NewRecordWindow();
    change(note);
    note->Memo->setCaret(note->Memo->store().end());
    note->Memo->insertText(QStringLiteral("键"));
    note->Memo->insertText(QStringLiteral("入"));
    const Window before = Seen(note);
    Restart();
    ASSERT_EQ(FrmMain->RecordWindows().size(), 2) << name;
    EXPECT_EQ(Seen(FrmMain->RecordWindows()[1]), before) << name;
    Restart();  // the restored window is journaled again
    ASSERT_EQ(FrmMain->RecordWindows().size(), 2) << name;
    EXPECT_EQ(Seen(FrmMain->RecordWindows()[1]), before) << name;
    kv::DestroyForms();
    kv::CreateForms();
    FrmMain->showMaximized();
    QDir(state.path()).removeRecursively();
    Start();
  }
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
