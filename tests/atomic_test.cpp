// Nucleus radius, Rutherford scattering and absolute atomic mass: their blocks, scalings,
// faults and records; and the forms of all four atomic dialogs (texts, tab orders, position).
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "calc/atomic/UFrmAtomR.h"
#include "calc/atomic/UFrmLuAtom.h"
#include "calc/atomic/UFrmMa.h"
#include "calc/atomic/UFrmNCalc.h"
#include "platform/Memo.h"
#include "support/AppFixture.h"

using kvtest::AppTest;

namespace {

// Twenty-seven signs open a nucleus block and form the second line of a scattering block; the
// separator below has twenty-nine and closes a record, so the two lines cannot stand in for each
// other.
const QString kEquals27(27, QLatin1Char('='));
const QString kSeparator(29, QLatin1Char('='));

// Puts a newline after the last line as well as between lines, matching a memo whose text ends
// with a line break.
QString Lines(const QStringList& lines) { return lines.join(QLatin1Char('\n')) + QLatin1Char('\n'); }

// Nothing is calculated here: the arguments are the expected texts. The name and mass number are
// the field texts as typed, so " 1.0 " keeps its spaces and "1e0" is not rewritten.
QStringList NucleusBlock(const QString& name, const QString& a, const QString& r, const QString& v,
                         const QString& rho0, const QString& rhoN) {
  return {kEquals27,
          "原子名称：" + name,
          "原子质量数M：" + a,
          "原子核半径r(m)：" + r,
          "原子核体积V(m^3)：" + v,
          "核子数密度ρ0(核子/m^3)：" + rho0,
          "核子质量密度ρN(kg/m^3)：" + rhoN};
}

// The mass and both charges are expected as typed ("2.0" stays "2.0"), but the speed is expected
// as a rewritten number, so "3E6" appears as 3000000. One energy text serves both of the last two
// lines.
QStringList ScatterBlock(const QString& m, const QString& z1, const QString& z2, const QString& v,
                         const QString& d, const QString& energy) {
  return {"卢瑟福散射试验",
          kEquals27,
          "入射粒子质量（kg）：" + m,
          "入射粒子电荷数：" + z1,
          "钯粒子电荷数：" + z2,
          "入射粒子速度(m/s)：" + v,
          "对心碰撞最低距离（m）：" + d,
          "入射粒子能量(J)：" + energy,
          "入射粒子动能(J)：" + energy};
}

// Both inputs are expected as rewritten numbers here, unlike the echoed fields of the other
// blocks: "1.0" appears as 1 and "6.0221367e23" as 6.0221367E23.
QStringList MassBlock(const QString& a, const QString& n0, const QString& ma) {
  return {"*****原子绝对质量计算输入数据*****", "原子量A：" + a, "阿伏伽德罗常数（mol^-1）：" + n0,
          "*****原子绝对质量计算输出数据*****", "原子的质量绝对值MA（g）：" + ma};
}

// The widgets that Tab visits, in order, starting at `first`.
QStringList TabChain(QWidget* first) {
  QStringList names;
  QWidget* w = first;
  do {
    // The bit test also accepts policies that combine Tab with click or wheel focus. Disabled
    // widgets are skipped because Tab passes them by. Visibility is not tested, so the walk also
    // works on a dialog that has not been shown.
    if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled()) names << w->objectName();
    // Qt's focus chain is a ring, so following it leads back to the starting widget and ends the
    // loop. The test comes after the step because the walk begins on that very widget.
    w = w->nextInFocusChain();
  } while (w != first);
  return names;
}

}  // namespace

// Adds nothing to AppTest; it gives the tests below a suite name of their own.
class AtomicTest : public AppTest {};

// ---- The forms --------------------------------------------------------------------------

