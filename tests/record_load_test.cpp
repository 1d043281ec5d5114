// Opening files into a record window: read on a worker thread, shown as it arrives, and only a
// completed read changes the window — a cancel, a slow device or too little memory leave it
// exactly as it was, so that nothing the user had is lost. What is asked of the window meanwhile
// waits for the read; a file changed while read, or one in UTF-8, is told of; and what cannot be
// added for want of memory is reported instead of lost.
#include <QClipboard>
#include <QDialog>
#include <QMenu>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/ByteEscape.h"
#include "core/Cp936.h"
#include "core/TextEncoding.h"
#include "forms/RecordOutput.h"
#include "forms/RecordSink.h"
#include "platform/Memo.h"
#include "platform/WindowTitle.h"
#include "support/AppFixture.h"
#include "support/FailingAlloc.h"
#include "support/Files.h"
#include "support/Wait.h"
#include "textgen/UFrmGenStrs.h"

using kvtest::AppTest;
using kvtest::ReadBytes;
using kvtest::WriteBytes;

namespace {

// What the user can see of a record window.
struct WindowState {
  QString text;
  QString caption;
  QString fileName;
  kv::TextCursor caret;
  friend bool operator==(const WindowState&, const WindowState&) = default;
};

void PrintTo(const WindowState& s, std::ostream* out) {
  *out << "{text " << s.text.left(40).toStdString() << (s.text.size() > 40 ? "…" : "") << ", caption "
       << s.caption.toStdString() << ", FileName " << s.fileName.toStdString() << ", caret " << s.caret.line << ":"
       << s.caret.column << "}";
}

WindowState StateOf(TFrmNote* note) {
  return {kv::MemoText(note->Memo), note->windowTitle(), note->FileName, note->Memo->caret()};
}

// Runs check in a child whose address space may grow by room bytes more than it has mapped now;
// the child's exit code (0: the check passed).
int UnderAddressLimit(rlim_t room, const std::function<int()>& check) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) return 98;
  if (child == 0) {
    FILE* statm = std::fopen("/proc/self/statm", "r");
    long long pages = 0;
    if (!statm || std::fscanf(statm, "%lld", &pages) != 1) ::_exit(90);
    std::fclose(statm);
    const rlim_t cap = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + room;
    const rlimit limit{cap, cap};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(91);
    const int code = check();
    std::fflush(nullptr);
    ::_exit(code);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return 99;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// Lets what was put off until the event loop runs again happen, closed windows destroyed too.
void LetEventsRun() {
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

class RecordLoadTest : public AppTest {
 protected:
  QString path(const QString& name) const { return dir_.filePath(name); }

  // The first record window with a file opened into it and a line added since.
  TFrmNote* WindowWithWork() {
    WriteBytes(path("kept.txt"), "kept\r\n\xD6\xD0\xCE\xC4\r\n");
    ui.openAnswers = {path("kept.txt")};
    FrmMain->MnuOpen->trigger();
    EXPECT_TRUE(ReadsEnded());
    TFrmNote* note = FrmMain->RecordWindows().value(0);
    note->AppendLine(QStringLiteral("typed since"));
    note->Memo->setCaret({1, 1});
    EXPECT_EQ(kv::MemoText(note->Memo), QStringLiteral("kept\n中文\ntyped since\n"));
    ui.boxes.clear();
    return note;
  }

  // A FIFO and a writer that holds it open: what is not written, a read waits for.
  int HeldFifo(const QString& fifo) {
    EXPECT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    return ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK);
  }

  QTemporaryDir dir_;
};

// With the real progress dialog: the program goes on answering while a read waits for bytes
// that do not come (or come one a second, leaving the dialog's value as it was), and the
// dialog's 取消 ends the read and puts the window back as it was.
TEST_F(RecordLoadTest, TheRealProgressDialogCancelsAStalledRead) {
  TFrmNote* note = WindowWithWork();
  const WindowState before = StateOf(note);
  ui.realProgress = true;
  for (const bool dribbles : {false, true}) {
    SCOPED_TRACE(dribbles ? "a byte a second" : "a writer that never writes");
    const QString fifo = path(dribbles ? "dribble.fifo" : "silent.fifo");
    const int writer = HeldFifo(fifo);
    ASSERT_GE(writer, 0);
    std::atomic<bool> stop{false};
    std::thread dribble;
    if (dribbles) {
      dribble = std::thread([&] {
        for (int tenths = 0; !stop; ++tenths) {
          if (tenths % 10 == 0 && ::write(writer, "x", 1) != 1) return;
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
      });
    }
    int shownTicks = 0, ticks = 0;
    bool clicked = false;
    QString shownAtCancel;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
      auto* dialog = FrmMain->findChild<QProgressDialog*>();
      if (++ticks > 300) ::close(writer);  // never shown: end the read rather than hang
      if (!dialog || !dialog->isVisible()) return;
      // Over two seconds with bytes coming, several of them without any.
      if (++shownTicks < (dribbles ? 25 : 5)) return;
      EXPECT_TRUE(dialog->isModal());
      EXPECT_EQ(dialog->labelText(), QStringLiteral("正在打开文件：%1").arg(fifo));
      shownAtCancel = kv::MemoText(note->Memo);
      auto* cancel = dialog->findChild<QPushButton*>();
      ASSERT_NE(cancel, nullptr);
      EXPECT_EQ(cancel->text(), QStringLiteral("取消"));
      QTest::mouseClick(cancel, Qt::LeftButton);
      clicked = true;
      user.stop();
    });
    user.start(100);
    ui.openAnswers = {fifo};
    FrmMain->MnuOpen->trigger();
    ASSERT_TRUE(ReadsEnded());
    user.stop();
    stop = true;
    if (dribble.joinable()) dribble.join();
    ::close(writer);
    EXPECT_TRUE(clicked);
    // The bytes that came were taken in while the dialog was up: the window showed the read
    // text (the line not ended yet, so nothing) instead of its own.
    EXPECT_EQ(shownAtCancel, dribbles ? QString() : before.text);
    EXPECT_FALSE(note->Loading());
    EXPECT_EQ(FrmMain->findChild<QProgressDialog*>(), nullptr);
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(StateOf(note), before);
  }
}

