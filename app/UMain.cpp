/*
 * Builds the program's main window and carries out its menu commands. The constructor lays out a
 * splitter with the MDI area of record windows above two information tabs, then fills the menu bar
 * and connects each item to a handler. File commands go from the menu through the active child to
 * the record window's own methods, while calculator commands look their dialog up in a shared
 * table. A focus order, updated as keyboard focus moves, decides which record window
 * FindRecordWindow hands out. The record journal is attached after construction, so code here
 * tests for it before use.
 */
#include "app/UMain.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QFileInfo>
#include <QKeySequence>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

#include "app/MdiPlacement.h"
#include "app/RecordJournal.h"
#include "app/UAbout.h"
#include "app/Dialogs.h"
#include "forms/CalcDialog.h"
#include "platform/Application.h"
#include "platform/Fonts.h"
#include "platform/HelpViewer.h"
#include "platform/Memo.h"
#include "platform/Pictures.h"
#include "platform/Ui.h"
#include "platform/WindowTitle.h"
#include "forms/SaveText.h"
#include "record/UFrmNote.h"

// CreateForms assigns this only once the constructor has returned, so it is still null while the
// panes and menus are being built; code run from there has to use `this`.
TFrmMain* FrmMain = nullptr;

namespace {

// The menu lists the action but `owner` owns it: addAction makes the menu its parent, and
// setParent then moves it to the owner. The menu goes on showing it, and its lifetime follows the
// owner's.
QAction* AddItem(QMenu* menu, const char* name, const QString& caption, QObject* owner) {
  QAction* action = menu->addAction(caption);
  action->setObjectName(QString::fromLatin1(name));
  action->setParent(owner);
  return action;
}

void AddSeparator(QMenu* menu, const char* name) {
  menu->addSeparator()->setObjectName(QString::fromLatin1(name));
}

// The menu and the action that stands for it in the bar get the same object name, so a lookup by
// name must also give the type, QMenu or QAction, to tell them apart.
QMenu* AddMenu(QMenuBar* bar, const char* name, const QString& caption) {
  QMenu* menu = bar->addMenu(caption);
  menu->setObjectName(QString::fromLatin1(name));
  menu->menuAction()->setObjectName(QString::fromLatin1(name));
  return menu;
}

// A null dialog is passed over silently. AboutBox, for one, is null until CreateForms has made it
// and again after DestroyForms.
void ShowDialog(QDialog* dialog) {
  if (dialog) kv::ShowModal(dialog);
}

// Each calculator item shows the dialog its row names (app/Dialogs.h).
void ShowDialogOf(void (TFrmMain::*handler)()) { ShowDialog(kv::DialogOf(handler)); }

// A child window's own menu closes it with the platform's close keys, on this desktop Ctrl+F4
// and Ctrl+W; Ctrl+W is the File menu's here, where it closes the active record window.
void LeaveCtrlWToTheFileMenu(QMdiSubWindow* child) {
  // With the same key on two enabled actions in reach, Qt reports an ambiguous shortcut and
  // triggers neither, so the child's claim has to go. Only an action that held Ctrl+W is
  // rewritten, and it keeps its other keys: Ctrl+F4 with Ctrl+W becomes Ctrl+F4 alone.
  const QKeySequence ctrlW(Qt::CTRL | Qt::Key_W);
  QMenu* menu = child->systemMenu();
  if (!menu) return;
  for (QAction* action : menu->actions()) {
    QList<QKeySequence> keys = action->shortcuts();
    if (keys.removeAll(ctrlW) > 0) action->setShortcuts(keys);
  }
}
}  // namespace

TFrmMain::TFrmMain(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("FrmMain"));
  setWindowTitle(QStringLiteral("Kelvora"));
  setWindowIcon(kv::ProgramIcon());
  setFont(kv::SongFont(12));
  resize(809, 392);
  // This is the place the window returns to when it is no longer maximized, as RunApplication
  // first shows it maximized. On an available area of 1920 by 1080 at the origin, the centre is
  // (959, 539) and the 809 by 392 frame lands at (555, 344). Without a primary screen the position
  // is left to the platform.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {  // restored: centred
    QRect frame(QPoint(), size());
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
  // The panes come first because the font loop below dereferences StatusBar1 and PageCtrlInfo,
  // which BuildPanes creates. The loop also has to follow setFont, so that the bars end with the
  // interface font and not the window's own.
  BuildPanes();
  BuildMenus();
  // The bars are the platform's, not the form's: the desktop's interface font, as in every program.
  for (QWidget* bar : {static_cast<QWidget*>(menuBar()), static_cast<QWidget*>(StatusBar1),
                       static_cast<QWidget*>(PageCtrlInfo->tabBar())})
    kv::UseInterfaceFont(bar);
  // One set of dialog settings serves both information panes; SavePane uses it whichever pane is
  // being saved.
  SaveInfoDlg.parent = this;
  SaveInfoDlg.defaultExt = QStringLiteral("txt");
  SaveInfoDlg.filter = QStringLiteral("信息文本文件(*.txt)|*.txt|所有文件(*.*)|*.*");
  // The signal belongs to the application and reports focus changes in all its windows;
  // NoteFocused picks out those inside a record window. The destructor cuts this connection before
  // anything else.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { NoteFocused(now); });
}

