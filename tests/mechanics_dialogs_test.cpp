// The four mechanics dialogs through the real menu and modal loop: each opens its one
// instance at its designed size, its record button does nothing without a record window and
// closes the dialog with one, and its close button closes it with the state kept.
#include <QLineEdit>
#include <QPushButton>

#include "calc/mechanics/UFrmF2P.h"
#include "calc/mechanics/UFrmFMa.h"
#include "calc/mechanics/UFrmRound.h"
#include "calc/mechanics/UPCalc.h"
#include "support/AppFixture.h"

using kvtest::AppTest;

namespace {

// One row per dialog, run through the same steps by each test below. The dialog and its widgets
// are given as functions, so the global form pointers are read when a check runs and not when the
// table is built.
struct DialogCase {
  void (TFrmMain::*menu)();
  std::function<QDialog*()> dialog;
  const char* caption;
  // Compared with QWidget::size(), which leaves out the window frame.
  int width, height;
  std::function<QPushButton*()> record;
  std::function<QPushButton*()> close;
  // An input field whose text shows whether the state outlives a closing.
  std::function<QLineEdit*()> field;
};

std::vector<DialogCase> Cases() {
  return {
      {&TFrmMain::MnuEPClick, [] { return FrmPCalc; }, "能量计算", 374, 164, [] { return FrmPCalc->BtnSaveClose; },
       [] { return FrmPCalc->BtnClose; }, [] { return FrmPCalc->EditM; }},
      {&TFrmMain::MnuFMaClick, [] { return FrmFMa; }, "力与加速度计算", 372, 160, [] { return FrmFMa->BtnSaveClose; },
       [] { return FrmFMa->BtnClose; }, [] { return FrmFMa->EditF; }},
      {&TFrmMain::MnuF2PClick, [] { return FrmF2P; }, "力与功率的计算", 666, 352, [] { return FrmF2P->BtnSaveClose; },
       [] { return FrmF2P->BtnClose; }, [] { return FrmF2P->EditF; }},
      {&TFrmMain::MnuRoundClick, [] { return FrmRound; }, "旋转运动计算", 685, 452, [] { return FrmRound->BitBtn1; },
       [] { return FrmRound->BitBtn2; }, [] { return FrmRound->EditD; }},
  };
}

}  // namespace

class MechanicsDialogsTest : public AppTest {};

TEST_F(MechanicsDialogsTest, MenuOpensTheInstanceAtItsDesignedSize) {
  for (const DialogCase& c : Cases()) {
    // Stays null if the callback does not run, so the comparison with the dialog then fails.
    QWidget* seen = nullptr;
    QSize size;
    QString title;
    // Registered before the menu handler is called, because the handler runs the modal loop and
    // the dialog can be examined only while that loop is running.
    kvtest::WhenModal([&](QWidget* modal) {
      seen = modal;
      size = modal->size();
      title = modal->windowTitle();
    });
    (FrmMain->*c.menu)();
    EXPECT_EQ(seen, c.dialog()) << c.caption;
    EXPECT_EQ(size, QSize(c.width, c.height)) << c.caption;
    EXPECT_EQ(title, c.caption);
  }
}

TEST_F(MechanicsDialogsTest, RecordWithoutARecordWindowDoesNothingVisible) {
  kvtest::CloseAllRecordWindows();
  // With a record window present the click would close the dialog, as the next test expects.
  ASSERT_EQ(FrmMain->FindRecordWindow(), nullptr);
  for (const DialogCase& c : Cases()) {
    bool stillOpen = false;
    kvtest::WhenModal([&](QWidget* modal) {
      c.record()->click();
      // Read inside the callback: once the menu handler has returned, the dialog is down whatever
      // the click did.
      stillOpen = modal->isVisible();
    });
    (FrmMain->*c.menu)();
    EXPECT_TRUE(stillOpen) << c.caption;
  }
  EXPECT_TRUE(ui.boxes.empty());
  // The click must not create a record window of its own either.
  EXPECT_TRUE(FrmMain->RecordWindows().isEmpty());
}

// Each dialog is opened twice. The first opening types 7.25 and leaves by the record button; the
// second reads the field back and leaves by the close button, so the text must have survived a
// full close and reopen.
TEST_F(MechanicsDialogsTest, RecordAndCloseButtonsCloseKeepingTheState) {
  for (const DialogCase& c : Cases()) {
    bool closedByRecord = false;
    kvtest::WhenModal([&](QWidget* modal) {
      c.field()->setText("7.25");
      c.record()->click();
      closedByRecord = !modal->isVisible();
    });
    (FrmMain->*c.menu)();
    EXPECT_TRUE(closedByRecord) << c.caption;

    bool closedByClose = false;
    QString kept;
    kvtest::WhenModal([&](QWidget* modal) {
      // Taken before the click, while the reopened dialog still shows what it kept.
      kept = c.field()->text();
      c.close()->click();
      closedByClose = !modal->isVisible();
    });
    (FrmMain->*c.menu)();
    EXPECT_TRUE(closedByClose) << c.caption;
    EXPECT_EQ(kept, "7.25") << c.caption;
  }
  EXPECT_TRUE(ui.boxes.empty());
}
