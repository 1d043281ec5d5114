// What every calculator dialog shares, shown through the area dialogs on the real menu and
// modal loop: one reused instance with its state, fixed and centred, no default button, Esc
// closing nothing, the two kinds of close button, late clearing, the application error box,
// record output with and without a record window and the lines a record window receives.
#include <QCheckBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

#include "calc/geometry/UAreaCircle.h"
#include "calc/geometry/UAreaRetangle.h"
#include "calc/geometry/UFrmEll.h"
#include "platform/Memo.h"
#include "support/AppFixture.h"

using kvtest::AppTest;
using kvtest::WhenModal;

namespace {

// The area with the fields as they stand at first, π/4 to fifteen significant digits. Setting
// EditA to 2 doubles it to π/2, which prints as 1.5707963267949 because its fifteenth digit is a
// zero and is dropped.
const QString kEllLine = QStringLiteral("椭圆的面积为(m^2):0.785398163397448");
const QString kEllHeader = QStringLiteral("*****椭圆计算*****");
const QString kRectHeader = QStringLiteral("*****矩形面积计算*****");
const QString kEq29(29, '=');

struct MenuDialog {
  const char* name;
  QAction* TFrmMain::*item;
  QDialog* dialog;
};

// A function rather than a constant, so the form globals are read when a test calls it and not
// during static initialisation. The order of the rows matters: the first test pairs them by index
// with its own table of titles and sizes.
std::vector<MenuDialog> MathMenu() {
  return {{"rectangle", &TFrmMain::MnuAreaRetangle, FrmAreaRetangle},
          {"circle", &TFrmMain::MnuCircle, FrmAreaCircle},
          {"ellipse", &TFrmMain::MnuEllipseCalc, FrmEll}};
}

}  // namespace

class DialogConventionsTest : public AppTest {};

// The trigger runs the dialog's modal loop and returns after the dialog has closed, so WhenModal
// has to be given its callback first. The callback copies what it sees into locals, and the
// comparisons follow once the loop is over.
TEST_F(DialogConventionsTest, MenuShowsTheOneInstanceModallyFixedAndCentred) {
  struct Expect {
    QString title;
    QSize size;
  };
  const Expect expected[] = {{QStringLiteral("矩形面积计算"), {353, 176}},
                             {QStringLiteral("圆的面积计算"), {275, 189}},
                             {QStringLiteral("椭圆面积计算"), {492, 251}}};
  const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
  int i = 0;
  for (const MenuDialog& m : MathMenu()) {
    QWidget* seen = nullptr;
    QWidget* modalWidget = nullptr;
    QString title;
    QSize size, minimum, maximum;
    QPoint centre;
    Qt::WindowFlags flags;
    WhenModal([&](QWidget* modal) {
      seen = modal;
      modalWidget = QApplication::activeModalWidget();
      title = modal->windowTitle();
      size = modal->size();
      minimum = modal->minimumSize();
      maximum = modal->maximumSize();
      centre = modal->frameGeometry().center();
      flags = modal->windowFlags();
    });
    (FrmMain->*m.item)->trigger();
    EXPECT_EQ(seen, m.dialog) << m.name;
    EXPECT_EQ(modalWidget, m.dialog) << m.name;
    EXPECT_EQ(title, expected[i].title) << m.name;
    EXPECT_EQ(size, expected[i].size) << m.name;
    // Minimum and maximum both equal to the actual size leave the user no way to resize the
    // dialog.
    EXPECT_EQ(minimum, size) << m.name;
    EXPECT_EQ(maximum, size) << m.name;
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)) << m.name;
    // Centres are whole pixels, so halving an odd size can shift them. The allowance is two pixels
    // in x and y together: one off in both directions passes, two and one does not.
    EXPECT_LE((centre - screenCentre).manhattanLength(), 2) << m.name;
    EXPECT_FALSE(m.dialog->isVisible()) << m.name;
    ++i;
  }
  EXPECT_TRUE(ui.boxes.empty());
}