TFrmMain::~TFrmMain() {
  // QMdiArea reports the last deactivation while it is destroyed; nothing of ours listens then.
  disconnect(qApp, nullptr, this, nullptr);
  // The record windows are descendants of this window and are deleted by the base class
  // destructors, after this body. Deleting the journal here lets it flush while they still exist,
  // and clearing the pointer makes later tests of Journal see that it is gone. Journal is null
  // when start-up failed before StartRecordJournal, which delete accepts.
  delete Journal;  // before the windows it watches
  Journal = nullptr;
  // The sink and the global are cleared only when they still refer to this window, so destroying
  // one main window does not unhook another that has taken its place.
  if (kv::CurrentRecordSink() == this) kv::SetRecordSink(nullptr);
  if (FrmMain == this) FrmMain = nullptr;
}

void TFrmMain::BuildPanes() {
  ToolBar1 = new QToolBar(this);
  ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
  ToolBar1->setFixedHeight(29);
  ToolBar1->setMovable(false);
  ToolBar1->setStyleSheet(QStringLiteral("QToolBar { border: 1px solid palette(mid); }"));
  addToolBar(Qt::TopToolBarArea, ToolBar1);

  Spt = new QSplitter(Qt::Vertical, this);
  Spt->setObjectName(QStringLiteral("Spt"));
  Spt->setHandleWidth(3);
  Spt->setOpaqueResize(false);  // a line follows the mouse; the panes move on release

  MdiClient = new QMdiArea(Spt);
  MdiClient->setObjectName(QStringLiteral("MdiClient"));
  MdiClient->setBackground(palette().brush(QPalette::Dark));

  PanelBot = new QWidget(Spt);
  PanelBot->setObjectName(QStringLiteral("PanelBot"));
  // Any height down to one pixel while dragging; SptMoved closes a pane left below 30.
  PanelBot->setMinimumHeight(1);
  auto* panelLayout = new QVBoxLayout(PanelBot);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  PageCtrlInfo = new QTabWidget(PanelBot);
  PageCtrlInfo->setObjectName(QStringLiteral("PageCtrlInfo"));
  panelLayout->addWidget(PageCtrlInfo);

  // Makes one tab page with a text view that fills it, stores the view through `memo` into the
  // caller's member, and returns the page. The page is not yet a tab; addTab below does that and
  // fixes the tab order.
  auto makePane = [this](const char* pageName, const char* memoName, QPlainTextEdit** memo) {
    auto* page = new QWidget(PageCtrlInfo);
    page->setObjectName(QString::fromLatin1(pageName));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    *memo = new QPlainTextEdit(page);
    (*memo)->setObjectName(QString::fromLatin1(memoName));
    kv::ConfigureMemo(*memo);
    (*memo)->setTabChangesFocus(false);
    layout->addWidget(*memo);
    return page;
  };
  TabShtInfo = makePane("TabShtInfo", "MemoInfo", &MemoInfo);
  TabSheet2 = makePane("TabSheet2", "MemoError", &MemoError);
  PageCtrlInfo->addTab(TabShtInfo, kv::LstMainPicture(3), QStringLiteral("一般信息(Common Information)"));
  PageCtrlInfo->addTab(TabSheet2, kv::LstMainPicture(4), QStringLiteral("错误信息(Error Infomation)"));
  PageCtrlInfo->setCurrentIndex(0);
  MemoInfo->setPlainText(QStringLiteral("就绪\n\n"));
  MemoError->setPlainText(QStringLiteral("没有错误信息。就绪。\n"));

  // Adding the two explicitly settles their order: index 0 is the record area and index 1 the
  // bottom pane. The stretch factors, the collapsible flags and the sizes read in SptMoved all
  // rely on these indexes.
  Spt->addWidget(MdiClient);
  Spt->addWidget(PanelBot);
  // Extra height from enlarging the window goes to the record area, while the bottom pane keeps
  // its height. Only the bottom pane may be collapsed to nothing, which SptMoved relies on.
  Spt->setStretchFactor(0, 1);
  Spt->setStretchFactor(1, 0);
  Spt->setCollapsible(0, false);
  Spt->setCollapsible(1, true);
  Spt->setSizes({200, 119});
  setCentralWidget(Spt);
  kv::Connect(Spt, &QSplitter::splitterMoved, this, &TFrmMain::SptMoved);

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setSizeGripEnabled(false);
  StatusPanel0 = new QLabel(QStringLiteral("就绪"), StatusBar1);
  StatusPanel0->setObjectName(QStringLiteral("StatusPanel0"));
  StatusPanel0->setFixedWidth(150);
  StatusPanel1 = new QLabel(QStringLiteral("Kelvora 数理计算工具箱 · 作者：Kelvora 开发组"), StatusBar1);
  StatusPanel1->setObjectName(QStringLiteral("StatusPanel1"));
  StatusBar1->addWidget(StatusPanel0);
  StatusBar1->addWidget(StatusPanel1, 1);
  setStatusBar(StatusBar1);
}

