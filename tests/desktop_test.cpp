// Habits of a desktop program: the keys of the File commands, the Window menu with many windows,
// how the window commands arrange the record windows.
#include <QAction>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QStyle>
#include <QtTest>

#include "platform/Memo.h"
#include "support/AppFixture.h"

using kvtest::AppTest;

namespace {

class DesktopTest : public AppTest {};

void FlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

struct Key {
  const char* shown;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
};

// The six File command keys, as the menu shows them and as they are typed.
const Key kFileKeys[] = {
    {"Ctrl+N", Qt::Key_N, Qt::ControlModifier},
    {"Ctrl+O", Qt::Key_O, Qt::ControlModifier},
    {"Ctrl+S", Qt::Key_S, Qt::ControlModifier},
    {"Ctrl+Shift+S", Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier},
    {"Ctrl+W", Qt::Key_W, Qt::ControlModifier},
    {"Ctrl+P", Qt::Key_P, Qt::ControlModifier},
};

}  // namespace

TEST_F(DesktopTest, TheFileCommandsShowTheirKeysInTheMenu) {
  const QAction* items[] = {FrmMain->MnuNote, FrmMain->MnuOpen,  FrmMain->MnuSave,
                            FrmMain->MnuSaveAs, FrmMain->MnuClose, FrmMain->MnuPrint};
  for (size_t i = 0; i < std::size(items); ++i)
    EXPECT_EQ(items[i]->shortcut().toString(), QString::fromLatin1(kFileKeys[i].shown))
        << items[i]->objectName().toStdString();
}

// Typed into a record window, each key runs its command and leaves the text alone; the text
// view's own editing keys still edit.
TEST_F(DesktopTest, FileKeysTypedInARecordWindowRunTheirCommands) {
  TFrmNote* note = FrmMain->RecordWindows().front();
  note->Memo->setFocus();
  QTest::keyClicks(note->Memo, "ab");
  ui.useRecordingPrinter(10, 1000);

  QTest::keyClick(note->Memo, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(ui.saveRequests.size(), 1u) << "Ctrl+S";
  QTest::keyClick(note->Memo, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(ui.saveRequests.size(), 2u) << "Ctrl+Shift+S";
  QTest::keyClick(note->Memo, Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(ui.openRequests.size(), 1u) << "Ctrl+O";
  QTest::keyClick(note->Memo, Qt::Key_P, Qt::ControlModifier);
  ASSERT_FALSE(ui.printLog.empty()) << "Ctrl+P";
  EXPECT_EQ(ui.printLog.front().kind, kvtest::PrintCall::Title);
  EXPECT_EQ(RecordText(note), QStringLiteral("ab"));
  EXPECT_TRUE(ui.boxes.empty()) << ui.texts().join(" | ").toStdString();

  // The editing keys of the view: select all, cut, undo, paste.
  QTest::keyClick(note->Memo, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(note->Memo, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(RecordText(note), QString());
  QTest::keyClick(note->Memo, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(RecordText(note), QStringLiteral("ab"));
  QTest::keyClick(note->Memo, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClick(note->Memo, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(RecordText(note), QStringLiteral("abab"));

  QTest::keyClick(note->Memo, Qt::Key_N, Qt::ControlModifier);
  ASSERT_EQ(FrmMain->RecordWindows().size(), 2) << "Ctrl+N";
  TFrmNote* second = FrmMain->RecordWindows().back();
  EXPECT_EQ(FrmMain->ActiveRecordWindow(), second);
  QTest::keyClick(second->Memo, Qt::Key_W, Qt::ControlModifier);
  FlushDeletes();
  ASSERT_EQ(FrmMain->RecordWindows().size(), 1) << "Ctrl+W";
  // Ctrl+F4 closes the active record window as before.
  note->Memo->setFocus();
  QTest::keyClick(note->Memo, Qt::Key_F4, Qt::ControlModifier);
  FlushDeletes();
  EXPECT_TRUE(FrmMain->RecordWindows().isEmpty()) << "Ctrl+F4";
  EXPECT_TRUE(ui.boxes.empty()) << ui.texts().join(" | ").toStdString();
}

// While a dialog is open the keys are the dialog's: no File command runs behind it.
TEST_F(DesktopTest, FileKeysDoNotReachTheMainWindowThroughADialog) {
  TFrmNote* note = FrmMain->RecordWindows().front();
  note->Memo->setFocus();
  ui.useRecordingPrinter(10, 1000);
  bool active = false;
  QString typed;
  kvtest::WhenModal([&](QWidget* modal) {
    active = QApplication::activeWindow() == modal;
    QLineEdit* field = FrmAreaRetangle->EditLen;
    field->setFocus();
    field->setText(QStringLiteral("2"));
    for (const Key& key : kFileKeys) QTest::keyClick(field, key.key, key.modifiers);
    typed = field->text();
  });
  FrmMain->MnuAreaRetangleClick();
  EXPECT_TRUE(active);
  EXPECT_EQ(typed, QStringLiteral("2"));
  EXPECT_EQ(FrmMain->RecordWindows(), QList<TFrmNote*>{note});
  EXPECT_TRUE(ui.saveRequests.empty());
  EXPECT_TRUE(ui.openRequests.empty());
  EXPECT_TRUE(ui.printLog.empty());
  EXPECT_TRUE(ui.boxes.empty()) << ui.texts().join(" | ").toStdString();
}