// Typing, record output, commands and a close given to a window while a file is read into it are
// carried out in order once the read has ended: on the text read, or on the old text after a
// cancel.
TEST_F(RecordLoadTest, WhatIsAskedOfALoadingWindowHappensWhenTheLoadEnds) {
  for (const bool completes : {true, false}) {
    SCOPED_TRACE(completes ? "the read completes" : "the read is cancelled");
    TFrmNote* note = FrmMain->NewRecordWindow();
    note->AppendLine(QStringLiteral("旧的"));
    const QPointer<TFrmNote> alive(note);
    const QString fifo = path(completes ? "completes.fifo" : "cancelled.fifo");
    const int writer = HeldFifo(fifo);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "read\r\n", 6), 6);
    const QString saved = path(completes ? "completes.txt" : "cancelled.txt");
    bool asked = false;
    ui.saveRequests.clear();
    ui.onProgress = [&](kvtest::ProgressSeen& progress) {
      if (asked || progress.values.size() < 3) return;
      asked = true;
      EXPECT_TRUE(note->Loading());
      // Its menu offers what reads the text (copy, select all), nothing that would be refused.
      const std::unique_ptr<QMenu> menu(note->Memo->createStandardContextMenu());
      QStringList offered;
      for (const QAction* action : menu->actions())
        if (!action->isSeparator()) offered << action->text();
      EXPECT_EQ(offered.size(), 2) << offered.join(u'|').toStdString();
      QTest::keyClicks(note->Memo, "ab");
      QInputMethodEvent committed;
      committed.setCommitString(QStringLiteral("中"));
      QCoreApplication::sendEvent(note->Memo, &committed);
      ASSERT_EQ(kv::CurrentRecordSink()->FindRecordWindow(), note);
      QDialog calculator;
      EXPECT_TRUE(kv::RecordOutput(&calculator, QStringLiteral("*****记录*****"), {QStringLiteral("结果：1")},
                                   kv::NoRecordWindow::Message));
      ui.saveAnswers = {saved};
      FrmMain->MnuSaveAs->trigger();
      EXPECT_FALSE(note->close());
      // Once its close waits, the window takes no more record output.
      EXPECT_NE(kv::CurrentRecordSink()->FindRecordWindow(), note);
      EXPECT_TRUE(ui.saveRequests.empty());
      if (completes) ::close(writer);
      else progress.cancel();
    };
    ui.openAnswers = {fifo};
    FrmMain->MnuOpen->trigger();
    ASSERT_TRUE(ReadsEnded());
    ui.onProgress = nullptr;
    if (!completes) ::close(writer);
    ASSERT_TRUE(asked);
    LetEventsRun();
    EXPECT_TRUE(ui.boxes.empty()) << ui.texts().join(u'|').toStdString();
    EXPECT_EQ(ui.saveRequests.size(), 1u);
    const QString record = QStringLiteral("*****记录*****\n结果：1\n%1\n").arg(kv::Separator());
    // Typed at the caret: the start of the text read, or where it was in the old text (there the
    // record starts a line of its own).
    const QString expected =
        completes ? QStringLiteral("ab中read\n") + record : QStringLiteral("旧的\nab中\n") + record.chopped(1);
    EXPECT_EQ(ReadBytes(saved), kv::EncodeCp936(expected));
    EXPECT_TRUE(alive.isNull());
  }
}

