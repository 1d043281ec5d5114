// Rotational motion: the result block digit for digit, the reading order, the early auto-clear,
// the lines that stay when a step faults, and the memo record.
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "calc/mechanics/UFrmRound.h"
#include "platform/Memo.h"
#include "support/AppFixture.h"

using kvtest::AppTest;

namespace {

// Adds the newline that also ends the memo's last line.
QString Lines(const QStringList& lines) { return lines.join(QLatin1Char('\n')) + QLatin1Char('\n'); }

// Texts as typed, in the order in which the form converts them; Set puts each into its field.
struct Inputs {
  const char *m, *d, *n, *p, *g;
};

// The input block and the output header: what stays when a result step faults.
QStringList Head(const QStringList& in) {
  // Seven lines: the input heading, five inputs and the output heading. The list must have five
  // entries, already in the form the memo prints them, "1" for a typed "1.0".
  return {"*****旋转运动计算输入数据*****", "质量m(kg)：" + in[0],      "参考圆直径d(m)：" + in[1],
          "转速n(round/min)：" + in[2],     "功率P(KW)：" + in[3],      "重力加速度g(m/s^2)：" + in[4],
          "*****旋转运动计算输出数据*****"};
}

// Seven head lines and thirteen results make twenty lines. The results must come in the order of
// the labels, thirteen of them, as the loop indexes the list without checking its length.
QStringList Block(const QStringList& in, const QStringList& out) {
  static const char* const labels[] = {
      "圆周速度v(m/s)：",   "角速度omiga(s^-1)：", "转矩T(N*m)：",         "圆周力F1(N)：",   "加速度α(m/s^2)：",
      "角加速度ε(s^-2)：",  "加速转矩Ta(N*m)：",   "加速功率Ps(W)：",      "转动惯量J(kg*m^2)：",
      "飞轮矩GD2(M*m^2)：", "动能Ek(J)：",         "径向加速度ar(m/s^2)：", "离心力Fc(N)："};
  QStringList lines = Head(in);
  for (int i = 0; i < 13; ++i) lines << QString::fromUtf8(labels[i]) + out[i];
  return lines;
}

// The figures follow from one another: ω = 2π·50/60 = 5.236 and v = ω·0.1 = 0.5236. The force is
// 500 W / v = 954.93, the torque 9549·0.5/50 = 95.49. The angular acceleration is 13 / 0.1 = 130,
// J = 1·0.1² = 0.01, the accelerating torque J·130 = 1.3 and the flywheel moment 4·9.81·0.01 =
// 0.3924.
const QStringList kDefaultBlock =
    Block({"1", "0.2", "50", "0.5", "9.81"},
          {"0.523598775598299", "5.23598775598299", "95.49", "954.929658551372", "13", "130", "1.3",
           "6.80678408277789", "0.01", "0.3924", "0.137077838904019", "2.74155677808038", "2.74155677808038"});

}  // namespace

class RoundTest : public AppTest {
 protected:
  QString MemoText() const { return kv::MemoText(FrmRound->Memo); }
  void Set(const Inputs& in) {
    FrmRound->EditM->setText(in.m);
    FrmRound->EditD->setText(in.d);
    FrmRound->EditRound->setText(in.n);
    FrmRound->EditP->setText(in.p);
    FrmRound->EditG->setText(in.g);
  }
};

