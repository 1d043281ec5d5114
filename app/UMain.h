#pragma once
// The main window: an MDI frame holding the record windows, the menus that reach every
// command, two information panes at the bottom and a status bar.
#include <QMainWindow>
#include <QPointer>
#include <vector>

#include "app/FocusOrder.h"
#include "forms/RecordSink.h"
#include "platform/Ui.h"
#include "record/UFrmNote.h"

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QToolBar;
class QWidget;

namespace kv {
class RecordJournal;
}

class TFrmMain : public QMainWindow, public kv::RecordSink {
  Q_OBJECT

 public:
  explicit TFrmMain(QWidget* parent = nullptr);
  ~TFrmMain() override;

  // The record window that receives record output: the one that most recently had the
  // keyboard focus, or nullptr.
  TFrmNote* FindRecordWindow() const override;
  void AddErrorInfo(const QString& line) override;
  void AddInfo(const QString& line) override;
  // The MDI frame's active record window, or nullptr.
  TFrmNote* ActiveRecordWindow() const;
  // Creates a record window owned by the main window and shows it.
  TFrmNote* NewRecordWindow();
  QList<TFrmNote*> RecordWindows() const;

  QToolBar* ToolBar1;
  QMdiArea* MdiClient;
  QSplitter* Spt;
  QWidget* PanelBot;
  QTabWidget* PageCtrlInfo;
  QWidget* TabShtInfo;
  QWidget* TabSheet2;
  QPlainTextEdit* MemoInfo;
  QPlainTextEdit* MemoError;
  QStatusBar* StatusBar1;
  QLabel* StatusPanel0;
  QLabel* StatusPanel1;
  kv::FileDialogRequest SaveInfoDlg;
  // The record windows' journal, once started (kv::StartRecordJournal); owned by the window.
  kv::RecordJournal* Journal = nullptr;

  QMenu* MnuFile;
  QMenu* MnuNew;
  QAction* MnuNote;
  QAction* MnuOpen;
  QAction* MnuSave;
  QAction* MnuSaveAs;
  QAction* MnuClose;
  QAction* MnuReopenClosed;
  QAction* MnuPrint;
  QAction* MnuExit;
  QMenu* MnuEdit;
  QAction* MnuClearCommon;
  QAction* MnuClearErrorInfo;
  QAction* MnuClearAll;
  QAction* MnuSaveInfo;
  QAction* MnuSaveErrorInfo;
  QMenu* MnuPhysis;
  QAction* MnuEP;
  QAction* MnuFMa;
  QAction* MnuRound;
  QAction* MnuF2P;
  QAction* MnuNCalc;
  QAction* MnuAtomCoreR;
  QAction* MnuLuAtom;
  QAction* MnuMA;
  QAction* MnuCLife;
  QMenu* MnuMath;
  QAction* MnuAreaRetangle;
  QAction* MnuCircle;
  QAction* MnuEllipseCalc;
  QMenu* MnuAuto;
  QAction* MnuGenStrs;
  QAction* MnuStr;
  QMenu* MnuWindows;
  QAction* MnuCdWin;
  QAction* MnuPWin;
  QAction* MnuWinMax;
  QAction* MnuWinMin;
  QAction* N3;
  QAction* MnuMoreWindows;  // after the first nine windows of the list
  QMenu* MnuHelp;
  QAction* MnuContent;
  QAction* MnuSite;
  QAction* MnuAbout;

  void MnuNoteClick();
  void MnuOpenClick();
  void MnuSaveClick();
  void MnuSaveAsClick();
  void MnuCloseClick();
  void MnuReopenClosedClick();
  void MnuPrintClick();
  void MnuExitClick();
  void MnuClearCommonClick();
  void MnuClearErrorInfoClick();
  void MnuClearAllClick();
  void MnuSaveInfoClick();
  void MnuSaveErrorInfoClick();
  void MnuEPClick();
  void MnuFMaClick();
  void MnuRoundClick();
  void MnuF2PClick();
  void MnuNCalcClick();
  void MnuAtomCoreRClick();
  void MnuLuAtomClick();
  void MnuMAClick();
  void MnuCLifeClick();
  void MnuAreaRetangleClick();
  void MnuCircleClick();
  void MnuEllipseCalcClick();
  void MnuGenStrsClick();
  void MnuStrClick();
  void MnuCdWinClick();
  void MnuPWinClick();
  void MnuWinMaxClick();
  void MnuWinMinClick();
  void MnuMoreWindowsClick();
  void MnuContentClick();
  void MnuSiteClick();
  void MnuAboutClick();
  void FormShow();
  void SptMoved();

  // The address the site command opens.
  static QString WebSiteAddress();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void BuildMenus();
  void BuildPanes();
  void RebuildWindowList();
  void ActivateChild(QMdiSubWindow* child);
  void NoteFocused(QWidget* now);
  void SavePane(QPlainTextEdit* pane);
  TFrmNote* ActiveRoutable() const;
  // ActiveRoutable(), or, with no child window at all, nullptr after the warning.
  TFrmNote* RoutableOrWarn(const QString& nothingToDo);

  // Record windows, most recently focused first; windows never focused follow, oldest first.
  kv::FocusOrder focusOrder_;
  QList<QAction*> windowListActions_;
  bool shownOnce_ = false;
};

extern TFrmMain* FrmMain;