// Every way of closing keeps the instance's field texts, check box and memo for the next
// opening: the close-kind button, the handler-kind button, the title bar, and record output.
TEST_F(DialogConventionsTest, StateSurvivesEveryWayOfClosing) {
  // The first close goes through the close button. Typing 3 over the selected radius also sets the
  // diameter to 6, and the area becomes 9π, 28.2743338823081; those three texts are looked for in
  // both openings below.
  WhenModal([](QWidget*) {
    FrmAreaCircle->EditR->selectAll();
    QTest::keyClicks(FrmAreaCircle->EditR, "3");
    FrmAreaCircle->BtnCalcArea->click();
    FrmAreaCircle->BitBtn2->click();
    EXPECT_FALSE(FrmAreaCircle->isVisible());
  });
  FrmMain->MnuCircleClick();
  // Opening 0 checks what the close button left and then closes by the title bar; opening 1 checks
  // what the title bar left and then closes through record output.
  for (int opening = 0; opening < 2; ++opening) {
    QStringList seen;
    bool closedByRecord = false;
    WhenModal([&](QWidget* modal) {
      seen = {FrmAreaCircle->EditD->text(), FrmAreaCircle->EditR->text(), FrmAreaCircle->EditResult->text()};
      if (opening == 0) {
        modal->close();  // the title bar's close button
      } else {
        FrmAreaCircle->BtnCalc->click();
        closedByRecord = !modal->isVisible();
      }
    });
    FrmMain->MnuCircleClick();
    EXPECT_EQ(seen, QStringList({"6", "3", "28.2743338823081"})) << opening;
    if (opening == 1) {
      EXPECT_TRUE(closedByRecord);
    }
  }

  WhenModal([](QWidget*) {
    // Unticked, the second calculation is added below the first, so the memo holds two lines whose
    // survival can be checked along with EditA and the tick.
    FrmEll->ChkClear->setChecked(false);
    FrmEll->BtnCalc->click();
    FrmEll->EditA->setText("2");
    FrmEll->BtnCalc->click();
    FrmEll->BtnClose->click();
    EXPECT_FALSE(FrmEll->isVisible());
  });
  FrmMain->MnuEllipseCalcClick();
  const QString memo = kEllLine + QStringLiteral("\n椭圆的面积为(m^2):1.5707963267949\n");
  // Opening 0 looks at the state after BtnClose and then leaves through BtnSave; opening 1 looks
  // again after that and presses nothing.
  for (int opening = 0; opening < 2; ++opening) {
    QString text, a;
    bool ticked = true;
    WhenModal([&](QWidget*) {
      text = kv::MemoText(FrmEll->Memo);
      a = FrmEll->EditA->text();
      ticked = FrmEll->ChkClear->isChecked();
      if (opening == 0) FrmEll->BtnSave->click();
    });
    FrmMain->MnuEllipseCalcClick();
    EXPECT_EQ(text, memo) << opening;
    EXPECT_EQ(a, "2") << opening;
    EXPECT_FALSE(ticked) << opening;
  }
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(DialogConventionsTest, EnterPressesNothingAndEscClosesNothing) {
  struct Case {
    const char* name;
    void (TFrmMain::*menu)();
    QDialog* dialog;
    std::vector<QWidget*> focus;  // the fields and buttons (Enter in the memo is a line break)
    QPushButton* calc;
    std::function<QString()> result;
  };
  const Case cases[] = {
      {"rectangle", &TFrmMain::MnuAreaRetangleClick, FrmAreaRetangle,
       {FrmAreaRetangle->EditLen, FrmAreaRetangle->EditArea, FrmAreaRetangle->BtnCalc, FrmAreaRetangle->BitBtn1,
        FrmAreaRetangle->BitBtn2},
       FrmAreaRetangle->BtnCalc, [] { return FrmAreaRetangle->EditArea->text(); }},
      {"circle", &TFrmMain::MnuCircleClick, FrmAreaCircle,
       {FrmAreaCircle->EditD, FrmAreaCircle->EditR, FrmAreaCircle->BtnCalcArea, FrmAreaCircle->BtnCalc,
        FrmAreaCircle->BitBtn2},
       FrmAreaCircle->BtnCalcArea, [] { return FrmAreaCircle->EditResult->text(); }},
      {"ellipse", &TFrmMain::MnuEllipseCalcClick, FrmEll,
       {FrmEll->EditA, FrmEll->BtnCalc, FrmEll->ChkClear, FrmEll->BtnClear, FrmEll->BtnSave, FrmEll->BtnClose},
       FrmEll->BtnCalc, [] { return kv::MemoText(FrmEll->Memo); }},
  };
  for (const Case& c : cases) {
    const QString before = c.result();
    // Gathers over the whole loop: one key that closes the dialog turns it false for good,
    // whatever later keys do.
    bool stayedOpen = true;
    QString afterKeys, afterSpace;
    WhenModal([&](QWidget* modal) {
      for (QWidget* widget : c.focus) {
        widget->setFocus();
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
          QTest::keyClick(widget, key);
          stayedOpen = stayedOpen && modal->isVisible();
        }
      }
      afterKeys = c.result();
      // The keys do reach the dialog: Space presses the focused button.
      c.calc->setFocus();
      QTest::keyClick(c.calc, Qt::Key_Space);
      afterSpace = c.result();
    });
    (FrmMain->*c.menu)();
    EXPECT_TRUE(stayedOpen) << c.name;
    EXPECT_EQ(afterKeys, before) << c.name;
    // An unchanged result after Enter and Esc means something only if a key can change it at all;
    // Space on the calculation button has to.
    EXPECT_NE(afterSpace, before) << c.name;
  }
  // The focus lists include the buttons that send output to a record window, so an Enter that
  // pressed one would leave text here.
  EXPECT_EQ(RecordText(), "");
  EXPECT_TRUE(ui.boxes.empty());
}

