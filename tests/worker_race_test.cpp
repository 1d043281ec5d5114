// The record window's work on other threads while the window goes on: a save (of a UTF-8 file
// with a long line nobody has shown), a copy of a large selection and a print, while a clock
// edits, repaints, resizes and scrolls the window and the journal writes each edit. Each result
// is the text as it was when the command was given. Run by scripts/tsan.sh under
// ThreadSanitizer, which fails it on any data race between those threads.
#include <atomic>

#include <QClipboard>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include "core/TextEncoding.h"
#include "platform/Memo.h"
#include "platform/TextFile.h"
#include "platform/TextView.h"
#include "support/AppFixture.h"
#include "support/Files.h"

using kvtest::ReadBytes;
using kvtest::WriteBytes;

namespace {

// Lines of Chinese and ASCII, then a line long enough for the view to decode its chunk once for
// all when it shows it, far below the top.
QString LongText() {
  QString text;
  for (int i = 0; i < 500000; ++i) text += QStringLiteral("第%1行 some ascii to make it longer %1\n").arg(i);
  text += QString(200000, QChar(u'长'));
  text += QStringLiteral("\nlast");
  return text;
}

class WorkerRaceTest : public kvtest::AppTest {
 protected:
  // Every few milliseconds: an edit at the top, a repaint, a resize and a scroll.
  void StartChanging(TFrmNote* note) {
    changing.setInterval(2);
    QObject::connect(&changing, &QTimer::timeout, note, [this, note] {
      ++changes;
      note->Memo->setCaret({0, 0});
      note->Memo->insertText(QStringLiteral("改"));
      note->resize(changes % 2 ? 420 : 380, changes % 2 ? 300 : 260);
      note->Memo->verticalScrollBar()->setValue(changes * 37 % std::max(1, note->Memo->verticalScrollBar()->maximum()));
      note->Memo->repaint();
    });
    changing.start();
  }

  QTemporaryDir state;
  QTemporaryDir files;
  QTimer changing;
  std::atomic<int> changes{0};
};

TEST_F(WorkerRaceTest, SaveCopyAndPrintTakeTheTextAsItWasWhileTheWindowChanges) {
  kv::StartRecordJournal(state.path());
  const QString path = files.filePath("utf8.txt");
  WriteBytes(path, kv::EncodeText(LongText(), kv::TextEncoding::Utf8));
  TFrmNote* note = FrmMain->NewRecordWindow();
  ui.openAnswers.push_back(path);
  note->OpenFile();
  ASSERT_TRUE(ReadsEnded());
  ASSERT_EQ(note->Encoding(), kv::TextEncoding::Utf8);
  note->Memo->insertText(QStringLiteral("开头"));  // unsaved: the journal follows every edit
  StartChanging(note);

  const QString atSave = kv::MemoText(note->Memo);
  const int before = changes;
  // However fast the save, the window changes a few times while part of the file is written.
  kv::TextFileWriteHooks hooks;
  hooks.partWritten = [&] {
    const QDeadlineTimer deadline(10000);
    while (changes < before + 5 && !deadline.hasExpired()) QThread::msleep(1);
  };
  kv::SetTextFileWriteHooks(&hooks);
  note->SaveFile();
  kv::SetTextFileWriteHooks(nullptr);
  EXPECT_GE(changes, before + 5) << "the window changed while the file was written";
  EXPECT_EQ(ReadBytes(path), kv::EncodeText(atSave, kv::TextEncoding::Utf8));

  const QString atCopy = kv::MemoText(note->Memo);
  note->Memo->setFocus();
  QTest::keyClick(note->Memo, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(note->Memo, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), atCopy);

  // A few lines to print: laying out every wrapped row of the long line would take long.
  note->Memo->setPlainText(QStringLiteral("打印第一行\n第二行"));
  ui.useRecordingPrinter(10, 100);
  note->PrintFile();
  QStringList printed;
  for (const kvtest::PrintCall& call : ui.printLog)
    if (call.kind == kvtest::PrintCall::Text) printed << call.text;
  EXPECT_EQ(printed.value(0), QStringLiteral("打印第一行"));
  changing.stop();
}

}  // namespace
