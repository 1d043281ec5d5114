// The main window: start-up state, information panes, window and help commands, exit.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRawFont>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QtTest>

#include "core/MathLib.h"
#include "platform/Application.h"
#include "platform/Fonts.h"
#include "platform/Memo.h"
#include "platform/Pictures.h"
#include "support/AppFixture.h"
#include "support/Files.h"

using kvtest::ReadBytes;
using kvtest::WriteBytes;

using kvtest::AppTest;

// Drives the main window through its menu actions and checks what the window, its record windows,
// panes and dialogs show afterwards. A test first queues what the user would answer in the
// fixture's ui (answers, saveAnswers), then triggers an action, and last reads what ui recorded in
// boxes, saveRequests or shellOpened. Those records add up over one test, so later counts include
// earlier steps. Tests start from the one empty record window that StartUpState checks. Where
// placement, activation or captions may settle through the event loop, events are processed before
// the result is read.
class ShellTest : public AppTest {};

TEST_F(ShellTest, StartUpState) {
  EXPECT_TRUE(FrmMain->isMaximized());
  EXPECT_EQ(FrmMain->windowTitle(), QStringLiteral("欢迎使用Kelvora正版软件!"));
  EXPECT_EQ(kv::ApplicationTitle(), QStringLiteral("Kelvora"));
  ASSERT_EQ(FrmMain->RecordWindows().size(), 1);
  TFrmNote* note = FrmMain->RecordWindows().front();
  EXPECT_EQ(note->windowTitle(), QStringLiteral("记录文件"));
  EXPECT_EQ(FrmMain->ActiveRecordWindow(), note);
  EXPECT_TRUE(note->FileName.isEmpty());
  EXPECT_TRUE(note->Memo->toPlainText().isEmpty());
  // The empty line after the word belongs to the start-up text. The pane-saving test counts on it
  // too, as the second 0d0a in the file.
  EXPECT_EQ(kv::MemoText(FrmMain->MemoInfo), QStringLiteral("就绪\n\n"));
  EXPECT_EQ(kv::MemoText(FrmMain->MemoError), QStringLiteral("没有错误信息。就绪。\n"));
  EXPECT_EQ(FrmMain->StatusPanel0->text(), QStringLiteral("就绪"));
  EXPECT_EQ(FrmMain->StatusPanel0->width(), 150);
  EXPECT_EQ(FrmMain->PageCtrlInfo->currentWidget(), FrmMain->TabShtInfo);
  EXPECT_EQ(FrmMain->PageCtrlInfo->tabText(0), QStringLiteral("一般信息(Common Information)"));
  EXPECT_EQ(FrmMain->PageCtrlInfo->tabText(1), QStringLiteral("错误信息(Error Infomation)"));
  EXPECT_EQ(FrmMain->ToolBar1->height(), 29);
  // A dialog is a window of its own even when it is a child of the main window, so this list
  // includes the dialogs built at start-up. One that showed itself while being built fails here.
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top != FrmMain) {
      EXPECT_FALSE(top->isVisible()) << top->objectName().toStdString();
    }
}

TEST_F(ShellTest, FormsExistOnceInStartUpOrderWithTheirNames) {
  EXPECT_EQ(FrmMain->objectName(), "FrmMain");
  ASSERT_NE(AboutBox, nullptr);
  EXPECT_EQ(AboutBox->objectName(), "AboutBox");
  // Children of the main window in creation order: the About box, then the dialogs in table order.
  QStringList created;
  // children() gives the direct children in the order they were added, so comparing the whole list
  // below checks the creation order and not just that each dialog exists. An extra or second
  // dialog under the main window fails as well.
  for (QObject* child : FrmMain->children())
    if (qobject_cast<QDialog*>(child)) created << child->objectName();
  QStringList expected{"AboutBox"};
  for (const kv::DialogRow& row : kv::DialogTable()) {
    QDialog* dialog = row.instance();
    ASSERT_NE(dialog, nullptr) << row.className;
    // The object name is the class name without its first letter, by the rule that gives TFrmMain
    // the name FrmMain.
    EXPECT_EQ(dialog->objectName(), QString::fromLatin1(row.className).mid(1));
    EXPECT_EQ(dialog->metaObject()->className(), QString::fromLatin1(row.className));
    EXPECT_FALSE(dialog->isVisible()) << row.className;
    expected << dialog->objectName();
  }
  // The loop above adapts to any table, even an empty one. This fixed number does not, so it has
  // to change together with a row added or removed.
  EXPECT_EQ(kv::DialogTable().size(), 14u);
  EXPECT_EQ(created, expected);
}