void TFrmMain::BuildMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("MainMnu"));

  MnuFile = AddMenu(bar, "MnuFile", QStringLiteral("文件(&File)"));
  // A menu-bar title with a picture would show the picture instead of its caption here, so
  // the file picture appears on "另存为" only.
  MnuNew = MnuFile->addMenu(QStringLiteral("新建(&New)"));
  MnuNew->setObjectName(QStringLiteral("MnuNew"));
  MnuNew->menuAction()->setObjectName(QStringLiteral("MnuNew"));
  MnuNote = AddItem(MnuNew, "MnuNote", QStringLiteral("记录文件(&Note)"), this);
  MnuOpen = AddItem(MnuFile, "MnuOpen", QStringLiteral("打开文件(&Open)"), this);
  MnuOpen->setIcon(kv::LstMainPicture(0));
  MnuSave = AddItem(MnuFile, "MnuSave", QStringLiteral("保存文件(&Save)"), this);
  MnuSave->setIcon(kv::LstMainPicture(1));
  MnuSaveAs = AddItem(MnuFile, "MnuSaveAs", QStringLiteral("另存为(S&ave As)"), this);
  MnuSaveAs->setIcon(kv::LstMainPicture(2));
  MnuClose = AddItem(MnuFile, "MnuClose", QStringLiteral("关闭文件(C&lose)"), this);
  MnuReopenClosed = AddItem(MnuFile, "MnuReopenClosed", QStringLiteral("恢复关闭的记录文件(&Reopen)"), this);
  MnuReopenClosed->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T));
  AddSeparator(MnuFile, "N6");
  MnuPrint = AddItem(MnuFile, "MnuPrint", QStringLiteral("打印文件(&Print)"), this);
  AddSeparator(MnuFile, "N1");
  MnuExit = AddItem(MnuFile, "MnuExit", QStringLiteral("退出本软件(&Exit)"), this);

  MnuEdit = AddMenu(bar, "MnuEdit", QStringLiteral("编辑(&Edit)"));
  MnuClearCommon = AddItem(MnuEdit, "MnuClearCommon", QStringLiteral("清空一般信息栏(&ClearCommon)"), this);
  MnuClearErrorInfo =
      AddItem(MnuEdit, "MnuClearErrorInfo", QStringLiteral("清空错误信息栏(C&lear Error Info)"), this);
  AddSeparator(MnuEdit, "N7");
  MnuClearAll = AddItem(MnuEdit, "MnuClearAll", QStringLiteral("清空所有信息栏(Cle&ar All)"), this);
  AddSeparator(MnuEdit, "N8");
  MnuSaveInfo = AddItem(MnuEdit, "MnuSaveInfo", QStringLiteral("保存一般信息栏(&Save Info)"), this);
  MnuSaveErrorInfo =
      AddItem(MnuEdit, "MnuSaveErrorInfo", QStringLiteral("保存错误信息栏(Sa&ve Error Info)"), this);

  MnuPhysis = AddMenu(bar, "MnuPhysis", QStringLiteral("物理计算(&Physis)"));
  MnuEP = AddItem(MnuPhysis, "MnuEP", QStringLiteral("动能动量计算(&E)"), this);
  MnuFMa = AddItem(MnuPhysis, "MnuFMa", QStringLiteral("力与加速度计算(&F)"), this);
  MnuRound = AddItem(MnuPhysis, "MnuRound", QStringLiteral("旋转运动计算(&Round)"), this);
  MnuF2P = AddItem(MnuPhysis, "MnuF2P", QStringLiteral("力与功率的计算(&F2P)"), this);
  AddSeparator(MnuPhysis, "N4");
  MnuNCalc = AddItem(MnuPhysis, "MnuNCalc", QStringLiteral("中子反应(&N)"), this);
  MnuAtomCoreR = AddItem(MnuPhysis, "MnuAtomCoreR", QStringLiteral("原子核半径、体积、致密度(&R)"), this);
  MnuLuAtom = AddItem(MnuPhysis, "MnuLuAtom", QStringLiteral("模拟卢瑟福α粒子散射(&A)"), this);
  MnuMA = AddItem(MnuPhysis, "MnuMA", QStringLiteral("原子绝对质量(&MA)"), this);
  AddSeparator(MnuPhysis, "N5");
  MnuCLife = AddItem(MnuPhysis, "MnuCLife", QStringLiteral("电容寿命设计(&C)"), this);

  MnuMath = AddMenu(bar, "MnuMath", QStringLiteral("基本数学计算(&Math)"));
  MnuAreaRetangle = AddItem(MnuMath, "MnuAreaRetangle", QStringLiteral("矩形面积计算(&R)"), this);
  MnuCircle = AddItem(MnuMath, "MnuCircle", QStringLiteral("圆的面积的计算(&C)"), this);
  MnuEllipseCalc = AddItem(MnuMath, "MnuEllipseCalc", QStringLiteral("椭圆的面积计算(&E)"), this);

  MnuAuto = AddMenu(bar, "MnuAuto", QStringLiteral("自动化项目(&Auto)"));
  MnuGenStrs = AddItem(MnuAuto, "MnuGenStrs", QStringLiteral("自动产生字符串组(&Gen)"), this);
  MnuStr = AddItem(MnuAuto, "MnuStr", QStringLiteral("高级产生字符串组(&Str)"), this);

  MnuWindows = AddMenu(bar, "MnuWindows", QStringLiteral("窗口(&Windows)"));
  MnuCdWin = AddItem(MnuWindows, "MnuCdWin", QStringLiteral("层叠窗口(&Casade)"), this);
  MnuPWin = AddItem(MnuWindows, "MnuPWin", QStringLiteral("排列窗口(&Tile)"), this);
  MnuWinMax = AddItem(MnuWindows, "MnuWinMax", QStringLiteral("窗体最大化(&Max)"), this);
  MnuWinMin = AddItem(MnuWindows, "MnuWinMin", QStringLiteral("窗体最小化(&Min)"), this);
  N3 = MnuWindows->addSeparator();
  N3->setObjectName(QStringLiteral("N3"));
  // Made without a menu, since it is wanted only when there are more windows than the list shows;
  // RebuildWindowList puts it in and takes it out again.
  MnuMoreWindows = new QAction(QStringLiteral("其他窗口(&O)…"), this);
  MnuMoreWindows->setObjectName(QStringLiteral("MnuMoreWindows"));
  // The list is rebuilt each time the menu is about to open, so windows opened, closed or renamed
  // in between need not update it.
  connect(MnuWindows, &QMenu::aboutToShow, this, &TFrmMain::RebuildWindowList);

  MnuHelp = AddMenu(bar, "MnuHelp", QStringLiteral("帮助(&Help)"));
  MnuContent = AddItem(MnuHelp, "MnuContent", QStringLiteral("帮助主题(&Content)"), this);
  MnuSite = AddItem(MnuHelp, "MnuSite", QStringLiteral("访问本软件网站(&Site)"), this);
  AddSeparator(MnuHelp, "N2");
  MnuAbout = AddItem(MnuHelp, "MnuAbout", QStringLiteral("关于本软件(&About)"), this);

  // The keys every editor gives these commands, shown in the menu. None of them is an editing key
  // of the record window's text view, and Ctrl+F4 closes a record window through its own menu.
  const std::pair<QAction*, QKeySequence> keys[] = {
      {MnuNote, QKeySequence(Qt::CTRL | Qt::Key_N)},
      {MnuOpen, QKeySequence(Qt::CTRL | Qt::Key_O)},
      {MnuSave, QKeySequence(Qt::CTRL | Qt::Key_S)},
      {MnuSaveAs, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
      {MnuClose, QKeySequence(Qt::CTRL | Qt::Key_W)},
      {MnuPrint, QKeySequence(Qt::CTRL | Qt::Key_P)},
  };
  for (const auto& [action, key] : keys) action->setShortcut(key);

  // Commands that are not calculator dialogs. An item added above does nothing until it has a row
  // here or in DialogTable.
  const std::pair<QAction*, void (TFrmMain::*)()> handlers[] = {
      {MnuNote, &TFrmMain::MnuNoteClick},
      {MnuOpen, &TFrmMain::MnuOpenClick},
      {MnuSave, &TFrmMain::MnuSaveClick},
      {MnuSaveAs, &TFrmMain::MnuSaveAsClick},
      {MnuClose, &TFrmMain::MnuCloseClick},
      {MnuReopenClosed, &TFrmMain::MnuReopenClosedClick},
      {MnuPrint, &TFrmMain::MnuPrintClick},
      {MnuExit, &TFrmMain::MnuExitClick},
      {MnuClearCommon, &TFrmMain::MnuClearCommonClick},
      {MnuClearErrorInfo, &TFrmMain::MnuClearErrorInfoClick},
      {MnuClearAll, &TFrmMain::MnuClearAllClick},
      {MnuSaveInfo, &TFrmMain::MnuSaveInfoClick},
      {MnuSaveErrorInfo, &TFrmMain::MnuSaveErrorInfoClick},
      {MnuCdWin, &TFrmMain::MnuCdWinClick},
      {MnuPWin, &TFrmMain::MnuPWinClick},
      {MnuWinMax, &TFrmMain::MnuWinMaxClick},
      {MnuWinMin, &TFrmMain::MnuWinMinClick},
      {MnuMoreWindows, &TFrmMain::MnuMoreWindowsClick},
      {MnuContent, &TFrmMain::MnuContentClick},
      {MnuSite, &TFrmMain::MnuSiteClick},
      {MnuAbout, &TFrmMain::MnuAboutClick},
  };
  for (const auto& [action, handler] : handlers) kv::Connect(action, &QAction::triggered, this, handler);
  // Each row names a member that holds a menu action, and this loop dereferences it, so the items
  // above must exist by now. The handler connected here is also the key by which ShowDialogOf
  // finds the dialog, so one row ties item, handler and dialog together.
  for (const kv::DialogRow& row : kv::DialogTable())
    kv::Connect(this->*row.menuItem, &QAction::triggered, this, row.handler);
}

void TFrmMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Show events come again when the window is hidden and shown or restored, but FormShow must run
  // only for the first. The flag is set before the call, so a show event raised from within it
  // does not start it again.
  if (!shownOnce_) {
    shownOnce_ = true;
    kv::RunHandler([this] { FormShow(); });
  }
}

void TFrmMain::FormShow() { setWindowTitle(QStringLiteral("欢迎使用Kelvora正版软件!")); }

void TFrmMain::SptMoved() {
  constexpr int kSnapClosed = 30;  // a bottom pane dragged lower than this closes
  const QList<int> sizes = Spt->sizes();
  // Sizes of 290 and 20 become 310 and 0: the record area takes the remainder and the total stays
  // the same. A pane of exactly 30 stays open, and one already at 0 is left alone. QSplitter does
  // not emit splitterMoved for setSizes, so this does not call itself.
  if (sizes.size() == 2 && sizes[1] > 0 && sizes[1] < kSnapClosed) Spt->setSizes({sizes[0] + sizes[1], 0});
  PageCtrlInfo->setGeometry(PanelBot->rect());
}

// ---- Record windows -------------------------------------------------------------------

TFrmNote* TFrmMain::NewRecordWindow() {
  // The window enters the focus order and the journal before the placer opens it, so that what
  // happens to it while it opens is already followed. The first window is made before there is a
  // journal; StartRecordJournal watches that one afterwards.
  auto* note = new TFrmNote();
  LeaveCtrlWToTheFileMenu(note);
  focusOrder_.append(note);
  if (Journal) Journal->Watch(note);
  kv::MdiPlacer::Of(MdiClient)->open(note);
  return note;
}