TEST_F(AtomicTest, FormsHaveTheirCaptionsSizesAndTabOrders) {
  struct Case {
    kv::CalcDialog* form;
    const char* caption;
    QSize size;
    QStringList tabOrder;
  };
  const Case cases[] = {
      {FrmNCalc, "中子碰撞反应计算", {721, 482},
       {"BtnSave", "BtnClose", "EditName", "EditR", "EditRc", "EditRn", "BtnCalc", "BtnClear", "EditCoreRatio",
        "EditNNum", "EditLevelNum", "EditM", "EditAtom", "EditInitN", "ChkAutoDel", "EditAutoShot", "Memo"}},
      {FrmAtomR, "原子核半径计算", {405, 288},
       {"EditName", "EditM", "BtnCalc", "BtnClear", "ChkAutoClear", "Memo", "BtnSaveClose", "BitBtn2"}},
      {FrmLuAtom, "卢瑟福粒子散射", {759, 376},
       {"EditV", "EditQ", "EditCoreQ", "BtnCalc", "BitBtn4", "ChkAutoClear", "EditLiziM", "Memo", "BitBtn1",
        "BitBtn2"}},
      {FrmMa, "原子的绝对质量", {547, 384},
       {"EditN0", "EditA", "BtnCalc", "BitBtn1", "ChkAutoClear", "Memo", "BtnSaveClose", "BtnClose"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.form->windowTitle(), c.caption);
    EXPECT_EQ(c.form->size(), c.size) << c.caption;
    // Equal minimum and maximum sizes mean that the user cannot resize the form.
    EXPECT_EQ(c.form->minimumSize(), c.form->maximumSize()) << c.caption;
    // The first name in the expected order is also the starting point of the walk. A missing
    // widget has to stop the test here, because TabChain dereferences its argument.
    auto* first = c.form->findChild<QWidget*>(c.tabOrder.first());
    ASSERT_TRUE(first) << c.caption;
    EXPECT_EQ(TabChain(first), c.tabOrder) << c.caption;
    // For a window that is not active, focusWidget gives the child that will receive the focus on
    // activation, so the form need not be shown for this check.
    EXPECT_EQ(c.form->focusWidget(), first) << c.caption;
    // Qt makes push buttons in a dialog auto-default unless told otherwise, and Enter in a field
    // would then press one of them. Both flags must be off on all buttons of the form.
    for (QPushButton* button : c.form->findChildren<QPushButton*>())
      EXPECT_FALSE(button->isDefault() || button->autoDefault()) << button->objectName().toStdString();
  }
}

TEST_F(AtomicTest, DefaultTextsAndButtonCaptions) {
  struct Case {
    // The base pointer lets edits, buttons, check boxes and group boxes share one table; the loop
    // below finds out which kind it has.
    QWidget* widget;
    const char* text;
  };
  const Case cases[] = {
      {FrmNCalc->EditName, "氢(H)"},
      {FrmNCalc->EditR, "0.79E-10"},
      {FrmNCalc->EditRc, "1.5E-15"},
      {FrmNCalc->EditRn, "8.0E-16"},
      {FrmNCalc->EditCoreRatio, "0.9"},
      {FrmNCalc->EditNNum, "2"},
      {FrmNCalc->EditLevelNum, "3"},
      {FrmNCalc->EditM, "2.0"},
      {FrmNCalc->EditAtom, "1.00794"},
      {FrmNCalc->EditInitN, "1.0"},
      {FrmNCalc->EditAutoShot, "0.01"},
      {FrmNCalc->ChkAutoDel, "显示前删除过去的记录"},
      {FrmNCalc->BtnClear, "清空结果"},
      {FrmNCalc->BtnCalc, "计算"},
      {FrmNCalc->BtnSave, "保存并退出"},
      {FrmNCalc->BtnClose, "关闭(&C)"},
      {FrmNCalc->GroupBox1, "计算参数"},
      {FrmNCalc->GroupBox2, "计算结果区"},
      {FrmAtomR->EditName, "氢（H）"},
      {FrmAtomR->EditM, "1.00794"},
      {FrmAtomR->BtnCalc, "计算(&C)"},
      {FrmAtomR->BtnClear, "清空结果区"},
      {FrmAtomR->ChkAutoClear, "自动清空结果区"},
      {FrmAtomR->BtnSaveClose, "保存并退出"},
      {FrmAtomR->BitBtn2, "关闭(&C)"},
      {FrmAtomR->GroupBox1, "原子核半径计算"},
      {FrmAtomR->GroupBox2, "结果区"},
      {FrmLuAtom->EditV, "3E6"},
      {FrmLuAtom->EditQ, "1"},
      {FrmLuAtom->EditLiziM, "9.1093897E-31"},
      {FrmLuAtom->EditCoreQ, "1"},
      {FrmLuAtom->BitBtn4, "清空结果区"},
      {FrmLuAtom->BtnCalc, "计算"},
      {FrmLuAtom->ChkAutoClear, "自动清空结果区"},
      {FrmLuAtom->BitBtn1, "保存并关闭"},
      {FrmLuAtom->BitBtn2, "关闭(&C)"},
      {FrmLuAtom->GroupBox1, "参数输入区"},
      {FrmLuAtom->GroupBox2, "计算结果区"},
      {FrmMa->EditA, "1"},
      {FrmMa->EditN0, "6.022169E23"},
      {FrmMa->BtnCalc, "计算"},
      {FrmMa->BitBtn1, "清除结果"},
      {FrmMa->ChkAutoClear, "每次计算时自动清除旧记录"},
      {FrmMa->BtnSaveClose, "保存并退出"},
      {FrmMa->BtnClose, "关闭(&C)"},
      {FrmMa->GroupBox1, "输入参数"},
      {FrmMa->GroupBox2, "计算结果区"},
  };
  for (const Case& c : cases) {
    // Stays empty if the widget is none of the three kinds, which fails the comparison, since no
    // row expects an empty text. QAbstractButton covers push buttons and check boxes alike, and
    // the & of a shortcut is part of the text.
    QString text;
    if (auto* edit = qobject_cast<QLineEdit*>(c.widget)) text = edit->text();
    else if (auto* button = qobject_cast<QAbstractButton*>(c.widget)) text = button->text();
    else if (auto* box = qobject_cast<QGroupBox*>(c.widget)) text = box->title();
    EXPECT_EQ(text, c.text) << c.widget->objectName().toStdString();
  }
  // The block tests below rely on these starting ticked: they click the calculate button
  // repeatedly and expect the memo to hold just the latest block.
  for (QCheckBox* box : {FrmNCalc->ChkAutoDel, FrmAtomR->ChkAutoClear, FrmLuAtom->ChkAutoClear, FrmMa->ChkAutoClear})
    EXPECT_TRUE(box->isChecked());

  // The field labels, as the user reads them in each form.
  QStringList labels;
  // The labels of all four forms go into one list, so the check shows that a text exists on one of
  // the forms but not on which. Naming the element type lets pointers to different form classes
  // stand in one list.
  for (kv::CalcDialog* form : std::initializer_list<kv::CalcDialog*>{FrmNCalc, FrmAtomR, FrmLuAtom, FrmMa})
    for (QLabel* label : form->findChildren<QLabel*>()) labels << label->text();
  for (const char* label :
       {"原子名称：", "原子半径r（m）：", "原子核半径rc（m）：", "中子半径rN（m）：", "核击碎的概率：",
        "产生中子的数量：", "链式反应计算层数：", "计算的元素质量（kg）：", "元素的原子量：", "初始反应中子个数：",
        "自发射中子密度（%）：", "原子的质量数：", "粒子入射速度（m/s）：", "入射核电荷数：", "入射核质量（kg）：",
        "靶核电子数：", "原子量：", "克", "阿伏伽德罗常数："})
    EXPECT_TRUE(labels.contains(label)) << label;
}

TEST_F(AtomicTest, MenuItemsOpenTheDialogsNucleusAtItsDesignedPosition) {
  struct Case {
    // A pointer to a member function, so the loop can call a different menu handler of the main
    // window for each row.
    void (TFrmMain::*menu)();
    QDialog* form;
  };
  const Case cases[] = {
      {&TFrmMain::MnuNCalcClick, FrmNCalc},
      {&TFrmMain::MnuAtomCoreRClick, FrmAtomR},
      {&TFrmMain::MnuLuAtomClick, FrmLuAtom},
      {&TFrmMain::MnuMAClick, FrmMa},
  };
  const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
  for (const Case& c : cases) {
    QWidget* shown = nullptr;
    QRect frame;
    QRect client;
    // The callback has to be in place before the menu handler runs, because the dialog is expected
    // to be closed again when that handler returns. The geometry is copied while the dialog is up.
    kvtest::WhenModal([&](QWidget* dialog) {
      shown = dialog;
      frame = dialog->frameGeometry();
      client = dialog->geometry();
    });
    (FrmMain->*c.menu)();
    // If no modal dialog appeared, shown is still null and the test stops before it looks at empty
    // rectangles.
    ASSERT_EQ(shown, c.form) << c.form->objectName().toStdString();
    EXPECT_FALSE(c.form->isVisible());
    // This form has a fixed place on the screen; the others are centred. Their tolerance is a sum
    // over both axes, so one pixel off in x and one in y still passes, which absorbs the rounding
    // of odd sizes.
    if (c.form == FrmAtomR)  // the client area: a window shown the first time has no frame yet
      EXPECT_EQ(client.topLeft(), QPoint(358, 435));
    else
      EXPECT_LE((frame.center() - screenCentre).manhattanLength(), 2) << c.form->objectName().toStdString();
  }
}

// ---- Nucleus radius ---------------------------------------------------------------------

TEST_F(AtomicTest, NucleusBlocks) {
  struct Case {
    const char *name, *a;
    QStringList block;
  };
  // The radius is 1.2E-15 times the cube root of the mass number, and the volume is that of a
  // sphere: for 120 the root is about 4.9324, giving 5.9189E-15 m. The volume grows in proportion
  // to the mass number, so it cancels out of both densities, and they are the same in every row.
  const Case cases[] = {
      {"氢（H）", "1.00794",
       NucleusBlock("氢（H）", "1.00794", "1.20316763107051E-15", "7.29570101589342E-45", "1.38155332545048E44",
                    "2.31400317722212E17")},
      {"H", "1", NucleusBlock("H", "1", "1.2E-15", "7.23822947387088E-45", "1.38155332545048E44", "2.31400317722212E17")},
      {"H", "1e0", NucleusBlock("H", "1e0", "1.2E-15", "7.23822947387088E-45", "1.38155332545048E44", "2.31400317722212E17")},
      {"", " 1.0 ", NucleusBlock("", " 1.0 ", "1.2E-15", "7.23822947387088E-45", "1.38155332545048E44", "2.31400317722212E17")},
      // The volume's factor is the extended one third; the double one would end in ...505.
      {"Sn", "120", NucleusBlock("Sn", "120", "5.91890897839313E-15", "8.68587536864506E-43", "1.38155332545048E44",
                                 "2.31400317722212E17")},
  };
  // No clearing is needed between rows, since the ticked box empties the memo on each calculation.
  for (const Case& c : cases) {
    FrmAtomR->EditName->setText(c.name);
    FrmAtomR->EditM->setText(c.a);
    FrmAtomR->BtnCalc->click();
    EXPECT_EQ(kv::MemoText(FrmAtomR->Memo), Lines(c.block)) << c.a;
  }
  EXPECT_TRUE(ui.boxes.empty());

  FrmAtomR->EditM->setText("27");
  FrmAtomR->BtnCalc->click();
  // The newlines on both sides make this match a whole line, not part of a longer number.
  EXPECT_TRUE(kv::MemoText(FrmAtomR->Memo).contains("\n原子质量数M：27\n"));

  // Unticked: two blocks, each with its own equals line; the clear button empties the memo.
  FrmAtomR->BtnClear->click();
  EXPECT_EQ(kv::MemoText(FrmAtomR->Memo), "");
  FrmAtomR->EditM->setText("1");
  // From here on blocks pile up, so the memo had to be emptied first for the count of two to hold.
  FrmAtomR->ChkAutoClear->setChecked(false);
  FrmAtomR->BtnCalc->click();
  FrmAtomR->BtnCalc->click();
  // The name is still "Sn" from the last table row, since only the mass number field has been
  // changed since then.
  const QStringList one = NucleusBlock("Sn", "1", "1.2E-15", "7.23822947387088E-45", "1.38155332545048E44",
                                       "2.31400317722212E17");
  EXPECT_EQ(kv::MemoText(FrmAtomR->Memo), Lines(one + one));
}

TEST_F(AtomicTest, NucleusFaults) {
  // A negative mass number: pow reports its domain error in its own box and the calculation goes on.
  FrmAtomR->EditM->setText("-8");
  FrmAtomR->BtnCalc->click();
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "pow: DOMAIN error");
  EXPECT_EQ(ui.boxes[0].icon, kv::MsgIcon::Error);
  EXPECT_TRUE(ui.boxes[0].topmost);
  // The block is still written. The undefined radius carries through the volume and both
  // densities, so all four results read NAN.
  EXPECT_EQ(kv::MemoText(FrmAtomR->Memo), Lines(NucleusBlock("氢（H）", "-8", "NAN", "NAN", "NAN", "NAN")));

  struct Case {
    const char* a;
    const char* message;
  };
  // A mass number of 0 gives a zero radius and volume, and the density becomes 0/0, an invalid
  // operation and not a division by zero. 1E400 is well-formed text but too large for a double, so
  // it is reported as an overflow and not as bad text.
  const Case cases[] = {
      {"0", "Invalid floating point operation."},
      {"", "'' is not a valid floating point value."},
      {"1,00794", "'1,00794' is not a valid floating point value."},
      {"1E400", "Floating point overflow."},
  };
  for (const Case& c : cases) {
    // Drops the boxes of the step before, including the pow box above, so that the count and index
    // 0 refer to this row.
    ui.boxes.clear();
    FrmAtomR->EditM->setText(c.a);
    FrmAtomR->BtnCalc->click();
    ASSERT_EQ(ui.boxes.size(), 1u) << c.a;
    EXPECT_EQ(ui.boxes[0].text, c.message);
    EXPECT_EQ(ui.boxes[0].caption, "Kelvora");
    EXPECT_EQ(kv::MemoText(FrmAtomR->Memo), "") << c.a;  // cleared first, nothing written
  }

  // Unticked, a failure leaves the earlier block alone.
  FrmAtomR->ChkAutoClear->setChecked(false);
  FrmAtomR->EditM->setText("1");
  FrmAtomR->BtnCalc->click();
  // Taken from the memo itself: what matters is that the failing click leaves it unchanged, not
  // what it holds.
  const QString before = kv::MemoText(FrmAtomR->Memo);
  FrmAtomR->EditM->setText("0");
  FrmAtomR->BtnCalc->click();
  EXPECT_EQ(kv::MemoText(FrmAtomR->Memo), before);
}