// Both rows click with the auto-clear box ticked from the start, so the memo holds the one block
// just calculated. In the second row the radius is 0.25, giving 13 / 0.25 = 52 and J = 2·0.0625 =
// 0.125.
TEST_F(RoundTest, ResultBlocksDigitForDigit) {
  struct Case {
    Inputs in;
    QStringList block;
  };
  const Case cases[] = {
      {{"1.0", "0.2", "50", "0.5", "9.81"}, kDefaultBlock},
      {{"2", "0.5", "1500", "7.5", "9.81"},
       Block({"2", "0.5", "1500", "7.5", "9.81"},
             {"39.2699081698724", "157.07963267949", "47.745", "190.985931710274", "13", "52", "6.5",
              "1021.01761241668", "0.125", "4.905", "1542.12568767021", "6168.50275068085", "12337.0055013617"})},
  };
  for (const Case& c : cases) {
    Set(c.in);
    FrmRound->BtnCalc->click();
    EXPECT_EQ(MemoText(), Lines(c.block));
    // Checks the expected table, not the memo.
    EXPECT_EQ(c.block.size(), 20);
  }
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(RoundTest, PeripheralAccelerationIsThirteenForAnyDiameter) {
  // Diameters without an exact binary form would show a rounding error in the last digits. At
  // 1e-300 the peripheral force is about 1.9e302, still within the double range, so no error box
  // is expected.
  for (const char* d : {"0.1", "0.3", "0.7", "1.7", "3.3", "123.456", "7e-5", "1e-300", "1e10"}) {
    FrmRound->EditD->setText(d);
    FrmRound->BtnCalc->click();
    const QStringList lines = MemoText().split('\n');
    // Twenty lines and the empty piece that split leaves after the final newline.
    ASSERT_EQ(lines.size(), 21) << d;
    // Index 11 is the fifth result line, after the seven lines of the head.
    EXPECT_EQ(lines[11], "加速度α(m/s^2)：13") << d;
  }
  EXPECT_TRUE(ui.boxes.empty());
}

// The inputs and the output heading reach the memo before the results are worked out, and a fault
// leaves them there. No result line follows, not even for values found before the fault.
TEST_F(RoundTest, FaultingStepKeepsTheInputBlockAndOutputHeader) {
  struct Case {
    Inputs in;
    QStringList shown;  // the inputs as written back
    const char* message;
  };
  // With speed 0 the peripheral speed is 0 as well, so the force is 500 / 0 in the first row and 0
  // / 0 in the second, each with its own message. In the last row the product of diameter and
  // speed overflows.
  const Case cases[] = {
      {{"1.0", "0.2", "0", "0.5", "9.81"}, {"1", "0.2", "0", "0.5", "9.81"}, "Floating point division by zero."},
      {{"1.0", "0.2", "0", "0", "9.81"}, {"1", "0.2", "0", "0", "9.81"}, "Invalid floating point operation."},
      // d = 0 makes the peripheral speed 0, so the peripheral force divides by zero first.
      {{"1.0", "0", "50", "0.5", "9.81"}, {"1", "0", "50", "0.5", "9.81"}, "Floating point division by zero."},
      {{"1.0", "1E300", "1E300", "0.5", "9.81"}, {"1", "1E300", "1E300", "0.5", "9.81"}, "Floating point overflow."},
  };
  for (const Case& c : cases) {
    ui.boxes.clear();
    Set(c.in);
    FrmRound->BtnCalc->click();
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, c.message);
    EXPECT_EQ(ui.boxes[0].caption, QStringLiteral("Kelvora"));
    EXPECT_EQ(ui.boxes[0].icon, kv::MsgIcon::Error);
    EXPECT_EQ(MemoText(), Lines(Head(c.shown)));
  }
}

// Each row makes one more field valid, so the message moves on to the next field converted. The
// last text shows that the message quotes the field with its blanks.
TEST_F(RoundTest, ConversionReadsMassFirstAndSpeedThird) {
  struct Case {
    Inputs in;
    const char* message;
  };
  const Case cases[] = {
      {{"m?", "d?", "n?", "p?", "g?"}, "'m?' is not a valid floating point value."},
      {{"1", "d?", "n?", "p?", "g?"}, "'d?' is not a valid floating point value."},
      {{"1", "1", "n?", "p?", "g?"}, "'n?' is not a valid floating point value."},
      {{"1", "1", "1", "p?", "g?"}, "'p?' is not a valid floating point value."},
      {{"1", "1", "1", "1", " g "}, "' g ' is not a valid floating point value."},
  };
  // Here the clearing comes before the conversion, unlike in the force and power dialog, where a
  // failed calculation keeps the old memo even with the box ticked.
  for (bool autoClear : {true, false}) {
    FrmRound->ChkClear->setChecked(autoClear);
    for (const Case& c : cases) {
      FrmRound->Memo->setPlainText("old\n");
      ui.boxes.clear();
      Set(c.in);
      FrmRound->BtnCalc->click();
      ASSERT_EQ(ui.boxes.size(), 1u);
      EXPECT_EQ(ui.boxes[0].text, c.message);
      // Early variant: a ticked box has emptied the memo before the fields were read.
      EXPECT_EQ(MemoText(), autoClear ? "" : "old\n");
    }
  }
}

TEST_F(RoundTest, BlocksAccumulateWithoutAutoClear) {
  FrmRound->ChkClear->setChecked(false);
  FrmRound->BtnCalc->click();
  FrmRound->BtnCalc->click();
  // The second block follows the first directly, with no separator line.
  EXPECT_EQ(MemoText(), Lines(kDefaultBlock + kDefaultBlock));

  FrmRound->ChkClear->setChecked(true);
  FrmRound->BtnCalc->click();
  // Ticking the box again makes the next click replace both earlier blocks.
  EXPECT_EQ(MemoText(), Lines(kDefaultBlock));

  FrmRound->BtnClear->click();
  EXPECT_EQ(MemoText(), "");
}

TEST_F(RoundTest, RecordCopiesTheMemoAndCloses) {
  FrmRound->BtnCalc->click();
  FrmRound->BitBtn1->click();
  // The blank line before the rule comes from the newline that already ends the memo text.
  EXPECT_EQ(RecordText(), Lines(QStringList{"*****旋转运动数据计算*****"} + kDefaultBlock +
                                QStringList{"", "============================="}));
  // The dialog is not shown in this test, so the result code stands for its closing.
  EXPECT_EQ(FrmRound->result(), QDialog::Accepted);
  // Recording copies the memo and does not empty it.
  EXPECT_EQ(MemoText(), Lines(kDefaultBlock));
}
