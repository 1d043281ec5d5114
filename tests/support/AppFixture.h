#pragma once
// A running program for a test: every window created in start-up order and the main window
// shown, with FakeUi answering every box and dialog. Destroyed again after the test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <functional>

class QDialog;

#include "app/Dialogs.h"
#include "app/Startup.h"
#include "app/UAbout.h"
#include "app/UMain.h"
#include "platform/TextView.h"
#include "record/UFrmNote.h"
#include "support/FakeUi.h"

namespace kvtest {

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kv::CreateForms();
    FrmMain->showMaximized();
    FrmMain->activateWindow();
    QApplication::processEvents();
  }
  void TearDown() override { kv::DestroyForms(); }

  // The first record window's text, as the memo holds it ("\n" between lines).
  static QString RecordText(TFrmNote* note = nullptr);
  // Waits until no record window is reading a file (false when one still is after timeoutMs):
  // ASSERT_TRUE(ReadsEnded()) after the command that opens one.
  [[nodiscard]] static bool ReadsEnded(int timeoutMs = 10000);
  // Opens the file as a user does, through 文件 > 打开, and waits for it to be read; the window
  // that shows it.
  TFrmNote* OpenThroughMenu(const QString& path);

  FakeUi ui;
};

// Runs `act` on the modal dialog that the next call opens, then lets that call return.
// Use: WhenModal([](QWidget* dialog) { ...; dialog->close(); }); FrmMain->MnuEPClick();
void WhenModal(std::function<void(QWidget* modal)> act);

// Closes every record window and lets the closed windows be destroyed.
void CloseAllRecordWindows();

// The record windows, in stacking order, whose title bar does not show its first `inSight`
// pixels from under the windows in front of it, or that leave the client area: each as
// "index: geometry".
QStringList TitleBarsOutOfSight(int inSight);

// The dialog whose objectName is name, or nullptr.
QDialog* FindDialog(const char* name);

}  // namespace kvtest