// ---- Rutherford scattering --------------------------------------------------------------

TEST_F(AtomicTest, ScatteringBlocksAndScaling) {
  struct Case {
    const char *m, *z1, *z2, *v;
    QStringList block;
  };
  // The energy is half the mass times the speed squared: 0.5 * 9.1093897E-31 * 9E12 =
  // 4.099225365E-18 J. The distance is the product of the charges times about 2.307E-28, divided
  // by that energy, giving 5.628E-11 m. Squaring removes the sign of the speed, so -3E6 changes
  // just the echoed speed.
  const Case cases[] = {
      {"9.1093897E-31", "1", "1", "3E6",
       ScatterBlock("9.1093897E-31", "1", "1", "3000000", "5.62808665074921E-11", "4.099225365E-18")},
      // Doubling a charge doubles the distance; the energies stay.
      {"9.1093897E-31", "2", "1", "3E6",
       ScatterBlock("9.1093897E-31", "2", "1", "3000000", "1.12561733014984E-10", "4.099225365E-18")},
      {"9.1093897E-31", "1", "2.0", "3E6",
       ScatterBlock("9.1093897E-31", "1", "2.0", "3000000", "1.12561733014984E-10", "4.099225365E-18")},
      // Doubling the speed divides the distance by four and multiplies the energies by four.
      {"9.1093897E-31", "1", "1", "6e6",
       ScatterBlock("9.1093897E-31", "1", "1", "6000000", "1.4070216626873E-11", "1.639690146E-17")},
      {"9.1093897E-31", "1", "1", "-3E6",
       ScatterBlock("9.1093897E-31", "1", "1", "-3000000", "5.62808665074921E-11", "4.099225365E-18")},
      {"6.64465620E-27", "2", "79", "1.5E7",
       ScatterBlock("6.64465620E-27", "2", "79", "15000000", "4.87634719857602E-14", "7.475238225E-13")},
  };
  for (const Case& c : cases) {
    FrmLuAtom->EditLiziM->setText(c.m);
    FrmLuAtom->EditQ->setText(c.z1);
    FrmLuAtom->EditCoreQ->setText(c.z2);
    FrmLuAtom->EditV->setText(c.v);
    FrmLuAtom->BtnCalc->click();
    EXPECT_EQ(kv::MemoText(FrmLuAtom->Memo), Lines(c.block)) << c.z1 << " " << c.z2 << " " << c.v;
  }
  EXPECT_TRUE(ui.boxes.empty());
  FrmLuAtom->BitBtn4->click();
  EXPECT_EQ(kv::MemoText(FrmLuAtom->Memo), "");
}