// The first lines show while the rest is still to come; a cancel then puts the old text back.
TEST_F(RecordLoadTest, TheFirstLinesShowAtOnceAndACancelPutsTheOldTextBack) {
  TFrmNote* note = WindowWithWork();
  const WindowState before = StateOf(note);
  const QString fifo = path("slow.fifo");
  const int writer = HeldFifo(fifo);
  ASSERT_GE(writer, 0);
  QByteArray first;
  for (int i = 0; i < 3000; ++i) first += "first line " + QByteArray::number(i) + "\r\n";
  ASSERT_EQ(::write(writer, first.constData(), size_t(first.size())), first.size());

  QString shownWhileLoading;
  ui.onProgress = [&](kvtest::ProgressSeen& progress) {
    if (note->Memo->store().lineCount() > 1000 && shownWhileLoading.isEmpty()) {
      shownWhileLoading = note->Memo->store().line(0) + u'|' + note->Memo->store().line(999);
      progress.cancel();
    } else if (progress.values.size() > 500) {
      progress.cancel();  // the lines never came: fail below rather than wait
    }
  };
  ui.openAnswers = {fifo};
  FrmMain->MnuOpen->trigger();
  ASSERT_TRUE(ReadsEnded());
  ::close(writer);
  EXPECT_EQ(shownWhileLoading, QStringLiteral("first line 0|first line 999"));
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(StateOf(note), before);
  // The old text is the window's own again: it can be edited and saved.
  note->AppendLine(QStringLiteral("after"));
  FrmMain->MnuSave->trigger();
  EXPECT_EQ(ReadBytes(path("kept.txt")), QByteArray("kept\r\n\xD6\xD0\xCE\xC4\r\ntyped since\r\nafter\r\n"));
}

