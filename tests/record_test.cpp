// Record windows: File-menu routing, open and save, failures, printing, the record-window
// lookup and appending.
#include <QAction>
#include <QFile>
#include <QMenu>
#include <QWindow>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/Memo.h"
#include "platform/QtPrinter.h"
#include "core/Cp936.h"
#include "platform/TextFile.h"
#include "platform/WindowTitle.h"
#include "support/AppFixture.h"
#include "support/Files.h"

using kvtest::ReadBytes;
using kvtest::WriteBytes;

using kvtest::AppTest;
using kvtest::PrintCall;

namespace {
// value(0) gives a null pointer when the list is empty. Tests that dereference the result rely on
// the record window that is open when they start, or on one that a command has just made.
TFrmNote* First() { return FrmMain->RecordWindows().value(0); }
// Deletions requested with deleteLater() wait for a return to the event loop, and a test body
// never returns there by itself. Sending the DeferredDelete events by hand carries them out at
// once, so that what follows sees the objects gone.
void FlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
}  // namespace

// Google Test builds a new fixture object for each test, so every test gets its own empty folder,
// removed again when the fixture is destroyed. Fixed names such as other.txt therefore cannot
// clash between tests.
class RecordTest : public AppTest {
 protected:
  QTemporaryDir dir;
};

// ---- Routing --------------------------------------------------------------------------

TEST_F(RecordTest, FileCommandsWithoutARecordWindowWarn) {
  // A record window is open when a test begins. It has to go first, or the commands would find a
  // target and not warn.
  kvtest::CloseAllRecordWindows();
  const std::vector<std::pair<QAction*, QString>> cases = {
      {FrmMain->MnuSave, "没有需要保存的文件！"},
      {FrmMain->MnuSaveAs, "没有需要保存的文件！"},
      {FrmMain->MnuClose, "没有需要关闭的文件！"},
      {FrmMain->MnuPrint, "没有需要打印的文件！"},
  };
  for (const auto& [action, text] : cases) {
    // Cleared in each round, so that a size of exactly 1 speaks for this action alone. The ASSERT
    // on the size also guards the ui.boxes[0] accesses after it.
    ui.boxes.clear();
    action->trigger();
    ASSERT_EQ(ui.boxes.size(), 1u) << action->objectName().toStdString();
    EXPECT_EQ(ui.boxes[0].text, text);
    EXPECT_EQ(ui.boxes[0].caption, QStringLiteral("系统提示信息"));
    EXPECT_EQ(ui.boxes[0].icon, kv::MsgIcon::Warning);
    EXPECT_EQ(ui.boxes[0].buttons, kv::MsgButtons::Ok);
  }
  EXPECT_TRUE(ui.saveRequests.empty());
}

TEST_F(RecordTest, OpenWithoutARecordWindowCreatesOneThatStaysWhenCancelled) {
  kvtest::CloseAllRecordWindows();
  FrmMain->MnuOpen->trigger();  // the dialog is cancelled
  ASSERT_EQ(FrmMain->RecordWindows().size(), 1);
  EXPECT_EQ(ui.openRequests.size(), 1u);
  EXPECT_EQ(FrmMain->ActiveRecordWindow(), First());
  EXPECT_EQ(First()->windowTitle(), QStringLiteral("记录文件"));
  EXPECT_EQ(ui.openRequests[0].filter, QStringLiteral("文本文件(*.txt)|*.txt|所有文件(*.*)|*.*"));
  EXPECT_EQ(ui.openRequests[0].defaultExt, QStringLiteral("txt"));
}

TEST_F(RecordTest, NewCreatesAndActivatesAnotherWindow) {
  FrmMain->MnuNote->trigger();
  // One window was there before the command, so two means that a new one was made and the old one
  // not reused. The new one is expected at the end of the list.
  ASSERT_EQ(FrmMain->RecordWindows().size(), 2);
  EXPECT_EQ(FrmMain->ActiveRecordWindow(), FrmMain->RecordWindows().back());
  EXPECT_EQ(FrmMain->ActiveRecordWindow()->windowTitle(), QStringLiteral("记录文件"));
}