TEST_F(ShellTest, EachCalculatorMenuItemShowsItsOneInstanceModally) {
  for (const kv::DialogRow& row : kv::DialogTable()) {
    // The row holds a pointer to a member of the main window, so the table itself says which
    // action belongs to which dialog.
    QAction* item = FrmMain->*row.menuItem;
    QWidget* shown = nullptr;
    // Registered before the trigger, because trigger() does not return while the dialog's modal
    // loop runs. If no modal widget comes up, shown stays null and the comparison with the row's
    // dialog fails.
    kvtest::WhenModal([&](QWidget* modal) { shown = modal; });
    item->trigger();
    EXPECT_EQ(shown, row.instance()) << row.className;
    EXPECT_EQ(kv::DialogOf(row.handler), row.instance()) << row.className;
  }
}

TEST_F(ShellTest, MenuCaptions) {
  // text() returns the caption with its ampersand, so these strings fix the access keys as well as
  // the words. Moving an ampersand to another letter fails the test.
  const std::vector<std::pair<const char*, QString>> items = {
      {"MnuFile", "文件(&File)"}, {"MnuNote", "记录文件(&Note)"}, {"MnuOpen", "打开文件(&Open)"},
      {"MnuSave", "保存文件(&Save)"}, {"MnuSaveAs", "另存为(S&ave As)"}, {"MnuClose", "关闭文件(C&lose)"},
      {"MnuPrint", "打印文件(&Print)"}, {"MnuExit", "退出本软件(&Exit)"},
      {"MnuClearAll", "清空所有信息栏(Cle&ar All)"}, {"MnuSaveErrorInfo", "保存错误信息栏(Sa&ve Error Info)"},
      {"MnuPhysis", "物理计算(&Physis)"}, {"MnuAtomCoreR", "原子核半径、体积、致密度(&R)"},
      {"MnuLuAtom", "模拟卢瑟福α粒子散射(&A)"}, {"MnuCLife", "电容寿命设计(&C)"},
      {"MnuCircle", "圆的面积的计算(&C)"}, {"MnuStr", "高级产生字符串组(&Str)"},
      {"MnuCdWin", "层叠窗口(&Casade)"}, {"MnuWinMin", "窗体最小化(&Min)"},
      {"MnuContent", "帮助主题(&Content)"}, {"MnuAbout", "关于本软件(&About)"}};
  for (const auto& [name, caption] : items) {
    // The search goes by object name through all descendants, so the names are tested along with
    // the captions. A missing action has to end the test here, since the next line uses the
    // pointer.
    auto* action = FrmMain->findChild<QAction*>(QString::fromLatin1(name));
    ASSERT_NE(action, nullptr) << name;
    EXPECT_EQ(action->text(), caption) << name;
  }
  QStringList bar;
  for (QAction* menu : FrmMain->menuBar()->actions()) bar << menu->objectName();
  EXPECT_EQ(bar, (QStringList{"MnuFile", "MnuEdit", "MnuPhysis", "MnuMath", "MnuAuto", "MnuWindows", "MnuHelp"}));
  QStringList physics;
  for (QAction* item : FrmMain->MnuPhysis->actions()) physics << item->objectName();
  EXPECT_EQ(physics, (QStringList{"MnuEP", "MnuFMa", "MnuRound", "MnuF2P", "N4", "MnuNCalc", "MnuAtomCoreR",
                                  "MnuLuAtom", "MnuMA", "N5", "MnuCLife"}));
}