// A failed conversion ends the handler before anything is written; the late-clearing ellipse
// keeps its memo lines. The box is the application error box and the dialog stays open.
TEST_F(DialogConventionsTest, ConversionErrorShowsTheApplicationErrorBoxAndChangesNothing) {
  struct Case {
    const char* name;
    void (TFrmMain::*menu)();
    std::function<void()> act;
    std::function<QString()> state;
    QString expectedState;
  };
  // The rectangle first calculates area 1, and the bad width must leave that 1 standing. The
  // circle reacts to the text change itself; insert replaces the selection in one change, hence
  // one box, where typing abc key by key would change the text three times. EditR keeps 0.5 beside
  // the bad diameter.
  const Case cases[] = {
      {"rectangle", &TFrmMain::MnuAreaRetangleClick,
       [] {
         FrmAreaRetangle->BtnCalc->click();
         FrmAreaRetangle->EditWidth->setText("abc");
         FrmAreaRetangle->BtnCalc->click();
       },
       [] { return FrmAreaRetangle->EditArea->text() + "|" + FrmAreaRetangle->EditWidth->text(); }, "1|abc"},
      {"circle, while typing", &TFrmMain::MnuCircleClick,
       [] {
         FrmAreaCircle->EditD->selectAll();
         FrmAreaCircle->EditD->insert("abc");
       },
       [] { return FrmAreaCircle->EditD->text() + "|" + FrmAreaCircle->EditR->text(); }, "abc|0.5"},
      {"ellipse, late clearing", &TFrmMain::MnuEllipseCalcClick,
       [] {
         // With clearing switched on, the first result can survive only if the conversion comes
         // before the clearing. A failing ASSERT here leaves just this lambda; the rest of the
         // case still runs.
         ASSERT_TRUE(FrmEll->ChkClear->isChecked());
         FrmEll->BtnCalc->click();
         FrmEll->EditB->setText("abc");
         FrmEll->BtnCalc->click();
       },
       [] { return kv::MemoText(FrmEll->Memo); }, kEllLine + "\n"},
  };
  for (const Case& c : cases) {
    ui.boxes.clear();
    bool openAfter = false;
    QString state;
    WhenModal([&](QWidget* modal) {
      c.act();
      openAfter = modal->isVisible();
      state = c.state();
    });
    (FrmMain->*c.menu)();
    ASSERT_EQ(ui.boxes.size(), 1u) << c.name;
    EXPECT_EQ(ui.boxes[0].text, QStringLiteral("'abc' is not a valid floating point value.")) << c.name;
    EXPECT_EQ(ui.boxes[0].caption, QStringLiteral("Kelvora")) << c.name;
    EXPECT_EQ(ui.boxes[0].icon, kv::MsgIcon::Error) << c.name;
    EXPECT_EQ(ui.boxes[0].buttons, kv::MsgButtons::Ok) << c.name;
    EXPECT_TRUE(openAfter) << c.name;
    EXPECT_EQ(state, c.expectedState) << c.name;
  }
}