TEST_F(AtomicTest, ScatteringFaultsWriteNothing) {
  struct Case {
    const char *m, *z1, *z2, *v, *message;
  };
  // Zero speed or mass makes the energy 0 and the distance a nonzero number over 0; with a zero
  // charge as well it is 0/0. A zero charge with ordinary mass and speed must also fail, and not
  // report a distance of 0. The last four rows fix the conversion order: mass, incoming charge,
  // target charge, speed.
  const Case cases[] = {
      {"9.1093897E-31", "1", "1", "0", "Floating point division by zero."},
      {"0", "1", "1", "3E6", "Floating point division by zero."},
      {"0", "0", "1", "3E6", "Invalid floating point operation."},
      {"9.1093897E-31", "0", "1", "3E6", "Invalid floating point operation."},
      {"9.1093897E-31", "1", "0", "3E6", "Invalid floating point operation."},
      // The mass is converted first, so its text is named when every field is bad.
      {"m", "q", "z", "v", "'m' is not a valid floating point value."},
      {"9.1093897E-31", "q", "z", "v", "'q' is not a valid floating point value."},
      {"9.1093897E-31", "1", "z", "v", "'z' is not a valid floating point value."},
      {"9.1093897E-31", "1", "1", "3E6 m/s", "'3E6 m/s' is not a valid floating point value."},
  };
  for (const Case& c : cases) {
    ui.boxes.clear();
    // Text planted beforehand shows that the memo was really cleared; an empty memo at the end
    // would otherwise prove nothing.
    FrmLuAtom->Memo->setPlainText("earlier line\n");
    FrmLuAtom->EditLiziM->setText(c.m);
    FrmLuAtom->EditQ->setText(c.z1);
    FrmLuAtom->EditCoreQ->setText(c.z2);
    FrmLuAtom->EditV->setText(c.v);
    FrmLuAtom->BtnCalc->click();
    ASSERT_EQ(ui.boxes.size(), 1u) << c.message;
    EXPECT_EQ(ui.boxes[0].text, c.message);
    EXPECT_EQ(kv::MemoText(FrmLuAtom->Memo), "");
  }
}