TEST_F(ShellTest, PanesClearAndSaveInCodePage936) {
  QTemporaryDir dir;
  const QString info = dir.filePath("info.txt");
  // Each save command takes one queued name. When none is left, the dialog counts as cancelled,
  // which the end of this test relies on.
  ui.saveAnswers = {info};
  FrmMain->MnuSaveInfo->trigger();
  // Two characters of two bytes each, then both line feeds written as 0d0a: eight bytes for a text
  // of four characters. In UTF-8 the two characters alone would take six.
  EXPECT_EQ(ReadBytes(info), QByteArray::fromHex("becdd0f70d0a0d0a"));
  EXPECT_EQ(kv::MemoText(FrmMain->MemoInfo), QStringLiteral("就绪\n\n"));  // the pane is unchanged

  // A name typed without extension gets ".txt"; both commands share the one dialog.
  ui.saveAnswers = {dir.filePath("errors")};
  FrmMain->MnuSaveErrorInfo->trigger();
  EXPECT_EQ(ReadBytes(dir.filePath("errors.txt")), QByteArray::fromHex("c3bbd3d0b4edcef3d0c5cfa2a1a3becdd0f7a1a30d0a"));
  ASSERT_EQ(ui.saveRequests.size(), 2u);
  // The second command starts from the path the first one was given, although the two save
  // different panes.
  EXPECT_EQ(ui.saveRequests[1].initialPath, info);
  EXPECT_EQ(ui.saveRequests[0].filter, QStringLiteral("信息文本文件(*.txt)|*.txt|所有文件(*.*)|*.*"));

  FrmMain->MnuClearAll->trigger();
  EXPECT_TRUE(FrmMain->MemoInfo->toPlainText().isEmpty());
  EXPECT_TRUE(FrmMain->MemoError->toPlainText().isEmpty());
  ui.saveAnswers = {info};
  FrmMain->MnuSaveInfo->trigger();
  // A cleared pane gives a file of no bytes, without even a line end, and it replaces the eight
  // bytes saved under this name before.
  EXPECT_EQ(ReadBytes(info), QByteArray());

  // Cancelling the dialog writes nothing.
  FrmMain->MnuSaveInfo->trigger();
  // Three answered requests and the cancelled one: the dialog did come up the fourth time, and
  // giving no name counts neither as an error nor as a reason for a box.
  EXPECT_EQ(ui.saveRequests.size(), 4u);
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(ShellTest, ClearingOnePaneLeavesTheOther) {
  FrmMain->MnuClearCommon->trigger();
  EXPECT_TRUE(FrmMain->MemoInfo->toPlainText().isEmpty());
  EXPECT_FALSE(FrmMain->MemoError->toPlainText().isEmpty());
  FrmMain->MnuClearErrorInfo->trigger();
  EXPECT_TRUE(FrmMain->MemoError->toPlainText().isEmpty());
}

TEST_F(ShellTest, SavingAPaneWhereNoFileCanBeCreatedShowsTheFileError) {
  // The folder does not exist, so the file cannot be created whatever rights the user running the
  // test has.
  ui.saveAnswers = {QStringLiteral("/nonexistent-folder/info.txt")};
  FrmMain->MnuSaveInfo->trigger();
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, QStringLiteral("Cannot create file /nonexistent-folder/info.txt."));
  // Errors carry the application's title as their caption, while the questions and warnings the
  // program words itself use 系统提示.
  EXPECT_EQ(ui.boxes[0].caption, QStringLiteral("Kelvora"));
  EXPECT_EQ(ui.boxes[0].icon, kv::MsgIcon::Error);
  EXPECT_EQ(kv::MemoText(FrmMain->MemoInfo), QStringLiteral("就绪\n\n"));
}

// Opening a help file that is there: help_open_test.cpp.
TEST_F(ShellTest, HelpWithoutItsFileWarnsAndAFailingWebSiteIsIgnored) {
  QTemporaryDir dir;
  // The help file is looked for in the program's folder. A new temporary folder makes sure there
  // is none, whatever is installed on the machine.
  kv::SetExeFileName(dir.filePath("kelvora"));
  FrmMain->MnuContent->trigger();
  ASSERT_EQ(ui.boxes.size(), 1u);
  // Only the folder comes from the program's path. The file name is fixed: the program was named
  // kelvora here, yet the message has a capital K.
  EXPECT_EQ(ui.boxes[0].text, QStringLiteral("不能打开帮助文件") + dir.path() + QStringLiteral("/Kelvora.chm"));
  EXPECT_EQ(ui.boxes[0].caption, QStringLiteral("系统提示"));
  EXPECT_EQ(ui.boxes[0].icon, kv::MsgIcon::Warning);
  EXPECT_TRUE(ui.shellOpened.empty());
  EXPECT_TRUE(ui.programsStarted.empty());
  kv::SetExeFileName(QString());

  ui.shellResult = false;  // a failing shell is ignored
  FrmMain->MnuSite->trigger();
  EXPECT_EQ(ui.shellOpened.back(), TFrmMain::WebSiteAddress());
  // Still the one box of the missing help file: the failed attempt to open the site added none.
  EXPECT_EQ(ui.boxes.size(), 1u);
}