QList<TFrmNote*> TFrmMain::RecordWindows() const {
  QList<TFrmNote*> notes;
  for (QMdiSubWindow* child : MdiClient->subWindowList(QMdiArea::CreationOrder))
    if (auto* note = qobject_cast<TFrmNote*>(child)) notes << note;
  return notes;
}

void TFrmMain::NoteFocused(QWidget* now) {
  // The focus is usually on a widget inside the record window, so the search climbs the parents
  // until it meets one. Focus in an information pane, or no focus at all (null), finds none and
  // leaves the order as it was, which keeps the record window used last in front.
  for (QWidget* w = now; w; w = w->parentWidget()) {
    if (auto* note = qobject_cast<TFrmNote*>(w)) {
      focusOrder_.moveToFront(note);
      return;
    }
  }
}

// Gives the most recently focused record window that has tag 0, is not closing and is still in the
// MDI area. With a closing window in front, then one with tag 1, then one with tag 0, the third is
// chosen. Null when the area has no children.
TFrmNote* TFrmMain::FindRecordWindow() const {
  const QList<QMdiSubWindow*> children = MdiClient->subWindowList();
  if (children.isEmpty()) return nullptr;
  return focusOrder_.first(
      [&](TFrmNote* note) { return note->Tag == 0 && !note->Closing() && children.contains(note); });
}