TEST_F(RecordTest, CommandsGoToTheActiveWindowOnlyWhenItsTagIsZero) {
  const QString path = dir.filePath("a.txt");
  WriteBytes(path, "abc");
  // With a Tag other than zero the active window is passed over. Open, Save and Close then do
  // nothing at all: no dialog, no warning box, no second window, and the window is not closed.
  First()->Tag = 1;
  // An answer lies ready, so an Open that reached the window by mistake would succeed and show up
  // in openRequests.
  ui.openAnswers = {path};
  FrmMain->MnuOpen->trigger();
  ASSERT_TRUE(ReadsEnded());
  FrmMain->MnuSave->trigger();
  FrmMain->MnuClose->trigger();
  EXPECT_TRUE(ui.openRequests.empty());
  EXPECT_TRUE(ui.saveRequests.empty());
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(FrmMain->RecordWindows().size(), 1);
  EXPECT_EQ(FrmMain->FindRecordWindow(), nullptr);  // the lookup passes it over too
}

TEST_F(RecordTest, CloseFreesTheWindowWithoutAQuestion) {
  First()->Memo->setPlainText(QStringLiteral("unsaved"));
  // A QPointer turns null when its object is destroyed, which a raw pointer could not show. The
  // window holds unsaved text here, and still no question comes.
  QPointer<TFrmNote> note = First();
  FrmMain->MnuClose->trigger();
  FlushDeletes();
  EXPECT_TRUE(note.isNull());
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_TRUE(FrmMain->RecordWindows().isEmpty());
}

// ---- Opening and saving ---------------------------------------------------------------