TEST_F(ShellTest, MathematicsErrorsShowTheLibrarysOwnBox) {
  // The folders in this path show that the box's caption, checked below, is the bare file name and
  // not the whole path.
  kv::SetExeFileName(QStringLiteral("/opt/kelvora/bin/Kelvora.exe"));
  // The call does two things on a negative argument: it reports through the box and still returns,
  // with NaN, so a calculation goes on after the message.
  EXPECT_TRUE(std::isnan(kv::Sqrt(-1)));
  // Taken back before the ASSERT below, which could end the test early and leave the name set for
  // the tests that follow.
  kv::SetExeFileName(QString());
  ASSERT_EQ(ui.boxes.size(), 1u);
  const kvtest::Shown& box = ui.boxes[0];
  EXPECT_EQ(box.text, "sqrt: DOMAIN error");
  EXPECT_EQ(box.caption, "Kelvora.exe");
  EXPECT_EQ(box.icon, kv::MsgIcon::Error);
  EXPECT_EQ(box.buttons, kv::MsgButtons::Ok);
  EXPECT_TRUE(box.topmost);
}

TEST_F(ShellTest, ExitAsksAndNoKeepsEverything) {
  FrmMain->RecordWindows().front()->Memo->setPlainText(QStringLiteral("unsaved"));
  ui.answers = {kv::MsgResult::No};
  FrmMain->MnuExit->trigger();
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, QStringLiteral("是否放弃当前的工作，退出本软件?"));
  EXPECT_EQ(ui.boxes[0].caption, QStringLiteral("系统提示"));
  EXPECT_EQ(ui.boxes[0].icon, kv::MsgIcon::Information);
  EXPECT_EQ(ui.boxes[0].buttons, kv::MsgButtons::YesNo);
  EXPECT_TRUE(FrmMain->isVisible());
  EXPECT_EQ(FrmMain->RecordWindows().size(), 1);

  ui.answers = {kv::MsgResult::Yes};
  FrmMain->MnuExit->trigger();
  EXPECT_FALSE(FrmMain->isVisible());  // closed without asking about the unsaved text
  // One question for each of the two exits. A further question about the unsaved record window
  // would make it three.
  EXPECT_EQ(ui.boxes.size(), 2u);
}