void TFrmMain::AddErrorInfo(const QString& line) { kv::MemoAddLine(MemoError, line); }
void TFrmMain::AddInfo(const QString& line) { kv::MemoAddLine(MemoInfo, line); }

TFrmNote* TFrmMain::ActiveRecordWindow() const { return qobject_cast<TFrmNote*>(MdiClient->activeSubWindow()); }

// The File commands act on the active child only when it is a record window with tag 0 (one
// that is reading a file carries them out when the read has ended).
TFrmNote* TFrmMain::ActiveRoutable() const {
  TFrmNote* note = ActiveRecordWindow();
  return note && note->Tag == 0 ? note : nullptr;
}

void TFrmMain::MnuNoteClick() { NewRecordWindow(); }

// With no active child a new record window is made to read the file into. With an active child
// that is not routable, such as a record window whose tag is not 0, the command does nothing and
// makes no window.
void TFrmMain::MnuOpenClick() {
  QMdiSubWindow* active = MdiClient->activeSubWindow();
  if (!active) {
    NewRecordWindow()->OpenFile();
    return;
  }
  if (TFrmNote* note = ActiveRoutable()) note->OpenFile();
}

// Null has two meanings here: no active child, which the user has been told about, or an active
// child that cannot take the command, which passes silently. Callers just do nothing in both cases
// and must not add a message of their own.
TFrmNote* TFrmMain::RoutableOrWarn(const QString& nothingToDo) {
  if (!MdiClient->activeSubWindow()) {
    kv::MessageBox(this, nothingToDo, kv::NoticeInfoCaption(), kv::MsgIcon::Warning);
    return nullptr;
  }
  return ActiveRoutable();
}

void TFrmMain::MnuSaveClick() {
  if (TFrmNote* note = RoutableOrWarn(QStringLiteral("没有需要保存的文件！"))) note->SaveFile();
}

void TFrmMain::MnuSaveAsClick() {
  if (TFrmNote* note = RoutableOrWarn(QStringLiteral("没有需要保存的文件！"))) note->SaveFileAs();
}

void TFrmMain::MnuCloseClick() {
  if (TFrmNote* note = RoutableOrWarn(QStringLiteral("没有需要关闭的文件！"))) note->CloseFile();
}

void TFrmMain::MnuPrintClick() {
  if (TFrmNote* note = RoutableOrWarn(QStringLiteral("没有需要打印的文件！"))) note->PrintFile();
}

void TFrmMain::MnuExitClick() {
  if (kv::MessageBox(this, QStringLiteral("是否放弃当前的工作，退出本软件?"), kv::NoticeCaption(),
                     kv::MsgIcon::Information, kv::MsgButtons::YesNo) == kv::MsgResult::Yes) {
    // Only a confirmed exit comes through here. Closing the main window by its title bar skips
    // Discard, so the journals stay and the next start can offer the windows again. Discard must
    // run before close(), while the journal is sure to exist.
    if (Journal) Journal->Discard();
    close();
  }
}

// Before StartRecordJournal there is no journal, which is reported just like a journal with no
// closed window left to reopen.
void TFrmMain::MnuReopenClosedClick() {
  if (!Journal || !Journal->ReopenClosed())
    kv::MessageBox(this, QStringLiteral("没有可以恢复的记录文件！"), kv::NoticeInfoCaption(), kv::MsgIcon::Warning);
}

// ---- Information panes ----------------------------------------------------------------

void TFrmMain::MnuClearCommonClick() { MemoInfo->clear(); }
void TFrmMain::MnuClearErrorInfoClick() { MemoError->clear(); }
void TFrmMain::MnuClearAllClick() {
  MemoInfo->clear();
  MemoError->clear();
}