// ---- Absolute atomic mass ---------------------------------------------------------------

TEST_F(AtomicTest, AtomicMassBlocks) {
  struct Case {
    const char *a, *n0;
    QStringList block;
  };
  // The result is the atomic weight divided by the Avogadro constant: 12.011 / 6.022169E23 =
  // 1.99446E-23 g.
  const Case cases[] = {
      {"1", "6.022169E23", MassBlock("1", "6.022169E23", "1.66053128034102E-24")},
      {"1.0", "6.0221367e23", MassBlock("1", "6.0221367E23", "1.66054018667494E-24")},
      {"12.011", "6.022169E23", MassBlock("12.011", "6.022169E23", "1.9944641208176E-23")},
  };
  for (const Case& c : cases) {
    FrmMa->EditA->setText(c.a);
    FrmMa->EditN0->setText(c.n0);
    FrmMa->BtnCalc->click();
    EXPECT_EQ(kv::MemoText(FrmMa->Memo), Lines(c.block)) << c.a;
  }
  EXPECT_TRUE(ui.boxes.empty());
  // BitBtn1 clears the results on this form, whereas on the scattering form the button of that
  // name saves and closes.
  FrmMa->BitBtn1->click();
  EXPECT_EQ(kv::MemoText(FrmMa->Memo), "");
}