TEST_F(ShellTest, WindowCommandsWithoutRecordWindowsDoNothing) {
  // The start-up window is the only one, so closing it leaves the main window without a record
  // window. The ASSERT below confirms that before the commands are tried, or they would prove
  // nothing.
  FrmMain->RecordWindows().front()->CloseFile();
  QApplication::processEvents();
  ASSERT_TRUE(FrmMain->RecordWindows().isEmpty());
  for (QAction* action : {FrmMain->MnuCdWin, FrmMain->MnuPWin, FrmMain->MnuWinMax, FrmMain->MnuWinMin})
    action->trigger();
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(ShellTest, TileStacksWindowsFullWidthAndCascadeOffsetsThem) {
  TFrmNote* first = FrmMain->RecordWindows().front();
  TFrmNote* second = FrmMain->NewRecordWindow();
  TFrmNote* third = FrmMain->NewRecordWindow();
  FrmMain->MnuPWin->trigger();
  // Child windows are placed in the viewport's coordinates, so its rectangle is the area to be
  // shared out, not that of the whole MDI widget.
  const QRect area = FrmMain->MdiClient->viewport()->rect();
  int covered = 0;
  for (TFrmNote* note : {first, second, third}) {
    EXPECT_EQ(note->geometry().width(), area.width());
    EXPECT_EQ(note->geometry().left(), 0);
    covered += note->geometry().height();
  }
  // The heights must add up exactly, so the remainder of the division has to go to some window. In
  // an area 400 high, three windows of 133 cover 399 and leave a strip of one pixel.
  EXPECT_EQ(covered, area.height());
  EXPECT_EQ(third->geometry().top(), 0);  // the active window on top

  FrmMain->MnuCdWin->trigger();
  // Only a first sign that the windows moved apart. The exact positions and sizes are checked in
  // CascadeKeepsTheSizeAndPutsTheActiveWindowInFront.
  EXPECT_NE(first->geometry().topLeft(), second->geometry().topLeft());

  FrmMain->MnuWinMax->trigger();
  EXPECT_TRUE(FrmMain->ActiveRecordWindow()->isMaximized());
  FrmMain->MnuWinMin->trigger();
  EXPECT_TRUE(third->isMinimized());
}

TEST_F(ShellTest, WindowMenuListsRecordWindowsAndMarksTheActiveOne) {
  TFrmNote* second = FrmMain->NewRecordWindow();
  second->setWindowTitle(QStringLiteral("/tmp/b.txt"));
  // Emitted by hand so that the menu brings its window list up to date as it does on opening,
  // without a popup on the screen.
  emit FrmMain->MnuWindows->aboutToShow();
  QStringList labels;
  QAction* checked = nullptr;
  bool afterSeparator = false;
  for (QAction* action : FrmMain->MnuWindows->actions()) {
    if (action == FrmMain->N3) afterSeparator = true;
    else if (afterSeparator) {
      labels << action->text();
      if (action->isChecked()) checked = action;
    }
  }
  // The entries count from 1 in the order the windows were made, and the ampersand makes the digit
  // the access key. The text is the window's current title, so the one set above shows.
  EXPECT_EQ(labels, (QStringList{"&1 记录文件", "&2 /tmp/b.txt"}));
  ASSERT_NE(checked, nullptr);
  EXPECT_EQ(checked->text(), QStringLiteral("&2 /tmp/b.txt"));
  // Choosing an entry activates its window.
  FrmMain->MnuWindows->actions()[FrmMain->MnuWindows->actions().indexOf(FrmMain->N3) + 1]->trigger();
  EXPECT_EQ(FrmMain->ActiveRecordWindow(), FrmMain->RecordWindows().front());
}

TEST_F(ShellTest, AboutBoxShowsModallyAndClosesWithOk) {
  bool seen = false;
  // The checks inside run only if a modal dialog appears, so without the seen flag a command that
  // did nothing would pass. The click on OK at the end closes the box and lets trigger() return.
  kvtest::WhenModal([&](QWidget* dialog) {
    seen = dialog == AboutBox;
    EXPECT_EQ(AboutBox->windowTitle(), QStringLiteral("关于本软件About"));
    EXPECT_EQ(AboutBox->size(), QSize(460, 307));
    EXPECT_EQ(AboutBox->ProductName->text(), QStringLiteral("Kelvora  Version 1.0"));
    EXPECT_EQ(AboutBox->Version->text(), QStringLiteral("版本号：1.0"));
    EXPECT_TRUE(AboutBox->Memo1->toPlainText().contains(QStringLiteral("本软件")));
    EXPECT_TRUE(AboutBox->Memo1->isReadOnly());
    // family() gives the name that was asked for, not the font the system puts in its place, so
    // this holds on machines without MS Sans Serif.
    EXPECT_EQ(AboutBox->Memo1->font().family(), QStringLiteral("MS Sans Serif"));
    EXPECT_EQ(AboutBox->Memo1->font().pixelSize(), 11);
    AboutBox->OKButton->click();
  });
  FrmMain->MnuAbout->trigger();
  EXPECT_TRUE(seen);
  EXPECT_FALSE(AboutBox->isVisible());
}

// A missing font package must fail here rather than show empty boxes.
TEST_F(ShellTest, TheFormFontHasGlyphsForEveryChineseCaption) {
  QString captions;
  for (QAction* action : FrmMain->findChildren<QAction*>()) captions += action->text();
  for (QWidget* top : QApplication::topLevelWidgets()) captions += top->windowTitle();
  captions += QStringLiteral("一般信息错误信息就绪没有错误信息。记录文件系统提示℃·ρα（）：！");
  // No width is set for the line, so the single createLine() takes the whole string and every
  // caption is shaped at once.
  QTextLayout layout(captions, kv::SongFont(12));
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  QSet<QString> families;
  // Each run has one font, so characters taken from a fallback font come in runs of their own.
  // Glyph 0 is a font's sign for a missing character, the empty box.
  for (const QGlyphRun& run : layout.glyphRuns()) {
    families << run.rawFont().familyName().toLower();
    for (quint32 glyph : run.glyphIndexes()) EXPECT_NE(glyph, 0u) << run.rawFont().familyName().toStdString();
  }
  // Glyphs alone are not enough, since some other fallback font might supply them. The expected
  // family must be among those really used, compared in lower case.
  EXPECT_TRUE(families.contains(QStringLiteral("noto serif cjk sc"))) << families.values().join(",").toStdString();
}

// On Wayland the desktop shows a window's icon and name from the desktop entry its app id
// names: the id must be the installed entry's.
TEST_F(ShellTest, WindowsNameTheInstalledDesktopEntry) {
  // The path leads into the source tree, so the test needs that tree when it runs. The id is used
  // without its suffix: an id of kelvora would call for packaging/kelvora.desktop.
  const QString entry = QStringLiteral(KV_SOURCE_DIR "/packaging/%1.desktop").arg(QGuiApplication::desktopFileName());
  EXPECT_TRUE(QFile::exists(entry)) << entry.toStdString();
}

// The program icon is drawn when each size is first needed, and the desktop's icon files are
// made from the same drawing: neither may fall behind it.
TEST_F(ShellTest, TheProgramIconAndItsFilesAreTheDrawing) {
  const QIcon icon = kv::ProgramIcon();
  const QIcon drawn = kv::DrawProgramIcon();
  ASSERT_EQ(icon.availableSizes(), drawn.availableSizes());
  for (const QSize size : drawn.availableSizes()) {
    // Images of different formats do not compare equal even when they look alike, so all three
    // pictures are brought to one format first.
    const QImage picture = drawn.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_TRUE(icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32) == picture) << size.width();
    // Both places of %1 take the width: 48 gives the folder 48x48. A missing file loads as a null
    // image and so fails the comparison too.
    const QImage file(QStringLiteral(KV_SOURCE_DIR "/resources/icons/%1x%1/kelvora.png").arg(size.width()));
    EXPECT_TRUE(file.convertToFormat(QImage::Format_ARGB32) == picture)
        << size.width() << ": rebuild resources/icons with the icons target";
  }
  // Sizes it has no file for are drawn as asked.
  EXPECT_EQ(icon.pixmap(QSize(41, 41)).size(), QSize(41, 41));
  EXPECT_FALSE(icon.pixmap(QSize(16, 16), QIcon::Disabled).isNull());
}