void TFrmMain::SavePane(QPlainTextEdit* pane) {
  const std::optional<QString> chosen = kv::ChooseSaveName(SaveInfoDlg, this);
  // No name means the user cancelled, and nothing is written.
  if (!chosen) return;
  kv::SaveTextFile(this, *chosen, kv::MemoText(pane));
}

void TFrmMain::MnuSaveInfoClick() { SavePane(MemoInfo); }
void TFrmMain::MnuSaveErrorInfoClick() { SavePane(MemoError); }

// ---- Dialogs --------------------------------------------------------------------------

void TFrmMain::MnuEPClick() { ShowDialogOf(&TFrmMain::MnuEPClick); }
// Each of these handlers passes its own address, which is the key to its row in DialogTable. A
// handler copied from another must have both names changed, or it opens the other's dialog.
void TFrmMain::MnuFMaClick() { ShowDialogOf(&TFrmMain::MnuFMaClick); }
void TFrmMain::MnuRoundClick() { ShowDialogOf(&TFrmMain::MnuRoundClick); }
void TFrmMain::MnuF2PClick() { ShowDialogOf(&TFrmMain::MnuF2PClick); }
void TFrmMain::MnuNCalcClick() { ShowDialogOf(&TFrmMain::MnuNCalcClick); }
void TFrmMain::MnuAtomCoreRClick() { ShowDialogOf(&TFrmMain::MnuAtomCoreRClick); }
void TFrmMain::MnuLuAtomClick() { ShowDialogOf(&TFrmMain::MnuLuAtomClick); }
void TFrmMain::MnuMAClick() { ShowDialogOf(&TFrmMain::MnuMAClick); }
void TFrmMain::MnuCLifeClick() { ShowDialogOf(&TFrmMain::MnuCLifeClick); }
void TFrmMain::MnuAreaRetangleClick() { ShowDialogOf(&TFrmMain::MnuAreaRetangleClick); }
void TFrmMain::MnuCircleClick() { ShowDialogOf(&TFrmMain::MnuCircleClick); }
void TFrmMain::MnuEllipseCalcClick() { ShowDialogOf(&TFrmMain::MnuEllipseCalcClick); }
void TFrmMain::MnuGenStrsClick() { ShowDialogOf(&TFrmMain::MnuGenStrsClick); }
void TFrmMain::MnuStrClick() { ShowDialogOf(&TFrmMain::MnuStrClick); }
// The About box has no row to be looked up by; CreateForms makes it separately and keeps it in its
// own global.
void TFrmMain::MnuAboutClick() { ShowDialog(AboutBox); }

// ---- Windows --------------------------------------------------------------------------

void TFrmMain::MnuCdWinClick() { kv::MdiPlacer::Of(MdiClient)->cascade(); }

void TFrmMain::MnuPWinClick() { kv::MdiPlacer::Of(MdiClient)->tile(); }

// This and the next command act on the active child window, not on the main window, and do nothing
// when no child is active.
void TFrmMain::MnuWinMaxClick() {
  if (QMdiSubWindow* active = MdiClient->activeSubWindow()) active->showMaximized();
}

void TFrmMain::MnuWinMinClick() {
  if (QMdiSubWindow* active = MdiClient->activeSubWindow()) active->showMinimized();
}

namespace {
constexpr int kListedWindows = 9;  // the platform's MDI window list: &1 to &9, then the rest in a list

// A window with a file goes by the file's name, any other by its caption.
QString WindowListName(const QMdiSubWindow* child) {
  if (auto* note = qobject_cast<const TFrmNote*>(child); note && !note->FileName.isEmpty())
    return QFileInfo(note->FileName).fileName();
  return kv::ShownTitle(child->windowTitle());
}
}  // namespace

