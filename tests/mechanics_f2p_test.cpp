// Force and power: the three calculations, the late auto-clear, faults and the memo record.
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "calc/mechanics/UFrmF2P.h"
#include "platform/Memo.h"
#include "support/AppFixture.h"

using kvtest::AppTest;

namespace {

// Ends the last line too, as the memo does: {"a", "b"} gives "a\nb\n". An empty list would give
// "\n", so an empty memo is compared with "" instead.
QString Lines(const QStringList& lines) { return lines.join(QLatin1Char('\n')) + QLatin1Char('\n'); }

const char* const kIn = "*****力与功率计算输入数据*****";
const char* const kOut = "*****力与功率计算输出数据*****";

// The same figure p stands under three unit names, since Nm/s, W and J/s are equal. Only the
// horsepower differs: 1 W gives 0.00135962152487536, so 1000 N at 10 m/s, 10000 W, gives
// 13.5962152487536.
QStringList PowerBlock(const QString& f, const QString& v, const QString& p, const QString& hp) {
  return {kIn,
          "力的大小F（N）：" + f,
          "速度V（m/s）：" + v,
          kOut,
          "功率（Nm/s）：" + p,
          "功率（W）：" + p,
          "功率（J/s）：" + p,
          "功率（Hp）：" + hp};
}

}  // namespace

class F2PTest : public AppTest {
 protected:
  QString MemoText() const { return kv::MemoText(FrmF2P->Memo); }
  // Sets all three fields, also the one the calculation under test should ignore.
  void SetFields(const char* f, const char* v, const char* p) {
    FrmF2P->EditF->setText(f);
    FrmF2P->EditV->setText(v);
    FrmF2P->EditP->setText(p);
  }
};

// The "x" in a row stands in the field that calculation must not read; converting it would raise
// an error box. The inputs are written back as numbers, so "1.0" appears as "1". Speed is power
// over force, 10 / 4 = 2.5, and force is power over speed, -2 / 3 = -0.666666666666667 at 15
// digits.
TEST_F(F2PTest, CalculationsWriteTheirBlocks) {
  struct Case {
    QPushButton* TFrmF2P::*button;
    const char *f, *v, *p;
    QStringList block;
  };
  const Case cases[] = {
      {&TFrmF2P::BtnCalcP, "1.0", "1.0", "1.0", PowerBlock("1", "1", "1", "0.00135962152487536")},
      {&TFrmF2P::BtnCalcP, "1000", "10", "x", PowerBlock("1000", "10", "10000", "13.5962152487536")},
      // Formatted from the extended product; rounded to double first it would end in ...174.
      {&TFrmF2P::BtnCalcP, "48", "1", "x", PowerBlock("48", "1", "48", "0.0652618331940175")},
      {&TFrmF2P::BtnCalcP, "3", "0.7", "x", PowerBlock("3", "0.7", "2.1", "0.00285520520223826")},
      {&TFrmF2P::BtnCalcV, "1.0", "x", "1.0", {kIn, "力的大小F（N）：1", "功率P（W）：1", kOut, "速度（m/s）：1"}},
      {&TFrmF2P::BtnCalcV, "4", "x", "10", {kIn, "力的大小F（N）：4", "功率P（W）：10", kOut, "速度（m/s）：2.5"}},
      {&TFrmF2P::BtnCalcF, "x", "1.0", "1.0", {kIn, "速度V（m/s）：1", "功率P（W）：1", kOut, "力的大小F（N）：1"}},
      {&TFrmF2P::BtnCalcF, "x", "3", "-2",
       {kIn, "速度V（m/s）：3", "功率P（W）：-2", kOut, "力的大小F（N）：-0.666666666666667"}},
  };
  // The memo is expected to hold one block after each click, which relies on the auto-clear box
  // being ticked from the start.
  for (const Case& c : cases) {
    SetFields(c.f, c.v, c.p);
    (FrmF2P->*c.button)->click();
    EXPECT_EQ(MemoText(), Lines(c.block)) << c.f << " " << c.v << " " << c.p;
    // No handler writes into a field.
    EXPECT_EQ(FrmF2P->EditP->text(), c.p);
  }
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(F2PTest, FailuresLeaveTheMemoAsItWasEvenWithAutoClear) {
  struct Case {
    QPushButton* TFrmF2P::*button;
    const char *f, *v, *p, *message;
  };
  // Zero divisors give two different messages: 5 / 0 is a division by zero, 0 / 0 an invalid
  // operation. The product of 1E200 and 1E200 is 1E400, past the double range of about 1.8E308.
  const Case cases[] = {
      {&TFrmF2P::BtnCalcV, "0", "1", "5", "Floating point division by zero."},
      {&TFrmF2P::BtnCalcV, "0", "1", "0", "Invalid floating point operation."},
      {&TFrmF2P::BtnCalcF, "1", "0", "5", "Floating point division by zero."},
      {&TFrmF2P::BtnCalcF, "1", "0", "0", "Invalid floating point operation."},
      {&TFrmF2P::BtnCalcP, "1E200", "1E200", "1", "Floating point overflow."},
      {&TFrmF2P::BtnCalcP, "1", "1 2", "1", "'1 2' is not a valid floating point value."},
      {&TFrmF2P::BtnCalcV, "", "1", "1", "'' is not a valid floating point value."},
  };
  // With the box unticked, a surviving memo line would say nothing about when the clearing
  // happens.
  ASSERT_TRUE(FrmF2P->ChkClear->isChecked());
  for (const Case& c : cases) {
    FrmF2P->Memo->setPlainText("earlier line\n");
    // Emptied for each row, so that the count of one below belongs to this click.
    ui.boxes.clear();
    SetFields(c.f, c.v, c.p);
    (FrmF2P->*c.button)->click();
    // Stops the test here if no box came up, before boxes[0] is read.
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, c.message);
    EXPECT_EQ(ui.boxes[0].caption, QStringLiteral("Kelvora"));
    EXPECT_EQ(MemoText(), "earlier line\n");
  }
}

