// Opening files into a record window: read on a worker thread, shown as it arrives, and only a
// completed read changes the window — a cancel, a slow device or too little memory leave it
// exactly as it was, so that nothing the user had is lost.
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/Cp936.h"
#include "platform/Memo.h"
#include "support/AppFixture.h"
#include "support/Files.h"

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

class RecordLoadTest : public AppTest {
 protected:
  QString path(const QString& name) const { return dir_.filePath(name); }

  // The first record window with a file opened into it and a line added since.
  TFrmNote* WindowWithWork() {
    WriteBytes(path("kept.txt"), "kept\r\n\xD6\xD0\xCE\xC4\r\n");
    ui.openAnswers = {path("kept.txt")};
    FrmMain->MnuOpen->trigger();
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

TEST_F(RecordLoadTest, AFifoThatNeverDeliversCanBeCancelledAndChangesNothing) {
  ui.saveRequests.clear();
  TFrmNote* note = WindowWithWork();
  const WindowState before = StateOf(note);
  const QString fifo = path("silent.fifo");
  const int writer = HeldFifo(fifo);  // never writes: a read would wait for ever
  ASSERT_GE(writer, 0);
  // Meanwhile the window takes no command, no close and no record output.
  bool checkedWhileLoading = false;
  ui.onProgress = [&](kvtest::ProgressSeen& progress) {
    if (progress.values.size() != 3) return;
    checkedWhileLoading = true;
    EXPECT_TRUE(note->Loading());
    EXPECT_FALSE(note->close());
    FrmMain->MnuSave->trigger();
    EXPECT_TRUE(ui.saveRequests.empty());
    EXPECT_EQ(FrmMain->FindRecordWindow(), nullptr);
  };
  ui.cancelAtStep = 5;
  ui.progresses.clear();
  ui.openAnswers = {fifo};
  FrmMain->MnuOpen->trigger();
  ::close(writer);
  EXPECT_TRUE(checkedWhileLoading);
  EXPECT_FALSE(note->Loading());
  EXPECT_EQ(FrmMain->FindRecordWindow(), note);
  ASSERT_EQ(ui.progresses.size(), 1u);
  EXPECT_EQ(ui.progresses[0]->request.cancelText, QStringLiteral("取消"));
  EXPECT_TRUE(ui.progresses[0]->canceled);
  EXPECT_FALSE(ui.progresses[0]->open);
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(StateOf(note), before);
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
  ::close(writer);
  EXPECT_EQ(shownWhileLoading, QStringLiteral("first line 0|first line 999"));
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(StateOf(note), before);
  // The old text is the window's own again: it can be edited and saved.
  note->AppendLine(QStringLiteral("after"));
  FrmMain->MnuSave->trigger();
  EXPECT_EQ(ReadBytes(path("kept.txt")), QByteArray("kept\r\n\xD6\xD0\xCE\xC4\r\ntyped since\r\nafter\r\n"));
}

// Run in a child whose address space is limited: the window refuses a file it could not hold
// before it touches anything, and a save afterwards still writes what the window had.
TEST_F(RecordLoadTest, AFileBeyondTheMemoryLeftIsRefusedAndNothingIsLost) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves its shadow memory without regard to address-space limits";
#endif
  TFrmNote* note = WindowWithWork();
  const WindowState before = StateOf(note);
  const QString big = path("big.txt");
  QByteArray bytes;
  for (int i = 0; i < 200000; ++i) bytes += "line " + QByteArray::number(i) + " of a file larger than the memory left\r\n";
  WriteBytes(big, bytes.repeated(20));  // about 200 MiB

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Room for about 100 MiB more than is mapped now.
    FILE* statm = std::fopen("/proc/self/statm", "r");
    long long pages = 0;
    if (!statm || std::fscanf(statm, "%lld", &pages) != 1) ::_exit(2);
    std::fclose(statm);
    const rlim_t room = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (rlim_t(100) << 20);
    const rlimit limit{room, room};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(3);
    ui.openAnswers = {big};
    FrmMain->MnuOpen->trigger();
    if (ui.texts() != QStringList{QStringLiteral("Text exceeds memo capacity.")}) ::_exit(4);
    if (!(StateOf(note) == before)) ::_exit(5);
    FrmMain->MnuSave->trigger();
    ::_exit(ui.texts().size() == 1 ? 0 : 6);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "child status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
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
  ASSERT_TRUE(ui.boxes.empty()) << ui.texts().join(u'|').toStdString();
  ASSERT_EQ(note->Memo->store().lineCount(), 1);
  EXPECT_EQ(note->Memo->store().lineLength(0), 8'000'000);
  note->Memo->setFocus();
  note->Memo->setCaret({0, 4'000'000});
  QTest::keyClicks(note->Memo, "ab");
  EXPECT_EQ(note->Memo->store().lineLength(0), 8'000'002);
  EXPECT_EQ(note->Memo->store().line(0).mid(4'000'000, 2), QStringLiteral("ab"));
}

}  // namespace