TEST_F(AtomicTest, AtomicMassFaultsWriteNothing) {
  struct Case {
    const char *a, *n0, *message;
  };
  // Where both fields are bad, the atomic weight is named, so it is converted first. In the last
  // row both inputs are valid, but the quotient of 1E600 does not fit in a double.
  const Case cases[] = {
      {"1", "0", "Floating point division by zero."},
      {"0", "0", "Invalid floating point operation."},
      {"1 g", "N", "'1 g' is not a valid floating point value."},
      {"1", "6,022169E23", "'6,022169E23' is not a valid floating point value."},
      {"1E300", "1E-300", "Floating point overflow."},
  };
  for (const Case& c : cases) {
    ui.boxes.clear();
    // As in the scattering faults, the planted line must be gone although the calculation failed.
    FrmMa->Memo->setPlainText("earlier line\n");
    FrmMa->EditA->setText(c.a);
    FrmMa->EditN0->setText(c.n0);
    FrmMa->BtnCalc->click();
    ASSERT_EQ(ui.boxes.size(), 1u) << c.message;
    EXPECT_EQ(ui.boxes[0].text, c.message);
    EXPECT_EQ(kv::MemoText(FrmMa->Memo), "");
  }
}

// ---- Records ------------------------------------------------------------------------------

TEST_F(AtomicTest, RecordsFrameTheMemo) {
  struct Case {
    QDialog* form;
    QPushButton* calc;
    QPushButton* record;
    QPlainTextEdit* memo;
    const char* header;
  };
  const Case cases[] = {
      {FrmAtomR, FrmAtomR->BtnCalc, FrmAtomR->BtnSaveClose, FrmAtomR->Memo, "*****原子核数据计算*****"},
      {FrmLuAtom, FrmLuAtom->BtnCalc, FrmLuAtom->BitBtn1, FrmLuAtom->Memo, "*****原子α粒子散射数据计算*****"},
      {FrmMa, FrmMa->BtnCalc, FrmMa->BtnSaveClose, FrmMa->Memo, "*****原子绝对质量数据计算*****"},
  };
  // Grows across the loop, because the three dialogs add to the same record text one after the
  // other.
  QStringList expected;
  for (const Case& c : cases) {
    c.calc->click();
    const QStringList memo = kv::MemoText(c.memo).split('\n');  // ends with an empty item
    // Set to the opposite of the expected value, so that Accepted afterwards can only come from
    // the click.
    c.form->setResult(QDialog::Rejected);
    c.record->click();
    EXPECT_EQ(c.form->result(), QDialog::Accepted) << c.header;
    // The empty last item of memo becomes a blank line between the block and the separator.
    expected << c.header << memo << kSeparator;
  }
  EXPECT_EQ(RecordText(), Lines(expected));

  // With no record window the record buttons do nothing visible and the dialogs stay open.
  kvtest::CloseAllRecordWindows();
  // The rest of the test would mean nothing if a record window were still open, so it stops here
  // in that case.
  ASSERT_FALSE(FrmMain->FindRecordWindow());
  for (const Case& c : cases) {
    c.form->setResult(QDialog::Rejected);
    c.record->click();
    EXPECT_EQ(c.form->result(), QDialog::Rejected) << c.header;
  }
  EXPECT_TRUE(ui.boxes.empty());
}