TEST_F(RecordTest, OpeningReadsEveryLineBreakKindAndKeepsNul) {
  struct Case {
    QByteArray bytes;
    QString text;
  };
  // A lone CR, a lone LF and CR LF each become one "\n". In "a\r\r\nb" the first CR stands alone
  // and the second belongs to the LF, which makes two breaks. The bytes with a NUL need their
  // length of 9 spelled out, since a QByteArray built from a bare literal would end at the NUL. In
  // the last case the single byte 80 is the euro sign.
  const std::vector<Case> cases = {
      {"a\r\nb\r\n", "a\nb\n"},
      {"a\nb", "a\nb"},
      {"a\rb\r", "a\nb\n"},
      {"a\r\r\nb", "a\n\nb"},
      {QByteArray("ab\0cd\r\nef", 9), QStringLiteral("ab") + QChar(u'\0') + QStringLiteral("cd\nef")},
      {QByteArray::fromHex("d6d0cec4800d0a"), QStringLiteral("中文€\n")},
  };
  for (const Case& c : cases) {
    // The same name is rewritten and opened again into the same window each time, so each case
    // also shows that the text of the one before is fully replaced.
    const QString path = dir.filePath("in.txt");
    WriteBytes(path, c.bytes);
    ui.openAnswers = {path};
    FrmMain->MnuOpen->trigger();
    // The read has to be over before the memo is compared. The tests make this check after an open
    // and before they look at its result.
    ASSERT_TRUE(ReadsEnded());
    EXPECT_EQ(kv::MemoText(First()->Memo), c.text) << c.bytes.toHex().toStdString();
    EXPECT_EQ(First()->windowTitle(), path);
    EXPECT_EQ(First()->FileName, path);
  }
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(RecordTest, SaveAfterOpenWritesTheSameFileInCrLfWithoutADialog) {
  const QString path = dir.filePath("lf.txt");
  WriteBytes(path, "one\ntwo\n\xd6\xd0");
  ui.openAnswers = {path};
  FrmMain->MnuOpen->trigger();
  ASSERT_TRUE(ReadsEnded());
  // insertText() puts its text at the caret, so the caret is moved to the end of the text first.
  First()->Memo->setCaret(First()->Memo->store().end());
  First()->Memo->insertText(QStringLiteral("\n三€"));
  FrmMain->MnuSave->trigger();
  EXPECT_TRUE(ui.saveRequests.empty());
  // The LF breaks read from the file come out as CR LF too, not just the inserted one. No break is
  // added after the last line, which had none.
  EXPECT_EQ(ReadBytes(path), QByteArray("one\r\ntwo\r\n\xd6\xd0\r\n\xc8\xfd\x80"));
  EXPECT_EQ(First()->windowTitle(), path);
}

// A file of many lines keeps them through every command: the text, the scroll bar, the
// printed lines, appending and saving.
TEST_F(RecordTest, AFileOfManyLinesReadsBackUnchangedThroughEveryCommand) {
  QByteArray bytes;
  QStringList lines;
  for (int i = 0; i < 3000; ++i) {
    const QString line = i % 7 == 3 ? QString() : QStringLiteral("第%1行 R%1").arg(i);
    lines << line;
    bytes += kv::EncodeCp936(line) + "\r\n";
  }
  const QString path = dir.filePath("many.txt");
  WriteBytes(path, bytes);
  TFrmNote* note = First();
  note->resize(600, 300);
  ui.openAnswers = {path};
  FrmMain->MnuOpen->trigger();
  ASSERT_TRUE(ReadsEnded());
  // Joining 3000 lines gives 2999 breaks and the final one makes 3000, the count expected below.
  const QString text = lines.join(u'\n') + u'\n';
  EXPECT_TRUE(kv::MemoText(note->Memo) == text);
  EXPECT_EQ(kv::CountMemoLineBreaks(note->Memo), 3000);
  // The maximum is taken in lines: fewer than 50 of them fit in a window 300 high, so the bar must
  // reach beyond 2950.
  EXPECT_GT(note->Memo->verticalScrollBar()->maximum(), 3000 - 50);

  // Lines of height 10 on a page of height 100000: 3000 lines need about 30000, so no page break
  // comes between them.
  ui.useRecordingPrinter(10, 100000);
  FrmMain->MnuPrint->trigger();
  QStringList printed;
  for (const PrintCall& call : ui.printLog)
    if (call.kind == PrintCall::Text) printed << call.text;
  // A blank line is printed as an empty Text call, while the break that ends the text adds no
  // further row. The two lists would differ in length otherwise.
  EXPECT_TRUE(printed == lines);

  // The text ends with a break, so the new line starts right there and gets a break of its own.
  // The saved file is the old bytes plus exactly "added\r\n".
  note->AppendLine(QStringLiteral("added"));
  FrmMain->MnuSave->trigger();
  EXPECT_TRUE(ReadBytes(path) == bytes + "added\r\n");
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(RecordTest, FirstSaveAsksForANameAndAddsTxt) {
  First()->Memo->setPlainText(QStringLiteral("x\n"));
  ui.saveAnswers = {dir.filePath("named")};
  FrmMain->MnuSave->trigger();
  const QString saved = dir.filePath("named.txt");
  EXPECT_EQ(ReadBytes(saved), QByteArray("x\r\n"));
  EXPECT_EQ(First()->windowTitle(), saved);
  EXPECT_EQ(First()->FileName, saved);

  // Save As always asks, and its dialog starts with the path chosen last.
  ui.saveAnswers = {dir.filePath("other.txt")};
  FrmMain->MnuSaveAs->trigger();
  // The first request came from the Save without a name, the second from Save As, although the
  // window had a FileName by then.
  ASSERT_EQ(ui.saveRequests.size(), 2u);
  EXPECT_EQ(ui.saveRequests[1].initialPath, saved);
  EXPECT_EQ(First()->windowTitle(), dir.filePath("other.txt"));

  // An empty window saves an empty file.
  First()->Memo->clear();
  FrmMain->MnuSave->trigger();
  EXPECT_EQ(ReadBytes(dir.filePath("other.txt")), QByteArray());
}

TEST_F(RecordTest, OpeningAMissingFileKeepsTheWindowAsItWas) {
  First()->Memo->setPlainText(QStringLiteral("kept"));
  const QString missing = dir.filePath("missing.txt");
  ui.openAnswers = {missing};
  FrmMain->MnuOpen->trigger();
  ASSERT_TRUE(ReadsEnded());
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, QStringLiteral("Cannot open file ") + missing + QStringLiteral("."));
  EXPECT_EQ(ui.boxes[0].caption, QStringLiteral("Kelvora"));
  EXPECT_EQ(kv::MemoText(First()->Memo), QStringLiteral("kept"));
  EXPECT_EQ(First()->windowTitle(), QStringLiteral("记录文件"));
  // An empty FileName matters beyond this test: it is what makes the next Save ask for a name
  // instead of writing to the path that failed to open.
  EXPECT_TRUE(First()->FileName.isEmpty());

  // A path that exists but is no file fails in the same way and with the same message as a missing
  // one.
  ui.openAnswers = {dir.path()};  // a folder
  FrmMain->MnuOpen->trigger();
  ASSERT_TRUE(ReadsEnded());
  ASSERT_EQ(ui.boxes.size(), 2u);
  EXPECT_EQ(ui.boxes[1].text, QStringLiteral("Cannot open file ") + dir.path() + QStringLiteral("."));
}

TEST_F(RecordTest, AFailedSaveKeepsTheChosenNameButNotTheCaption) {
  First()->Memo->setPlainText(QStringLiteral("x"));
  const QString bad = dir.filePath("no-such-folder/out.txt");
  ui.saveAnswers = {bad};
  FrmMain->MnuSave->trigger();
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, QStringLiteral("Cannot create file ") + bad + QStringLiteral("."));
  // The two part ways here: FileName takes the chosen path although the write failed, while the
  // caption changes only after a save that succeeded.
  EXPECT_EQ(First()->FileName, bad);
  EXPECT_EQ(First()->windowTitle(), QStringLiteral("记录文件"));
  // The next save tries the same path without a dialog.
  FrmMain->MnuSave->trigger();
  EXPECT_EQ(ui.saveRequests.size(), 1u);
  EXPECT_EQ(ui.boxes.size(), 2u);
}