// The open command returns while the file is still read: the read goes on by its signals, in
// the program's own event loop, and the window scrolls and paints what it has meanwhile.
TEST_F(RecordLoadTest, TheWindowScrollsAndPaintsWhileAFileIsRead) {
  TFrmNote* note = FrmMain->NewRecordWindow();
  const QString fifo = path("scrolled.fifo");
  const int writer = HeldFifo(fifo);
  ASSERT_GE(writer, 0);
  QByteArray first("\xD6\xD0\r\n");  // code page 936: the lines show as they come
  for (int i = 1; i < 6000; ++i) first += "line " + QByteArray::number(i) + "\r\n";
  ASSERT_EQ(::write(writer, first.constData(), size_t(first.size())), first.size());
  ui.openAnswers = {fifo};
  note->OpenFile();
  EXPECT_TRUE(note->Loading());
  ASSERT_TRUE(kvtest::WaitFor([&] { return note->Memo->store().lineCount() > 1000; }));
  QScrollBar* bar = note->Memo->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 500);
  bar->setValue(500);
  const QImage scrolled = note->Memo->grab().toImage();
  bar->setValue(0);
  EXPECT_NE(note->Memo->grab().toImage(), scrolled);
  EXPECT_TRUE(note->Loading());
  ASSERT_EQ(::write(writer, "end\r\n", 5), 5);
  ::close(writer);
  ASSERT_TRUE(ReadsEnded());
  EXPECT_EQ(note->Memo->store().lineCount(), 6002);
  EXPECT_EQ(note->Memo->store().line(6000), QStringLiteral("end"));
  EXPECT_EQ(note->FileName, fifo);
  EXPECT_TRUE(ui.boxes.empty()) << ui.texts().join(u'|').toStdString();
}

// The program may end while a file is read, its progress dialog up or not: the read is given up
// with the window, the dialog with it.
TEST_F(RecordLoadTest, TheProgramEndsWhileAFileIsRead) {
  for (const bool dialogUp : {false, true}) {
    SCOPED_TRACE(dialogUp ? "the real progress dialog up" : "no dialog yet");
    TFrmNote* note = WindowWithWork();
    const QString fifo = path(dialogUp ? "up.fifo" : "soon.fifo");
    const int writer = HeldFifo(fifo);
    ASSERT_GE(writer, 0);
    ui.realProgress = dialogUp;
    ui.openAnswers = {fifo};
    note->OpenFile();
    ASSERT_TRUE(note->Loading());
    if (dialogUp) {
      ASSERT_TRUE(kvtest::WaitFor([] {
        const auto* dialog = FrmMain->findChild<QProgressDialog*>();
        return dialog && dialog->isVisible();
      }));
    }
    kv::DestroyForms();
    ::close(writer);
    kv::CreateForms();
    FrmMain->showMaximized();
    QApplication::processEvents();
  }
}

// Run in a child whose address space is limited: the window refuses a file it could not hold
// before it touches anything, and a save afterwards still writes what the window had.
TEST_F(RecordLoadTest, AFileBeyondTheMemoryLeftIsRefusedAndNothingIsLost) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve their shadow memory without regard to address-space limits";
#endif
  TFrmNote* note = WindowWithWork();
  const WindowState before = StateOf(note);
  const QString big = path("big.txt");
  QByteArray bytes;
  for (int i = 0; i < 200000; ++i) bytes += "line " + QByteArray::number(i) + " of a file larger than the memory left\r\n";
  WriteBytes(big, bytes.repeated(20));  // about 200 MiB

  const int code = UnderAddressLimit(rlim_t(100) << 20, [&] {
    ui.openAnswers = {big};
    FrmMain->MnuOpen->trigger();
    if (!ReadsEnded()) return 3;
    if (ui.texts() != QStringList{QStringLiteral("Text exceeds memo capacity.")}) return 4;
    if (!(StateOf(note) == before)) return 5;
    FrmMain->MnuSave->trigger();
    return ui.texts().size() == 1 ? 0 : 6;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadBytes(path("kept.txt")), QByteArray("kept\r\n\xD6\xD0\xCE\xC4\r\ntyped since\r\n"));
}