TEST_F(ShellTest, AMaximisedRecordWindowJoinsTheFrameCaption) {
  FrmMain->MnuWinMax->trigger();
  QApplication::processEvents();
  EXPECT_EQ(FrmMain->windowTitle(), QStringLiteral("欢迎使用Kelvora正版软件! - [记录文件]"));
  // Leaving the maximised state must give back the exact start-up title, with nothing of the added
  // part left behind.
  FrmMain->ActiveRecordWindow()->showNormal();
  QApplication::processEvents();
  EXPECT_EQ(FrmMain->windowTitle(), QStringLiteral("欢迎使用Kelvora正版软件!"));
}

// The system's default MDI placement: each new window one title bar and frame (s) further down
// and right, k = client height / 3s steps before it starts again at the corner, every window as
// large as the last step leaves, so that the k-th one ends at the client's bottom edge.
TEST_F(ShellTest, RecordWindowsArePlacedAsTheSystemPlacesMdiChildren) {
  std::vector<TFrmNote*> notes{FrmMain->RecordWindows().front()};
  const QStyle* style = notes[0]->style();
  const int s = style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, notes[0]) +
                style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, notes[0]);
  const QSize client = FrmMain->MdiClient->viewport()->size();
  // With a client 700 high and s = 28, k is 700 / 84 = 8. Each window is then 700 - 8 * 28 = 476
  // high, and the one moved down by 8 * 28 = 224 ends at 224 + 476 = 700.
  const int k = client.height() / (3 * s);
  ASSERT_GE(k, 2) << client.height() << " / " << s;
  // Makes k + 1 more windows, k + 2 with the first: numbers 0 to k go down the diagonal, and
  // number k + 1 is the one that starts again at the corner.
  for (int n = 1; n < k + 2; ++n) notes.push_back(FrmMain->NewRecordWindow());
  QApplication::processEvents();
  const QSize size(client.width() - k * s, client.height() - k * s);
  for (int n = 0; n < k + 1; ++n) EXPECT_EQ(notes[n]->geometry(), QRect(QPoint(n * s, n * s), size)) << n;
  // bottom() is the last row inside the rectangle, hence the 1 added to compare it with a height.
  EXPECT_EQ(notes[k]->geometry().bottom() + 1, client.height());
  EXPECT_EQ(notes[k + 1]->geometry(), QRect(QPoint(0, 0), size));  // wrapped
  EXPECT_EQ(FrmMain->ActiveRecordWindow(), notes[k + 1]);
  // The caption is not squeezed: far wider than the 260 pixels of a least-overlap cascade.
  EXPECT_GT(size.width(), client.width() / 2);
}

