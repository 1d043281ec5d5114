// Habits of a desktop program: the keys of the File commands, the Window menu with many windows,
// how the window commands arrange the record windows.
#include <QAction>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QScrollBar>
#include <QWheelEvent>
#include <QStyle>
#include <QtTest>

#include "platform/Memo.h"
#include "support/AppFixture.h"
#include "textgen/UFrmAGenStr.h"
#include "textgen/UFrmGenStrs.h"
#include "support/Wait.h"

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

// Alt and a menu's letter, typed in a record window, open that menu of the menu bar and leave the
// text alone, even with all of it selected.
TEST_F(DesktopTest, AltAndAMenuLetterInARecordWindowOpenTheMenu) {
  TFrmNote* note = FrmMain->RecordWindows().front();
  note->Memo->setPlainText(QStringLiteral("kept"));
  const std::pair<Qt::Key, QMenu*> menus[] = {
      {Qt::Key_F, FrmMain->MnuFile},  {Qt::Key_E, FrmMain->MnuEdit},    {Qt::Key_P, FrmMain->MnuPhysis},
      {Qt::Key_M, FrmMain->MnuMath},  {Qt::Key_A, FrmMain->MnuAuto},    {Qt::Key_W, FrmMain->MnuWindows},
      {Qt::Key_H, FrmMain->MnuHelp},
  };
  for (const auto& [key, menu] : menus) {
    FrmMain->activateWindow();
    note->Memo->setFocus();
    QApplication::processEvents();
    QTest::keyClick(note->Memo, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(note->Memo, key, Qt::AltModifier);
    EXPECT_EQ(QApplication::activePopupWidget(), menu) << menu->objectName().toStdString();
    EXPECT_EQ(RecordText(note), QStringLiteral("kept")) << menu->objectName().toStdString();
    while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    QApplication::processEvents();
  }
  // A letter no menu has is typed, as in any editor.
  FrmMain->activateWindow();
  note->Memo->setFocus();
  QApplication::processEvents();
  QTest::keyClick(note->Memo, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClick(note->Memo, Qt::Key_Z, Qt::AltModifier);
  EXPECT_EQ(RecordText(note), QStringLiteral("keptz"));
}

// Ctrl++ and Ctrl+- zoom the record windows' text and the generators' memos together, a new
// record window too, for the rest of the session; Ctrl+0 goes back to 12 pixels. Ctrl with the
// wheel pages through an editable text, as in QPlainTextEdit.
TEST_F(DesktopTest, ZoomKeysSizeTheTextOfEveryRecordWindowAndMemo) {
  TFrmNote* note = FrmMain->RecordWindows().front();
  note->Memo->setFocus();
  auto pixels = [](kv::TextView* view) { return view->font().pixelSize(); };
  ASSERT_EQ(pixels(note->Memo), 12);
  const int rowBefore = note->Memo->caretRect().height();
  QTest::keyClick(note->Memo, Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier);
  QTest::keyClick(note->Memo, Qt::Key_Equal, Qt::ControlModifier);
  EXPECT_EQ(pixels(note->Memo), 14);
  EXPECT_GT(note->Memo->caretRect().height(), rowBefore) << "the rows are laid out again";
  EXPECT_EQ(pixels(FrmGenStrs->Memo), 14);
  EXPECT_EQ(pixels(FrmGenStr->Memo), 14);
  FrmMain->MnuNote->trigger();
  TFrmNote* second = FrmMain->RecordWindows().back();
  ASSERT_NE(second, note);
  EXPECT_EQ(pixels(second->Memo), 14) << "a new window keeps the session's zoom";
  QTest::keyClick(second->Memo, Qt::Key_Minus, Qt::ControlModifier);
  EXPECT_EQ(pixels(note->Memo), 13);
  for (int i = 0; i < 40; ++i) QTest::keyClick(second->Memo, Qt::Key_Minus, Qt::ControlModifier);
  EXPECT_EQ(pixels(second->Memo), 6) << "no smaller than the smallest size";
  EXPECT_EQ(kv::MemoText(second->Memo), QString()) << "zoom keys type nothing";

  second->Memo->setPlainText(QString("line\n").repeated(300));
  const int top = second->Memo->verticalScrollBar()->value();
  QWheelEvent wheel(QPointF(20, 20), second->Memo->viewport()->mapToGlobal(QPointF(20, 20)), {}, {0, -120}, Qt::NoButton,
                    Qt::ControlModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(second->Memo->viewport(), &wheel);
  EXPECT_EQ(pixels(second->Memo), 6) << "Ctrl and the wheel page, not zoom, in an editable text";
  EXPECT_GT(second->Memo->verticalScrollBar()->value(), top + 5);

  QTest::keyClick(second->Memo, Qt::Key_0, Qt::ControlModifier);
  for (kv::TextView* view : {note->Memo, second->Memo, FrmGenStrs->Memo, FrmGenStr->Memo}) EXPECT_EQ(pixels(view), 12);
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

namespace {

// The entries after the window commands, as the menu shows them when it opens.
QList<QAction*> WindowListEntries() {
  emit FrmMain->MnuWindows->aboutToShow();
  const QList<QAction*> actions = FrmMain->MnuWindows->actions();
  return actions.mid(actions.indexOf(FrmMain->N3) + 1);
}

QStringList Texts(const QList<QAction*>& actions) {
  QStringList texts;
  for (QAction* action : actions) texts << action->text();
  return texts;
}

}  // namespace

// With twenty windows: the first nine numbered, the active one among them, a window with a file
// by its file name, then a list of all of them.
TEST_F(DesktopTest, TheWindowMenuNumbersNineWindowsAndListsTheRest) {
  std::vector<TFrmNote*> notes{FrmMain->RecordWindows().front()};
  while (notes.size() < 20) notes.push_back(FrmMain->NewRecordWindow());
  const auto giveFile = [](TFrmNote* note, const QString& path) {
    note->FileName = path;
    note->setWindowTitle(path);
  };
  giveFile(notes[2], QStringLiteral("/tmp/记录/a&b.txt"));
  giveFile(notes[14], QStringLiteral("/tmp/o.log"));
  notes[16]->showMinimized();
  FrmMain->MdiClient->setActiveSubWindow(notes[14]);

  QList<QAction*> entries = WindowListEntries();
  QStringList expected;
  for (int n = 1; n <= 8; ++n) expected << QStringLiteral("&%1 %2").arg(n).arg(n == 3 ? "a&&b.txt" : "记录文件");
  expected << QStringLiteral("&9 o.log") << QStringLiteral("其他窗口(&O)…");
  EXPECT_EQ(Texts(entries), expected);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(entries[i]->isChecked(), i == 8) << i;

  entries[2]->trigger();
  EXPECT_EQ(FrmMain->ActiveRecordWindow(), notes[2]);
  entries = WindowListEntries();
  EXPECT_EQ(entries[8]->text(), QStringLiteral("&9 记录文件"));  // the ninth window again
  EXPECT_TRUE(entries[2]->isChecked());

  // The list: every window, numbered, by its caption, the active one current.
  ui.listAnswers = {16};
  entries.back()->trigger();
  ASSERT_EQ(ui.listRequests.size(), 1u);
  const kv::ListChoiceRequest& request = ui.listRequests[0];
  ASSERT_EQ(request.items.size(), 20);
  EXPECT_EQ(request.items[0], QStringLiteral("1 记录文件"));
  EXPECT_EQ(request.items[2], QStringLiteral("3 /tmp/记录/a&b.txt"));
  EXPECT_EQ(request.items[19], QStringLiteral("20 记录文件"));
  EXPECT_EQ(request.current, 2);
  EXPECT_EQ(FrmMain->ActiveRecordWindow(), notes[16]);
  EXPECT_FALSE(notes[16]->isMinimized());
  EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(notes[16]->Memo));

  // Cancelled, nothing changes; with nine windows or fewer there is no list.
  entries.back()->trigger();
  EXPECT_EQ(FrmMain->ActiveRecordWindow(), notes[16]);
  for (size_t i = 9; i < notes.size(); ++i) notes[i]->CloseFile();
  FlushDeletes();
  EXPECT_EQ(WindowListEntries().size(), 9);
  EXPECT_TRUE(ui.boxes.empty()) << ui.texts().join(" | ").toStdString();
}

// The list of all windows has a letter of its own in the open Window menu, which opens it; a
// letter that two items share only moves between them.
TEST_F(DesktopTest, TheWindowListHasALetterOfItsOwn) {
  while (FrmMain->RecordWindows().size() < 10) FrmMain->NewRecordWindow();
  QMenu* menu = FrmMain->MnuWindows;
  menu->popup(FrmMain->mapToGlobal(QPoint(20, 20)));
  ASSERT_TRUE(kvtest::WaitFor([&] { return menu->isVisible(); }));
  ASSERT_TRUE(menu->actions().contains(FrmMain->MnuMoreWindows));
  const QString text = FrmMain->MnuMoreWindows->text();
  const QChar letter = text.at(text.indexOf(u'&') + 1).toUpper();
  QTest::keyClick(menu, Qt::Key(letter.unicode()));
  EXPECT_TRUE(kvtest::WaitFor([&] { return ui.listRequests.size() == 1; })) << "typing " << letter.toLatin1();
  EXPECT_FALSE(menu->isVisible());
}

namespace {
int Step(const QMdiSubWindow* window) {
  return window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window) +
         window->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, window);
}
}  // namespace

// Every title bar shows its icon and the start of its caption, the active window is in front,
// and nothing leaves the client area: here up to 24 windows (two columns of twelve).
TEST_F(DesktopTest, CascadeKeepsEveryTitleBarInSight) {
  FrmMain->resize(1280, 800);
  for (int count : {2, 8, 20, 24}) {
    while (FrmMain->RecordWindows().size() < count) FrmMain->NewRecordWindow();
    TFrmNote* active = FrmMain->RecordWindows()[count / 2];
    FrmMain->MdiClient->setActiveSubWindow(active);
    FrmMain->MnuCdWin->trigger();
    QApplication::processEvents();
    const int s = Step(active);
    EXPECT_EQ(kvtest::TitleBarsOutOfSight(3 * s), QStringList()) << count << " windows, step " << s;
    EXPECT_EQ(FrmMain->MdiClient->subWindowList(QMdiArea::StackingOrder).back(), active);
    EXPECT_EQ(FrmMain->ActiveRecordWindow(), active);
  }
}

// Tiled, the windows cover the client area exactly, the active one at the top left; lower than
// three title bars none gets while columns can be made.
TEST_F(DesktopTest, TileCoversTheClientAreaWithoutGapsOrOverlaps) {
  FrmMain->resize(1280, 800);
  for (int count : {1, 3, 10, 25, 61}) {
    while (FrmMain->RecordWindows().size() < count) FrmMain->NewRecordWindow();
    TFrmNote* active = FrmMain->RecordWindows().front();
    FrmMain->MdiClient->setActiveSubWindow(active);
    FrmMain->MnuPWin->trigger();
    QApplication::processEvents();
    const QRect client = FrmMain->MdiClient->viewport()->rect();
    QRegion blank(client);
    qint64 area = 0;
    for (TFrmNote* note : FrmMain->RecordWindows()) {
      blank -= note->geometry();
      area += qint64(note->width()) * note->height();
      EXPECT_GE(note->height(), 3 * Step(note)) << count;
    }
    EXPECT_TRUE(blank.isEmpty()) << count << " windows leave " << blank.boundingRect().width() << "x"
                                 << blank.boundingRect().height();
    EXPECT_EQ(area, qint64(client.width()) * client.height()) << count << " windows overlap";
    EXPECT_EQ(active->geometry().topLeft(), QPoint(0, 0)) << count;
    if (count <= 3) {
      EXPECT_EQ(active->width(), client.width());  // one above the other while they are high enough
    }
  }
}

// When a dialog closes, the record window that had the keyboard has it again: the next key
// typed goes into it, not nowhere.
TEST_F(DesktopTest, AfterADialogClosesTheNextKeyGoesIntoTheRecordWindow) {
  TFrmNote* note = FrmMain->RecordWindows().front();
  TFrmNote* other = FrmMain->NewRecordWindow();
  note->Memo->setFocus();
  QApplication::processEvents();
  kvtest::WhenModal([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
  FrmMain->MnuAboutClick();
  QApplication::processEvents();
  EXPECT_EQ(QApplication::activeWindow(), FrmMain);
  ASSERT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(note->Memo));
  QTest::keyClicks(QApplication::focusWidget(), "x");
  EXPECT_EQ(RecordText(note), QStringLiteral("x"));
  EXPECT_EQ(RecordText(other), QString());
}