// What a generator or many records can put into a window, the window can save and open again.
TEST_F(RecordLoadTest, NineMillionLinesSavedByTheProgramOpenAgain) {
  TFrmNote* note = FrmMain->RecordWindows().value(0);
  QString record;
  for (int i = 0; i < 1000; ++i) record += QStringLiteral("第%1行\n").arg(i);
  record.chop(1);
  QString text;
  for (int i = 0; i < 9000; ++i) text += record + u'\n';
  note->Memo->setPlainText(text);
  ASSERT_EQ(kv::CountMemoLineBreaks(note->Memo), 9'000'000);
  ui.saveAnswers = {path("nine-million.txt")};
  FrmMain->MnuSave->trigger();
  ASSERT_TRUE(ui.boxes.empty()) << ui.texts().join(u'|').toStdString();

  note->Memo->setPlainText(QStringLiteral("something else"));
  ui.openAnswers = {path("nine-million.txt")};
  FrmMain->MnuOpen->trigger();
  ASSERT_TRUE(ReadsEnded());
  ASSERT_TRUE(ui.boxes.empty()) << ui.texts().join(u'|').toStdString();
  EXPECT_EQ(note->Memo->store().lineCount(), 9'000'001);
  EXPECT_EQ(note->Memo->store().line(8'999'999), QStringLiteral("第999行"));
  EXPECT_TRUE(kv::MemoText(note->Memo) == text);
  EXPECT_EQ(note->FileName, path("nine-million.txt"));
}

// One line of 8,000,000 characters in words of 19,999: it opens whole and takes keys at once.
TEST_F(RecordLoadTest, AHugeLineOfLongWordsOpensWholeAndTakesKeys) {
  QByteArray word(19999, 'w');
  QByteArray line;
  while (line.size() < 8'000'000) line += word + ' ';
  line.truncate(8'000'000);
  WriteBytes(path("line.txt"), line);
  TFrmNote* note = FrmMain->RecordWindows().value(0);
  note->resize(600, 400);
  ui.openAnswers = {path("line.txt")};
  FrmMain->MnuOpen->trigger();
  ASSERT_TRUE(ReadsEnded());
  ASSERT_TRUE(ui.boxes.empty()) << ui.texts().join(u'|').toStdString();
  ASSERT_EQ(note->Memo->store().lineCount(), 1);
  EXPECT_EQ(note->Memo->store().lineLength(0), 8'000'000);
  note->Memo->setFocus();
  note->Memo->setCaret({0, 4'000'000});
  QTest::keyClicks(note->Memo, "ab");
  EXPECT_EQ(note->Memo->store().lineLength(0), 8'000'002);
  EXPECT_EQ(note->Memo->store().line(0).mid(4'000'000, 2), QStringLiteral("ab"));
}

// A file that someone else changes while it is read is opened with what was read, and the user
// is told that it may not be what the file holds now.
TEST_F(RecordLoadTest, AFileChangedWhileItIsReadIsReportedAndWhatWasReadKept) {
  const QString file = path("changing.txt");
  QByteArray bytes;
  for (int i = 0; i < 40000; ++i) bytes += "line " + QByteArray::number(i) + " of a file that changes while read\r\n";
  bytes = bytes.repeated(40);  // about 64 MiB: read for longer than the change takes
  const QString original = QString::fromLatin1(bytes).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  struct Case {
    const char* name;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"truncated", [&] { QFile::resize(file, 1 << 20); }},
      {"appended to",
       [&] {
         QFile out(file);
         ASSERT_TRUE(out.open(QIODevice::Append));
         out.write("appended\r\n");
       }},
      {"replaced",
       [&] {
         WriteBytes(path("other.txt"), "another file\r\n");
         ASSERT_EQ(::rename(QFile::encodeName(path("other.txt")).constData(), QFile::encodeName(file).constData()), 0);
       }},
  };
  TFrmNote* note = FrmMain->RecordWindows().value(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(file, bytes);
    ui.boxes.clear();
    bool changed = false;
    // At the first look at the dialog, just after the read has started.
    ui.onProgress = [&](kvtest::ProgressSeen&) {
      if (!changed) c.change();
      changed = true;
    };
    ui.openAnswers = {file};
    FrmMain->MnuOpen->trigger();
    ASSERT_TRUE(ReadsEnded());
    ui.onProgress = nullptr;
    ASSERT_TRUE(changed);
    ASSERT_EQ(ui.boxes.size(), 1u) << ui.texts().join(u'|').toStdString();
    EXPECT_EQ(ui.boxes[0].caption, QStringLiteral("系统提示"));
    EXPECT_EQ(ui.boxes[0].icon, kv::MsgIcon::Warning);
    EXPECT_TRUE(ui.boxes[0].text.contains(file)) << ui.boxes[0].text.toStdString();
    EXPECT_EQ(note->FileName, file);
    const QString text = kv::MemoText(note->Memo);
    EXPECT_GT(text.size(), 0);
    EXPECT_TRUE(original.startsWith(text) || text.startsWith(original)) << text.left(80).toStdString();
  }
  // Read undisturbed, the same file raises no question.
  WriteBytes(file, bytes);
  ui.boxes.clear();
  ui.openAnswers = {file};
  FrmMain->MnuOpen->trigger();
  ASSERT_TRUE(ReadsEnded());
  EXPECT_TRUE(ui.boxes.empty()) << ui.texts().join(u'|').toStdString();
  EXPECT_TRUE(kv::MemoText(note->Memo) == original);
}