TEST_F(RecordTest, TextTheCodePageCannotHoldIsOnlyWrittenAfterYes) {
  const QString path = dir.filePath("lossy.txt");
  WriteBytes(path, "old");
  ui.openAnswers = {path};
  FrmMain->MnuOpen->trigger();
  ASSERT_TRUE(ReadsEnded());
  First()->Memo->setPlainText(QStringLiteral("a😀b"));
  ui.answers = {kv::MsgResult::No};
  FrmMain->MnuSave->trigger();
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].caption, QStringLiteral("系统提示"));
  EXPECT_EQ(ui.boxes[0].buttons, kv::MsgButtons::YesNo);
  EXPECT_EQ(ReadBytes(path), QByteArray("old"));
  ui.answers = {kv::MsgResult::Yes};
  FrmMain->MnuSave->trigger();
  // The emoji takes two UTF-16 units in the QString but is replaced by a single '?', one for the
  // character and not one for each unit.
  EXPECT_EQ(ReadBytes(path), QByteArray("a?b"));
}

// A No to a question before writing leaves the window as it was: its FileName keeps naming the
// file it named, so the next Save neither writes the declined name nor skips the dialog.
TEST_F(RecordTest, ADeclinedQuestionChangesNeitherTheFileNorTheWindow) {
  const struct {
    const char* name;
    QString text;
    QByteArray written;  // after Yes
  } cases[] = {
      {"unencodable", QStringLiteral("a😀b"), "a?b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // With no window left, Open makes a new one, so no FileName or text from an earlier round is
    // carried over.
    kvtest::CloseAllRecordWindows();
    const QString opened = dir.filePath("opened.txt"), other = dir.filePath("other.txt");
    WriteBytes(opened, "old");
    QFile::remove(other);
    ui.openAnswers = {opened};
    FrmMain->MnuOpen->trigger();
    ASSERT_TRUE(ReadsEnded());
    TFrmNote* note = FrmMain->ActiveRecordWindow();
    note->Memo->setPlainText(c.text);

    ui.boxes.clear();
    ui.answers = {kv::MsgResult::No};
    ui.saveAnswers = {other};
    FrmMain->MnuSaveAs->trigger();
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(note->FileName, opened);
    EXPECT_EQ(note->windowTitle(), opened);
    EXPECT_FALSE(QFile::exists(other));

    ui.answers = {kv::MsgResult::Yes};
    FrmMain->MnuSave->trigger();
    // Still the one request made by Save As: this Save went straight to the file opened, as
    // FileName was not changed by the No.
    EXPECT_EQ(ui.saveRequests.size(), 1u);
    EXPECT_EQ(ReadBytes(opened), c.written);
    EXPECT_FALSE(QFile::exists(other));

    // A new window that declines keeps asking for a name.
    FrmMain->MnuNote->trigger();
    TFrmNote* fresh = FrmMain->ActiveRecordWindow();
    fresh->Memo->setPlainText(c.text);
    ui.answers = {kv::MsgResult::No};
    ui.saveAnswers = {other};
    FrmMain->MnuSave->trigger();
    EXPECT_TRUE(fresh->FileName.isEmpty());
    EXPECT_EQ(fresh->windowTitle(), QStringLiteral("记录文件"));
    ui.answers = {kv::MsgResult::Yes};
    ui.saveAnswers = {other};
    FrmMain->MnuSave->trigger();
    // Three requests in this round: the declined Save As, the declined first Save of the new
    // window, and its second Save, which had to ask again.
    EXPECT_EQ(ui.saveRequests.size(), 3u);
    EXPECT_EQ(fresh->FileName, other);
    EXPECT_EQ(ReadBytes(other), c.written);
    // The counts above are absolute, so a further case must start from zero.
    ui.saveRequests.clear();
  }
}

// ---- Appending and the record-window lookup -------------------------------------------

TEST_F(RecordTest, AppendLineStartsANewLineOnlyWhenNeeded) {
  struct Case {
    QString before;
    QStringList items;
    QString after;
  };
  // The state of the text before each item decides. If it is empty or ends with a break, the item
  // is written and a break follows; otherwise a break comes first and none follows. So "x" with
  // "a", "b" gives "x\na" and then "x\na\nb", while "x" with "m\n", "b" gives "x\nm\n" and then
  // "x\nm\nb\n". The item's own final break, a lone CR included, counts for the next item.
  const std::vector<Case> cases = {
      {"", {"a"}, "a\n"},
      {"x\n", {"a", "b"}, "x\na\nb\n"},
      {"x", {"a"}, "x\na"},
      {"x", {"a", "b"}, "x\na\nb"},
      {"", {"m1\nm2\n", "="}, "m1\nm2\n\n=\n"},
      {"", {""}, "\n"},
      {"x", {"m\n", "b"}, "x\nm\nb\n"},
      {"x", {"", "b", ""}, "x\nb\n\n"},
      {"x", {"a\r", "b"}, "x\na\nb\n"},
  };
  TFrmNote* note = First();
  for (const Case& c : cases) {
    note->Memo->setPlainText(c.before);
    for (const QString& item : c.items) note->AppendLine(item);
    EXPECT_EQ(kv::MemoText(note->Memo), c.after) << c.before.toStdString();
    EXPECT_EQ(note->Memo->caret(), note->Memo->store().end());
    // A record's lines given at once go in as they would one after the other.
    note->Memo->setPlainText(c.before);
    note->AppendLines(c.items);
    EXPECT_EQ(kv::MemoText(note->Memo), c.after) << c.before.toStdString() << " at once";
  }
  EXPECT_EQ(note->windowTitle(), QStringLiteral("记录文件"));
  EXPECT_TRUE(note->FileName.isEmpty());
}

TEST_F(RecordTest, TheLookupFollowsTheKeyboardFocus) {
  TFrmNote* a = First();
  TFrmNote* b = FrmMain->NewRecordWindow();
  a->Memo->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(FrmMain->FindRecordWindow(), a);
  b->Memo->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(FrmMain->FindRecordWindow(), b);

  // A dialog in front changes nothing, and its closing leaves no focus behind.
  kvtest::WhenModal([](QWidget* dialog) { dialog->close(); });
  FrmMain->MnuAbout->trigger();
  EXPECT_EQ(FrmMain->FindRecordWindow(), b);

  // The click goes to the viewport, the child widget of a scroll area that receives its mouse
  // events.
  QTest::mouseClick(a->Memo->viewport(), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(FrmMain->FindRecordWindow(), a);

  a->CloseFile();
  FlushDeletes();
  // No focus is set after the close, yet the lookup must move on to the window that remains, and
  // give null once there is none. FlushDeletes() makes sure that the closed window is really gone
  // by then.
  EXPECT_EQ(FrmMain->FindRecordWindow(), b);
  b->CloseFile();
  FlushDeletes();
  EXPECT_EQ(FrmMain->FindRecordWindow(), nullptr);
}

// ---- Printing -------------------------------------------------------------------------

TEST_F(RecordTest, PrintWithoutPrinterShowsTheError) {
  FrmMain->MnuPrint->trigger();
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, QStringLiteral("There is no default printer currently selected."));
}

TEST_F(RecordTest, PrintPlacesLinesAndBreaksPages) {
  // Lines of height 10 on a page of height 50: y = 10, 20, 30; 30 >= 50 - 2*10 ends the page.
  ui.useRecordingPrinter(10, 50);
  First()->Memo->setPlainText(QStringLiteral("1\n2\n3\n4\n5\n"));
  FrmMain->MnuPrint->trigger();
  std::vector<std::tuple<int, int, QString>> seen;
  for (const PrintCall& call : ui.printLog) {
    // Only Text calls carry a position worth comparing. The others are noted with 0, so that the
    // table below does not depend on their y.
    if (call.kind == PrintCall::Text) seen.emplace_back(call.kind, call.y, call.text);
    else seen.emplace_back(call.kind, 0, call.text);
  }
  // After 3 at y = 30 the page is full, so 4 starts the next one at y = 10 again. 5 at y = 20 is
  // the last line, and End follows without another page.
  const std::vector<std::tuple<int, int, QString>> expected = {
      {PrintCall::Title, 0, "记录文件"}, {PrintCall::Begin, 0, ""},   {PrintCall::Text, 10, "1"},
      {PrintCall::Text, 20, "2"},        {PrintCall::Text, 30, "3"},  {PrintCall::NewPage, 0, ""},
      {PrintCall::Text, 10, "4"},        {PrintCall::Text, 20, "5"},  {PrintCall::End, 0, ""}};
  EXPECT_EQ(seen, expected);
  for (const PrintCall& call : ui.printLog) {
    if (call.kind == PrintCall::Text) {
      EXPECT_EQ(call.x, 10);
    }
  }
}

TEST_F(RecordTest, PrintingAnEmptyWindowBeginsAndEndsADocument) {
  ui.useRecordingPrinter(10, 50);
  FrmMain->MnuPrint->trigger();
  // Title, Begin and End, with no Text between them: an empty window gives no blank row.
  ASSERT_EQ(ui.printLog.size(), 3u);
  EXPECT_EQ(ui.printLog[1].kind, PrintCall::Begin);
  EXPECT_EQ(ui.printLog[2].kind, PrintCall::End);
}

// Rows are wrapped at the paper's printable width, whatever the window's, so that nothing of a
// long line is lost beyond the paper's right edge.
TEST_F(RecordTest, PrintedLinesAreWrappedAtThePaperWidth) {
  const int paper = 300;
  ui.useRecordingPrinter(10, 100000, paper);
  TFrmNote* note = First();
  // 300 characters that can be wrapped at spaces, then 400 without a space, which are too wide for
  // the paper and have to be broken inside the word.
  const QString longLine = QString("word ").repeated(60) + QString(400, QLatin1Char('x'));
  note->Memo->setPlainText(longLine + QStringLiteral("\nend"));
  QStringList atFirstWidth;
  // One window narrower than the paper and one wider, so that wrapping at the window's width would
  // show in either direction.
  for (const int window : {200, 900}) {
    note->resize(window, 200);
    QApplication::processEvents();
    ui.printLog.clear();
    FrmMain->MnuPrint->trigger();
    QStringList printed;
    for (const PrintCall& call : ui.printLog)
      if (call.kind == PrintCall::Text) printed << call.text;
    ASSERT_GT(printed.size(), 4) << window;
    // The rows are joined without a separator, so a character dropped or added at a wrap, even a
    // space, makes this fail. The last row is left out because it belongs to the second line.
    EXPECT_EQ(printed.mid(0, printed.size() - 1).join(QString()), longLine) << window;
    EXPECT_EQ(printed.back(), QStringLiteral("end")) << window;
    // Text starts at x = 10, which leaves 290 of the 300 for a row. Spaces at the end are trimmed
    // before measuring, since they print nothing.
    for (const QString& row : printed) EXPECT_LE(QFontMetrics(QFont()).horizontalAdvance(row.trimmed()), paper - 10) << window;
    // The rows from the first window width become the reference, and those from the second must be
    // the same.
    if (atFirstWidth.isEmpty()) atFirstWidth = printed;
    EXPECT_EQ(printed, atFirstWidth) << window;
  }
}

TEST_F(RecordTest, PrintingToAPdfPrinterKeepsEveryLine) {
  if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "pdftotext (poppler-utils) missing";
  const QString pdf = dir.filePath("out.pdf");
  // The lambda holds its own copy of the path, as it runs only later, when the print command asks
  // for a printer.
  ui.printer = [pdf] { return kv::MakePdfPrinter(pdf); };
  // A line far longer than the paper is wide comes out whole, over several rows, from a window
  // wider than the paper.
  First()->resize(3000, 300);
  QString longLine;
  for (int i = 0; i < 150; ++i) longLine += QStringLiteral("w%1 ").arg(i);
  First()->Memo->setPlainText(QStringLiteral("第一行 line one\n第二行 €\n") + longLine + u'\n');
  FrmMain->MnuPrint->trigger();
  ASSERT_TRUE(ui.boxes.empty()) << ui.boxes[0].text.toStdString();
  QProcess process;
  process.start("pdftotext", {"-layout", pdf, "-"});
  ASSERT_TRUE(process.waitForFinished(30000));
  // The CJK font maps some ideographs to their radical code points too: compare folded.
  const QString text = QString::fromUtf8(process.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
  const int first = text.indexOf(QStringLiteral("第一行 line one"));
  EXPECT_GE(first, 0) << text.toStdString();
  EXPECT_GT(text.indexOf(QStringLiteral("第二行 €")), first) << text.toStdString();
  // simplified() turns row breaks and runs of spaces into single spaces. The words are then
  // compared whole: w1 is not found in w10, and a word cut in two by a wrap would be missing.
  const QStringList words = text.simplified().split(u' ');
  for (const QString& word : longLine.split(u' ', Qt::SkipEmptyParts)) EXPECT_TRUE(words.contains(word)) << word.toStdString();
}

// The document is handed over whole or not at all: one abandoned part-way (an error while
// drawing) never reaches the printer.
TEST_F(RecordTest, OnlyAFinishedDocumentIsHandedToThePrinter) {
  std::vector<QByteArray> delivered;
  const QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                           QPageLayout::Millimeter);
  // The callback stores into delivered by reference, so that vector must outlive every device made
  // here.
  auto device = [&] {
    return std::make_unique<kv::QtPrinterDevice>(layout, 1200, [&](const QByteArray& pdf, const QString&) {
      delivered.push_back(pdf);
    });
  };
  {
    // The inner block destroys this device with its document begun and no endDoc() called.
    // Destruction alone must not hand anything over.
    auto abandoned = device();
    abandoned->beginDoc();
    abandoned->textOut(10, 10, QStringLiteral("half"));
    abandoned->newPage();
  }
  EXPECT_TRUE(delivered.empty());
  auto finished = device();
  finished->setTitle(QStringLiteral("记录文件"));
  finished->beginDoc();
  finished->textOut(10, 10, QStringLiteral("whole"));
  finished->endDoc();
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_TRUE(delivered[0].startsWith("%PDF")) << delivered[0].left(16).toStdString();
  // The header and the closing mark together show that the PDF was complete when handed over.
  // trimmed() drops a line end after the mark.
  EXPECT_TRUE(delivered[0].trimmed().endsWith("%%EOF"));
}

TEST_F(RecordTest, AVeryLargeRecordArrivesWholeWhenAppendedInPieces) {
  QString manyLines;
  for (int i = 0; i < 400000; ++i) manyLines += QStringLiteral("第%1行 PUSH R%1\n").arg(i);
  // More than five million characters without a single break, so a piece boundary cannot always
  // fall at a line's end.
  const QString oneLongLine(5 << 20, QLatin1Char('x'));
  TFrmNote* note = First();
  note->Memo->setPlainText(QStringLiteral("before"));
  // "before" has no break at its end, so one is put in front. The many lines end with their own,
  // so the long line follows directly and gets a final break: 1 + 400000 + 1 breaks in all.
  note->AppendLine(manyLines);
  note->AppendLine(oneLongLine);
  EXPECT_TRUE(kv::MemoText(note->Memo) == QStringLiteral("before\n") + manyLines + oneLongLine + QLatin1Char('\n'))
      << "text lost or reordered at a piece boundary";
  EXPECT_EQ(kv::CountMemoLineBreaks(note->Memo), 400000 + 2);
}

// Qt reads "[*]" in a title as the modified mark; a file name holding it is still shown whole,
// in the window menu (by its file name) and in the frame's caption while the window is maximised.
TEST_F(RecordTest, ACaptionShowsTheFileNameExactlyEvenWithTheModifiedMark) {
  for (const QString& title : {QStringLiteral("a[*]b"), QStringLiteral("a[*][*]b"), QStringLiteral("[*][*][*]x"),
                              QStringLiteral("记录[*]"), QStringLiteral("plain")}) {
    QWidget probe;  // what Qt itself shows for a title
    probe.setWindowTitle(kv::LiteralTitle(title));
    // winId() makes Qt create the native window. Without it windowHandle() would be null on the
    // next line.
    probe.winId();
    EXPECT_EQ(probe.windowHandle()->title(), title);
    // ShownTitle() has to undo LiteralTitle() exactly, also for several marks in a row.
    EXPECT_EQ(kv::ShownTitle(kv::LiteralTitle(title)), title);
  }
  const QString path = dir.filePath("a[*]b.txt");
  WriteBytes(path, "x");
  ui.openAnswers = {path};
  FrmMain->MnuOpen->trigger();
  ASSERT_TRUE(ReadsEnded());
  ASSERT_EQ(First()->FileName, path);
  // The entries are looked at after the signal that Qt sends before a menu opens. It is emitted by
  // hand, so no menu has to be shown.
  emit FrmMain->MnuWindows->aboutToShow();
  QStringList labels;
  for (QAction* action : FrmMain->MnuWindows->actions()) labels << action->text();
  // The entry has the window's number as its shortcut and the file name without its folder,
  // whereas the frame's caption below shows the whole path.
  EXPECT_TRUE(labels.contains(QStringLiteral("&1 a[*]b.txt"))) << labels.join("|").toStdString();
  FrmMain->MnuWinMax->trigger();
  QApplication::processEvents();
  EXPECT_EQ(FrmMain->windowHandle()->title(), QStringLiteral("欢迎使用Kelvora正版软件! - [") + path + "]");
}