TEST_F(ShellTest, CascadeKeepsTheSizeAndPutsTheActiveWindowInFront) {
  TFrmNote* first = FrmMain->RecordWindows().front();
  TFrmNote* second = FrmMain->NewRecordWindow();
  TFrmNote* third = FrmMain->NewRecordWindow();
  FrmMain->MnuPWin->trigger();  // tiled: every window elsewhere and of another size
  second->showMaximized();
  // The oldest window becomes the active one, so a cascade in order of creation would put the
  // wrong window in front. The maximised second window must also return to normal size to take its
  // place.
  FrmMain->MdiClient->setActiveSubWindow(first);
  QApplication::processEvents();
  const int s = first->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, first) +
                first->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, first);
  const QSize client = FrmMain->MdiClient->viewport()->size();
  const int k = client.height() / (3 * s);
  const QSize size(client.width() - k * s, client.height() - k * s);

  FrmMain->MnuCdWin->trigger();
  QApplication::processEvents();
  EXPECT_FALSE(second->isMaximized());
  // Stacking order runs from the bottom window to the top one, so the index is also the window's
  // step in the cascade: the rearmost sits at the corner, the active one at 2 * s.
  const QList<QMdiSubWindow*> stacking = FrmMain->MdiClient->subWindowList(QMdiArea::StackingOrder);
  ASSERT_EQ(stacking.size(), 3);
  EXPECT_EQ(stacking.back(), first);  // the active window in front, at the end of the cascade
  EXPECT_EQ(FrmMain->ActiveRecordWindow(), first);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(stacking[i]->geometry(), QRect(QPoint(i * s, i * s), size)) << i;
  (void)third;
}

// Dragging the splitter's handle with the mouse: the bottom pane follows down to 30 pixels and
// closes below that.
TEST_F(ShellTest, TheBottomPaneSnapsClosedBelowThirtyPixels) {
  struct Case {
    int height;    // where the drag leaves the bottom pane
    int expected;  // its height after the release
  };
  // The drags run one after another on the same splitter, each from where the last one ended, so
  // 80 after 10 also opens a closed pane again. The heights keep clear of the limit by more than
  // the two pixels allowed below: 33 may land at 31 and stays open, 26 at 28 and still closes.
  const Case cases[] = {{119, 119}, {50, 50}, {33, 33}, {26, 0}, {10, 0}, {80, 80}, {1, 0}};
  for (const Case& c : cases) {
    QSplitterHandle* handle = FrmMain->Spt->handle(1);
    const int before = FrmMain->Spt->sizes()[1];
    const QPoint grip(handle->width() / 2, 1);
    // In a splitter 600 high with a handle of 5, a pane of 119 has the handle at 476. To leave 50,
    // its top must go to 600 - 5 - 50 = 545, so the mouse moves 69 down. Mouse positions are
    // relative to the handle, hence the difference from its present y.
    const int top = FrmMain->Spt->height() - handle->height() - c.height;  // the handle's top edge then
    const QPoint to = grip + QPoint(0, top - handle->y());
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    QTest::mouseMove(handle, to);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, to);
    QApplication::processEvents();
    // The handle lands within two pixels of the mouse (the splitter rounds at its edges).
    if (c.expected == 0) {
      EXPECT_EQ(FrmMain->Spt->sizes()[1], 0) << "dragged to " << c.height << " from " << before;
    } else {
      EXPECT_NEAR(FrmMain->Spt->sizes()[1], c.expected, 2) << "dragged to " << c.height << " from " << before;
      EXPECT_GE(FrmMain->Spt->sizes()[1], 30);
    }
    // The room really left under the handle must agree with the size the splitter reports, for a
    // closed pane too. With the numbers 600, 5 and 50, bottom() is 549 and 600 - 549 - 1 = 50.
    EXPECT_NEAR(FrmMain->Spt->height() - handle->geometry().bottom() - 1, FrmMain->Spt->sizes()[1], 1);
  }
}