// For want of memory an edit or a record is not made, the user is told, and the text stays.
TEST_F(RecordLoadTest, WhatCannotBeAddedForWantOfMemoryIsReportedAndChangesNothing) {
#if !defined(KV_FAILING_ALLOC)
  GTEST_SKIP() << "needs the failing allocator, which AddressSanitizer replaces";
#else
  TFrmNote* note = WindowWithWork();
  const WindowState before = StateOf(note);
  QGuiApplication::clipboard()->setText(QString(4 << 20, u'p'));
  note->Memo->setFocus();
  kvtest::FailAllocationsAbove(1 << 20);
  QTest::keyClick(note->Memo, Qt::Key_V, Qt::ControlModifier);
  kvtest::FailAllocationsAbove(0);
  LetEventsRun();
  EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("Out of memory.")});
  EXPECT_EQ(StateOf(note), before);

  ui.boxes.clear();
  QDialog calculator;
  const QStringList items{QString(1 << 20, u'r')};
  const QString header = QStringLiteral("*****记录*****");
  kvtest::FailAllocationsAbove(1 << 20);
  EXPECT_THROW(kv::RecordOutput(&calculator, header, items, kv::NoRecordWindow::Message), kv::EOutOfMemory);
  kvtest::FailAllocationsAbove(0);
  EXPECT_EQ(StateOf(note), before);
#endif
}

// 保存结果并退出 of four million generated lines into a record window with little memory left:
// the record window takes the memo's chunks instead of a copy, so the record goes in whole and
// the dialog closes.
TEST_F(RecordLoadTest, AGeneratedRecordGoesInWithoutACopyOfItsText) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve their shadow memory without regard to address-space limits";
#endif
  TFrmNote* note = WindowWithWork();
  const qsizetype linesBefore = note->Memo->store().lineCount();
  int code = -1;
  kvtest::WhenModal([&](QWidget* modal) {
    FrmGenStrs->EditBegNum->setText("1");
    FrmGenStrs->EditEndNum->setText("4000000");
    FrmGenStrs->BtnGen->click();
    ASSERT_EQ(kv::CountMemoLineBreaks(FrmGenStrs->Memo), 4'000'000);
    code = UnderAddressLimit(rlim_t(300) << 20, [&] {
      FrmGenStrs->BtnSaveClose->click();
      if (!ui.texts().isEmpty()) return 1;
      if (modal->isVisible()) return 2;
      // The header, the four million lines and the separator.
      if (note->Memo->store().lineCount() < linesBefore + 4'000'002) return 3;
      return 0;
    });
    if (modal->isVisible()) FrmGenStrs->BtnClose->click();
  });
  FrmMain->MnuGenStrsClick();
  EXPECT_EQ(code, 0) << ui.texts().join(" | ").toStdString();
}