// Uses the fields as the form sets them up, 1.0 each. The second click replaces the first block;
// with the box unticked the third adds its block below what is there.
TEST_F(F2PTest, AutoClearDecidesBetweenOneBlockAndAccumulation) {
  const QStringList first = PowerBlock("1", "1", "1", "0.00135962152487536");
  const QStringList second = {kIn, "力的大小F（N）：1", "功率P（W）：1", kOut, "速度（m/s）：1"};
  FrmF2P->BtnCalcP->click();
  FrmF2P->BtnCalcV->click();
  EXPECT_EQ(MemoText(), Lines(second));

  FrmF2P->ChkClear->setChecked(false);
  FrmF2P->BtnCalcP->click();
  // The speed block comes first because it was still in the memo when the box was unticked.
  EXPECT_EQ(MemoText(), Lines(second + first));

  // The clear button empties the memo although the auto-clear box is unticked.
  FrmF2P->BtnClear->click();
  EXPECT_EQ(MemoText(), "");
}

TEST_F(F2PTest, RecordCopiesTheMemoUnchangedAndCalculatesNothing) {
  FrmF2P->BtnSaveClose->click();  // empty memo
  // The empty memo still takes one line of the record, hence the blank between heading and rule.
  EXPECT_EQ(RecordText(), Lines({"*****力与功率数据计算*****", "", "============================="}));
  EXPECT_EQ(MemoText(), "");

  FrmF2P->BtnCalcF->click();
  // A line no calculation produces: it reaches the record only if the memo text itself is copied.
  kv::MemoAddLine(FrmF2P->Memo, "typed by the user");
  const QString memo = MemoText();
  FrmF2P->BtnSaveClose->click();
  const QStringList block = {kIn, "速度V（m/s）：1", "功率P（W）：1", kOut, "力的大小F（N）：1", "typed by the user"};
  // The record window still holds the first, empty record, so both are expected. The memo text
  // ends with a newline of its own, which leaves the blank line before the rule.
  EXPECT_EQ(RecordText(), Lines(QStringList{"*****力与功率数据计算*****", "", "============================="} +
                                QStringList{"*****力与功率数据计算*****"} + block +
                                QStringList{"", "============================="}));
  EXPECT_EQ(MemoText(), memo);
}