// A new window is shown in front and active as an ordinary child: it does not stay on top, its
// system menu says so, and an older window activated afterwards comes in front of it.
TEST_F(ShellTest, ANewRecordWindowIsInFrontWithoutStayingOnTop) {
  TFrmNote* first = FrmMain->RecordWindows().front();
  // Taken before any other window is opened, as the measure for all three: opening a window in
  // front must not leave a changed flag on the new one or on the older ones.
  const Qt::WindowFlags flags = first->windowFlags();
  TFrmNote* second = FrmMain->NewRecordWindow();
  TFrmNote* third = FrmMain->NewRecordWindow();
  QApplication::processEvents();
  // A function rather than a stored list, because subWindowList() returns a copy that would not
  // follow later changes.
  auto stacking = [] { return FrmMain->MdiClient->subWindowList(QMdiArea::StackingOrder); };
  EXPECT_EQ(stacking(), (QList<QMdiSubWindow*>{first, second, third}));
  EXPECT_EQ(FrmMain->ActiveRecordWindow(), third);
  EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(third->Memo));
  for (TFrmNote* note : {first, second, third}) {
    EXPECT_EQ(note->windowFlags(), flags);
    EXPECT_FALSE(note->windowFlags() & Qt::WindowStaysOnTopHint);
    ASSERT_TRUE(note->systemMenu());
    for (QAction* action : note->systemMenu()->actions())
      EXPECT_FALSE(action->isChecked()) << action->text().toStdString();
  }
  FrmMain->MdiClient->setActiveSubWindow(first);
  QApplication::processEvents();
  EXPECT_EQ(stacking().back(), first);
  // Raising changes the stacking without going through activation, and an ordinary window must be
  // free to come to the front that way too.
  second->raise();
  EXPECT_EQ(stacking().back(), second);

  // The menu's "Stay on Top" still works on a window that held the flag while it was opened.
  QAction* onTop = nullptr;
  // Found by being checkable rather than by its text, so the search does not depend on the
  // language of the menu.
  for (QAction* action : third->systemMenu()->actions())
    if (action->isCheckable()) onTop = action;
  ASSERT_TRUE(onTop);
  onTop->trigger();
  QApplication::processEvents();
  EXPECT_TRUE(third->windowFlags() & Qt::WindowStaysOnTopHint);
  // An ordinary window is activated again, as above, where that was enough to bring it to the
  // front. This time the flag has to hold it below.
  FrmMain->MdiClient->setActiveSubWindow(first);
  QApplication::processEvents();
  EXPECT_EQ(stacking().back(), third);  // in front of the active window

  // A window opened while another stays on top opens below that one.
  TFrmNote* fourth = FrmMain->NewRecordWindow();
  QApplication::processEvents();
  EXPECT_EQ(FrmMain->ActiveRecordWindow(), fourth);
  EXPECT_EQ(stacking().back(), third);
  // Of four windows the last place, 3, belongs to the one that stays on top, so the new window
  // takes place 2, the highest left, although it is the active one.
  EXPECT_EQ(stacking()[stacking().size() - 2], fourth);
}