// A UTF-8 file opens as UTF-8 and is saved back so, its mark kept; a code page 936 file, pure
// ASCII and anything not UTF-8 open and save as before; 另存为 keeps the window's encoding
// unless another is chosen in the dialog.
TEST_F(RecordLoadTest, Utf8FilesAreReadAndSavedBackAsUtf8) {
  const QByteArray ascii(3 << 19, 'a');  // one and a half read blocks
  struct Case {
    const char* name;
    QByteArray bytes;
    QString text;
    kv::TextEncoding encoding;
    QByteArray kept = {};  // what a save writes back before the line added; empty: the bytes
  };
  const Case cases[] = {
      {"code page 936", "\xD6\xD0\xCE\xC4\r\nab\r\n", u"中文\nab\n"_qs, kv::TextEncoding::Cp936},
      {"UTF-8", "\xE4\xB8\xAD\xE6\x96\x87\r\nab\r\n", u"中文\nab\n"_qs, kv::TextEncoding::Utf8},
      {"UTF-8 with the mark", "\xEF\xBB\xBF\xE4\xB8\xAD\xE6\x96\x87\r\n", u"中文\n"_qs, kv::TextEncoding::Utf8WithBom},
      {"the mark alone", "\xEF\xBB\xBF", QString(), kv::TextEncoding::Utf8WithBom},
      {"U+FEFF starting a later line", "a\r\n\xEF\xBB\xBF\xE4\xB8\xAD\r\n", u"a\n\uFEFF中\n"_qs, kv::TextEncoding::Utf8},
      {"pure ASCII", "plain\r\n", u"plain\n"_qs, kv::TextEncoding::Cp936},
      {"UTF-8 that GBK cannot hold", "\xF0\x9F\x98\x80 \xC2\xA5\r\n", u"😀 ¥\n"_qs, kv::TextEncoding::Utf8},
      // "é" in UTF-8 and two characters of code page 936 after it that are no UTF-8.
      {"valid UTF-8 at first only", "\xC3\xA9\r\n\xD6\xD0\r\n", kv::DecodeCp936("\xC3\xA9\r\n\xD6\xD0\r\n"),
       kv::TextEncoding::Cp936},
      {"the first character after a read block", ascii + "\xE4\xB8\xAD\r\n", QString::fromLatin1(ascii) + u"中\n"_qs,
       kv::TextEncoding::Utf8},
      {"no UTF-8 only a read block further", "\xE4\xB8\xAD" + ascii + "\xD6\xD0\r\n",
       kv::DecodeCp936("\xE4\xB8\xAD" + ascii + "\xD6\xD0\r\n"), kv::TextEncoding::Cp936},
      {"UTF-8 with a NUL", QByteArray("\xE4\xB8\xAD\r\n\0\xE6\x96\x87\r\n", 11), u"中\n"_qs + QChar(u'\0') + u"文\n"_qs,
       kv::TextEncoding::Utf8},
      // Bytes that are no UTF-8 in a file marked as UTF-8 are kept as they were.
      {"no UTF-8 after the mark", "\xEF\xBB\xBF\xE4\xB8\xAD\xFF\xE4\xB8\r\n",
       u"中"_qs + QChar(kv::ByteEscape(0xFF)) + QChar(kv::ByteEscape(0xE4)) + QChar(kv::ByteEscape(0xB8)) + u"\n"_qs,
       kv::TextEncoding::Utf8WithBom},
  };
  TFrmNote* note = FrmMain->RecordWindows().value(0);
  const QString added = QStringLiteral("加一行");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = path(QStringLiteral("%1.txt").arg(c.name));
    WriteBytes(file, c.bytes);
    FrmMain->MemoInfo->clear();
    ui.openAnswers = {file};
    FrmMain->MnuOpen->trigger();
    ASSERT_TRUE(ReadsEnded());
    ASSERT_TRUE(ui.boxes.empty()) << ui.texts().join(u'|').toStdString();
    EXPECT_TRUE(kv::MemoText(note->Memo) == c.text) << kv::MemoText(note->Memo).left(40).toStdString();
    EXPECT_EQ(note->windowTitle(), kv::LiteralTitle(file));
    EXPECT_EQ(note->Encoding(), c.encoding);
    const QString info = QStringLiteral("已按UTF-8编码读入文件：%1").arg(file);
    EXPECT_EQ(FrmMain->MemoInfo->toPlainText().contains(info), c.encoding != kv::TextEncoding::Cp936);

    note->AppendLine(added);
    FrmMain->MnuSave->trigger();
    const QByteArray addedBytes =
        (c.encoding == kv::TextEncoding::Cp936 ? kv::EncodeCp936(added) : added.toUtf8()) + "\r\n";
    EXPECT_TRUE(ReadBytes(file) == (c.kept.isEmpty() ? c.bytes : c.kept) + addedBytes);

    const QString copy = path(QStringLiteral("%1 copy.txt").arg(c.name));
    ui.saveAnswers = {copy};
    FrmMain->MnuSaveAs->trigger();
    EXPECT_EQ(ui.encodingsOffered.back(), c.encoding);
    EXPECT_TRUE(ReadBytes(copy) == kv::EncodeText(c.text + added + u'\n', c.encoding));
    EXPECT_EQ(note->Encoding(), c.encoding);
    // GBK chosen in the dialog: written so from then on; only code page 936 asks about
    // characters it cannot hold.
    ui.saveAnswers = {copy};
    ui.encodingAnswers = {kv::TextEncoding::Cp936};
    FrmMain->MnuSaveAs->trigger();
    EXPECT_TRUE(ReadBytes(copy) == kv::EncodeCp936(c.text + added + u'\n'));
    EXPECT_EQ(note->Encoding(), kv::TextEncoding::Cp936);
    EXPECT_EQ(ui.boxes.size(), kv::CanEncodeCp936(c.text) ? 0u : 1u) << ui.texts().join(u'|').toStdString();
    ui.boxes.clear();
  }
}