// The circle warns when there is nowhere to write, the other two ignore the click, and in all
// three cases the dialog stays open. With a window present the circle's record button closes its
// dialog, as StateSurvivesEveryWayOfClosing shows.
TEST_F(DialogConventionsTest, RecordWithoutARecordWindowIsSilentExceptForTheCircle) {
  kvtest::CloseAllRecordWindows();
  ASSERT_EQ(FrmMain->FindRecordWindow(), nullptr);
  struct Case {
    const char* name;
    void (TFrmMain::*menu)();
    QPushButton* record;
    bool message;
  };
  const Case cases[] = {{"rectangle", &TFrmMain::MnuAreaRetangleClick, FrmAreaRetangle->BitBtn1, false},
                        {"circle", &TFrmMain::MnuCircleClick, FrmAreaCircle->BtnCalc, true},
                        {"ellipse", &TFrmMain::MnuEllipseCalcClick, FrmEll->BtnSave, false}};
  for (const Case& c : cases) {
    ui.boxes.clear();
    bool openAfter = false;
    WhenModal([&](QWidget* modal) {
      c.record->click();
      openAfter = modal->isVisible();
    });
    (FrmMain->*c.menu)();
    EXPECT_TRUE(openAfter) << c.name;
    if (!c.message) {
      EXPECT_TRUE(ui.boxes.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, QStringLiteral("找不到可以输出文本的记录窗口！请打开或者新建一个记录窗口！"));
    EXPECT_EQ(ui.boxes[0].caption, QStringLiteral("系统提示"));
    EXPECT_EQ(ui.boxes[0].icon, kv::MsgIcon::Warning);
    EXPECT_EQ(ui.boxes[0].buttons, kv::MsgButtons::Ok);
  }
  EXPECT_TRUE(FrmMain->RecordWindows().isEmpty());

  // A record window opened afterwards receives the next record output.
  FrmMain->MnuNoteClick();
  // Nothing was calculated, so the area field still shows its initial dash and is written out as
  // it stands.
  WhenModal([](QWidget*) { FrmAreaRetangle->BitBtn1->click(); });
  FrmMain->MnuAreaRetangleClick();
  EXPECT_EQ(RecordText(), kRectHeader + QStringLiteral("\n矩形的长度：1.0\n矩形的宽度：1.0\n矩形的面积：-\n") + kEq29 +
                              "\n");
}

// AppendLine's rule decides the empty line after a memo and the line break before the header.
TEST_F(DialogConventionsTest, LinesARecordWindowReceives) {
  const QString fields = QStringLiteral("矩形的长度：1.0\n矩形的宽度：1.0\n矩形的面积：-");
  struct Case {
    const char* name;
    QString window;  // the record window's text before
    QString memo;    // the ellipse's memo; empty for the rectangle
    bool rectangle;
    QString after;
  };
  // The rows fit one rule: on text that is empty or ends in a line break, an appended piece is
  // followed by a break; otherwise a break goes in front and none behind. From an empty window the
  // memo's own final break plus the added one give the empty line. After abc the header ends
  // without a break, so the memo gets one in front and none behind, and the empty line disappears.
  // Fields after abc stay in that state to the end, so the equals signs have no final break.
  const Case cases[] = {
      {"memo into an empty window", "", kEllLine + "\n", false, kEllHeader + "\n" + kEllLine + "\n\n" + kEq29 + "\n"},
      {"memo after a final line break", "abc\n", kEllLine + "\n", false,
       "abc\n" + kEllHeader + "\n" + kEllLine + "\n\n" + kEq29 + "\n"},
      {"memo after text without a final line break", "abc", kEllLine + "\n", false,
       "abc\n" + kEllHeader + "\n" + kEllLine + "\n" + kEq29 + "\n"},
      {"empty memo", "", "", false, kEllHeader + "\n\n" + kEq29 + "\n"},
      {"memo ending in an empty line", "", kEllLine + "\n\n", false,
       kEllHeader + "\n" + kEllLine + "\n\n\n" + kEq29 + "\n"},
      {"memo with typed text after the results", "", kEllLine + "\nnote", false,
       kEllHeader + "\n" + kEllLine + "\nnote\n" + kEq29 + "\n"},
      {"fields into an empty window", "", "", true, kRectHeader + "\n" + fields + "\n" + kEq29 + "\n"},
      {"fields after text without a final line break", "abc", "", true,
       "abc\n" + kRectHeader + "\n" + fields + "\n" + kEq29},
  };
  for (const Case& c : cases) {
    FrmMain->FindRecordWindow()->Memo->setPlainText(c.window);
    WhenModal([&](QWidget*) {
      if (c.rectangle) {
        FrmAreaRetangle->BitBtn1->click();
      } else {
        // Written straight into the memo, so the case controls its final line breaks exactly and
        // no calculation adds to them.
        FrmEll->Memo->setPlainText(c.memo);
        FrmEll->BtnSave->click();
      }
    });
    if (c.rectangle)
      FrmMain->MnuAreaRetangleClick();
    else
      FrmMain->MnuEllipseCalcClick();
    EXPECT_EQ(RecordText(), c.after) << c.name;
  }
  EXPECT_TRUE(ui.boxes.empty());
}