void TFrmMain::RebuildWindowList() {
  // Deleting an action also takes it out of the menu, and the list is cleared so that no dangling
  // pointers remain. The item for more windows is only removed, not deleted, because it is used
  // again below.
  qDeleteAll(windowListActions_);
  windowListActions_.clear();
  MnuWindows->removeAction(MnuMoreWindows);
  const QList<QMdiSubWindow*> children = MdiClient->subWindowList(QMdiArea::CreationOrder);
  QMdiSubWindow* active = MdiClient->activeSubWindow();
  // The first nine in creation order; an active window further down takes the ninth place, so
  // that the list always shows which window is active.
  QList<int> listed;
  for (int i = 0; i < std::min<int>(kListedWindows, children.size()); ++i) listed << i;
  // With twelve windows and the one at index 10 active, the list holds indexes 0 to 7 and then 10,
  // shown as number 9. With no active window indexOf gives -1 and nothing is replaced. An index of
  // 9 or more implies a full list, so back() has an element.
  if (const int at = children.indexOf(active); at >= kListedWindows) listed.back() = at;
  for (int place = 0; place < listed.size(); ++place) {
    QMdiSubWindow* child = children[listed[place]];
    QString name = WindowListName(child);
    // A single & would be taken as the mark of an access key and disappear: R&D.txt is passed as
    // R&&D.txt and shown as R&D.txt. The name is also put into the text after the number, so a %1
    // within a file name is not replaced by it.
    name.replace(QLatin1Char('&'), QStringLiteral("&&"));
    QAction* action = MnuWindows->addAction(QStringLiteral("&%1 %2").arg(place + 1).arg(name));
    action->setObjectName(QStringLiteral("WindowListItem%1").arg(place + 1));
    action->setCheckable(true);
    action->setChecked(child == active);
    // The window may be destroyed while its item is still in the menu, as the list is only
    // refreshed at the next opening. The guarded pointer then turns null and the click does
    // nothing.
    QPointer<QMdiSubWindow> target(child);
    connect(action, &QAction::triggered, this, [this, target] {
      if (target) ActivateChild(target);
    });
    windowListActions_ << action;
  }
  // The item is appended last, after the numbered windows, and appears from the tenth window on;
  // nine fit without it.
  if (children.size() > kListedWindows) MnuWindows->addAction(MnuMoreWindows);
}

void TFrmMain::MnuMoreWindowsClick() {
  const QList<QMdiSubWindow*> children = MdiClient->subWindowList(QMdiArea::CreationOrder);
  kv::ListChoiceRequest request;
  request.parent = this;
  request.caption = QStringLiteral("选择窗口");
  request.label = QStringLiteral("查找窗口(&F)：");
  request.objectName = QStringLiteral("DlgMoreWindows");
  // Every child is listed, numbered in creation order. These numbers can differ from the menu's:
  // the window at index 10 that took place 9 there is number 11 here. The text is the window title
  // even where the menu shows a file name.
  for (int i = 0; i < children.size(); ++i)
    request.items << QStringLiteral("%1 %2").arg(i + 1).arg(kv::ShownTitle(children[i]->windowTitle()));
  request.current = children.indexOf(MdiClient->activeSubWindow());
  // Windows can close while the choice is open. Guarded copies keep the positions the list was
  // built with, so the chosen index still means the same window, or a null one that is then passed
  // over.
  const QList<QPointer<QMdiSubWindow>> targets(children.begin(), children.end());
  const std::optional<int> chosen = kv::Ui().chooseFromList(request);
  if (chosen && *chosen >= 0 && *chosen < targets.size() && targets[*chosen]) ActivateChild(targets[*chosen]);
}

void TFrmMain::ActivateChild(QMdiSubWindow* child) {
  // A minimized window is restored first, since activating it alone would leave it minimized.
  // Setting the focus inside it at the end also makes NoteFocused move a record window to the
  // front of the focus order.
  if (child->isMinimized()) child->showNormal();
  MdiClient->setActiveSubWindow(child);
  if (child->widget()) child->widget()->setFocus();
}

// ---- Help -----------------------------------------------------------------------------

QString TFrmMain::WebSiteAddress() { return QStringLiteral("https://www.kelvora.example/"); }

void TFrmMain::MnuContentClick() {
  const QString exe = kv::ExeFileName();
  // Keeps everything up to and including the last slash: /opt/app/program gives /opt/app/. Without
  // a slash lastIndexOf is -1, the folder is empty, and the help file is looked for in the current
  // directory.
  const QString folder = exe.left(exe.lastIndexOf(QLatin1Char('/')) + 1);
  const QString path = folder + QStringLiteral("Kelvora.chm");
  // The two warnings tell different failures apart: a help file that is there but could not be
  // opened gives the reason, while a missing one, or a folder of that name, gives only the path.
  // The return keeps the second from following the first.
  if (QFileInfo(path).isFile()) {
    const kv::HelpOpening opening = kv::OpenHelpFile(path);
    if (!opening.opened)
      kv::MessageBox(this, QStringLiteral("不能打开帮助文件") + path + QStringLiteral("。") + opening.reason,
                     QStringLiteral("系统提示"), kv::MsgIcon::Warning);
    return;
  }
  kv::MessageBox(this, QStringLiteral("不能打开帮助文件") + path, kv::NoticeCaption(), kv::MsgIcon::Warning);
}

void TFrmMain::MnuSiteClick() { kv::Ui().shellOpen(WebSiteAddress()); }