// A stream is judged by its first character from 0x80 on, also when that character comes in two
// reads: the lead byte alone would be a lead byte in either encoding.
TEST_F(RecordLoadTest, AStreamIsJudgedByItsFirstWholeCharacter) {
  struct Case {
    const char* name;
    QByteArray first, rest;
    QString text;
    kv::TextEncoding encoding;
  };
  const Case cases[] = {
      {"UTF-8", "ab\xE4", "\xB8\xAD\r\n", u"ab中\n"_qs, kv::TextEncoding::Utf8},
      {"code page 936", "ab\xD6", "\xD0\r\n", u"ab中\n"_qs, kv::TextEncoding::Cp936},
  };
  TFrmNote* note = FrmMain->RecordWindows().value(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString fifo = path(QStringLiteral("%1.fifo").arg(c.name));
    const int writer = HeldFifo(fifo);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, c.first.constData(), size_t(c.first.size())), c.first.size());
    ui.onProgress = [&](kvtest::ProgressSeen& progress) {
      if (progress.values.size() != 3) return;
      ASSERT_EQ(::write(writer, c.rest.constData(), size_t(c.rest.size())), c.rest.size());
      ::close(writer);
    };
    ui.openAnswers = {fifo};
    FrmMain->MnuOpen->trigger();
    ASSERT_TRUE(ReadsEnded());
    ui.onProgress = nullptr;
    EXPECT_TRUE(ui.boxes.empty()) << ui.texts().join(u'|').toStdString();
    EXPECT_EQ(kv::MemoText(note->Memo), c.text);
    EXPECT_EQ(note->Encoding(), c.encoding);
  }
}

}  // namespace
