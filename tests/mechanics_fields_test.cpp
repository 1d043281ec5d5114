// The two mechanics field dialogs: energy and momentum, force–mass–acceleration.
#include <QLineEdit>
#include <QPushButton>

#include "calc/mechanics/UFrmFMa.h"
#include "calc/mechanics/UPCalc.h"
#include "support/AppFixture.h"

using kvtest::AppTest;

namespace {

// The record text ends with a newline after its last line, so the expected text needs one as well.
QString Lines(const QStringList& lines) { return lines.join(QLatin1Char('\n')) + QLatin1Char('\n'); }

// Expects exactly one box since ui.boxes was last emptied, so a caller looping over cases clears
// it before each click. A failed ASSERT leaves only this helper; the calling test goes on with its
// field checks.
void ExpectErrorBox(const kvtest::FakeUi& ui, const QString& text) {
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, text);
  EXPECT_EQ(ui.boxes[0].caption, QStringLiteral("Kelvora"));
  EXPECT_EQ(ui.boxes[0].icon, kv::MsgIcon::Error);
}

}  // namespace

// ---- Energy and momentum --------------------------------------------------------------

class PCalcTest : public AppTest {};

// Energy is m·v²/2 and momentum m·v. For 2 and -3 that is 9 and -6: the sign of the speed is lost
// in the energy but kept in the momentum. A negative mass is accepted and turns both signs.
TEST_F(PCalcTest, Calculates) {
  struct Case {
    const char *m, *v, *e, *p;
  };
  // Blanks around a number and exponents are accepted: " 0.5 " with "1E3" gives 0.5·1000²/2 =
  // 250000 and 500. The last row checks that the binary rounding of 0.1 does not show in the
  // printed digits.
  const Case cases[] = {
      {"1.0", "1.0", "0.5", "1"}, {"2", "3", "9", "6"},    {"2", "-3", "9", "-6"},
      {"-2", "3", "-9", "-6"},    {" 0.5 ", "1E3", "250000", "500"},
      {"3", "0.1", "0.015", "0.3"},
  };
  for (const Case& c : cases) {
    FrmPCalc->EditM->setText(c.m);
    FrmPCalc->EditV->setText(c.v);
    FrmPCalc->BtnCalc->click();
    EXPECT_EQ(FrmPCalc->EditE->text(), c.e) << c.m << " " << c.v;
    EXPECT_EQ(FrmPCalc->EditP->text(), c.p) << c.m << " " << c.v;
  }
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(PCalcTest, FailuresLeaveBothResultsUnchanged) {
  struct Case {
    const char *m, *v, *message;
  };
  // Where both fields are bad, the message tells which one was converted first. In the last row
  // the product is 1E400, too large for a double.
  const Case cases[] = {
      {"abc", "1", "'abc' is not a valid floating point value."},
      {"1", "", "'' is not a valid floating point value."},
      {"2,5", "x", "'2,5' is not a valid floating point value."},  // mass is read first
      {"1E200", "1E200", "Floating point overflow."},
  };
  for (const Case& c : cases) {
    ui.boxes.clear();
    // Marker texts that no calculation could write, so any write to a result field shows.
    FrmPCalc->EditE->setText("old E");
    FrmPCalc->EditP->setText("old p");
    FrmPCalc->EditM->setText(c.m);
    FrmPCalc->EditV->setText(c.v);
    FrmPCalc->BtnCalc->click();
    ExpectErrorBox(ui, c.message);
    EXPECT_EQ(FrmPCalc->EditE->text(), "old E");
    EXPECT_EQ(FrmPCalc->EditP->text(), "old p");
  }
}

// The inputs appear as typed, "1.0" and not "1", and the results as the dash the fields hold at
// the start.
TEST_F(PCalcTest, RecordBeforeAnyCalculationShowsDashes) {
  FrmPCalc->BtnSaveClose->click();
  EXPECT_EQ(RecordText(), Lines({"*****物体动能动量计算*****", "物体的质量（kg）：1.0", "物体的速度（m/s）：1.0",
                                 "物体的动能（J）：-", "物体的动量（Kg*m/s）：-", "============================="}));
  // The dialog is not shown here, so its result code is what tells that the button accepted it.
  EXPECT_EQ(FrmPCalc->result(), QDialog::Accepted);
}

TEST_F(PCalcTest, RecordCopiesFieldTextsWithoutRecalculating) {
  FrmPCalc->EditM->setText("2");
  FrmPCalc->EditV->setText("3");
  FrmPCalc->BtnCalc->click();
  // Changed after the calculation: the record must pair speed 5.0 with the 9 and 6 worked out from
  // speed 3. Recalculating would give 25 and 10.
  FrmPCalc->EditV->setText("5.0");
  FrmPCalc->BtnSaveClose->click();
  EXPECT_EQ(RecordText(), Lines({"*****物体动能动量计算*****", "物体的质量（kg）：2", "物体的速度（m/s）：5.0",
                                 "物体的动能（J）：9", "物体的动量（Kg*m/s）：6", "============================="}));
}

// ---- Force, mass and acceleration -----------------------------------------------------

class FMaTest : public AppTest {};

// The order matters. The acceleration field starts as a dash, which is no number, so BtnCalcA has
// to fill it from 1.0 / 1.0 before the other two buttons can read it.
TEST_F(FMaTest, DefaultsChainThroughTheThreeRows) {
  FrmFMa->BtnCalcA->click();
  EXPECT_EQ(FrmFMa->EditA->text(), "1");
  FrmFMa->BtnF->click();
  EXPECT_EQ(FrmFMa->EditF->text(), "1");
  FrmFMa->BtnCalcM->click();
  EXPECT_EQ(FrmFMa->EditM->text(), "1");
  EXPECT_TRUE(ui.boxes.empty());
}

// The field to be written starts as "-" or "x", which would raise an error box if the handler read
// it. The other two must keep their texts.
TEST_F(FMaTest, EachButtonWritesOnlyItsRow) {
  struct Case {
    QPushButton* TFrmFMa::*button;
    const char *f, *m, *a;     // field texts before
    const char *f2, *m2, *a2;  // after
  };
  // The first three rows turn one relation round: 10 / 4 = 2.5, 4 · 2.5 = 10 and 10 / 2.5 = 4. The
  // last two check rounding to 15 digits, with a sign in -2 / 3.
  const Case cases[] = {
      {&TFrmFMa::BtnCalcA, "10", "4", "-", "10", "4", "2.5"},
      {&TFrmFMa::BtnF, "x", "4", "2.5", "10", "4", "2.5"},
      {&TFrmFMa::BtnCalcM, "10", "x", "2.5", "10", "4", "2.5"},
      {&TFrmFMa::BtnCalcA, "1", "3", "-", "1", "3", "0.333333333333333"},
      {&TFrmFMa::BtnCalcM, "-2", "x", "3", "-2", "-0.666666666666667", "3"},
  };
  for (const Case& c : cases) {
    FrmFMa->EditF->setText(c.f);
    FrmFMa->EditM->setText(c.m);
    FrmFMa->EditA->setText(c.a);
    (FrmFMa->*c.button)->click();
    EXPECT_EQ(FrmFMa->EditF->text(), c.f2);
    EXPECT_EQ(FrmFMa->EditM->text(), c.m2);
    EXPECT_EQ(FrmFMa->EditA->text(), c.a2);
  }
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(FMaTest, FailuresLeaveTheResultField) {
  struct Case {
    QPushButton* TFrmFMa::*button;
    const char *f, *m, *a, *message;
  };
  // The first two rows calculate from an acceleration that is still the dash. Then each division
  // is tried with a zero divisor, under a nonzero and a zero dividend, since the messages differ.
  // 1E300 · 1E300 overflows.
  const Case cases[] = {
      {&TFrmFMa::BtnF, "1.0", "1.0", "-", "'-' is not a valid floating point value."},
      {&TFrmFMa::BtnCalcM, "1.0", "1.0", "-", "'-' is not a valid floating point value."},
      {&TFrmFMa::BtnCalcA, "5", "0", "-", "Floating point division by zero."},
      {&TFrmFMa::BtnCalcA, "0", "0", "-", "Invalid floating point operation."},
      {&TFrmFMa::BtnCalcM, "5", "1.0", "0", "Floating point division by zero."},
      {&TFrmFMa::BtnCalcM, "0", "1.0", "0", "Invalid floating point operation."},
      {&TFrmFMa::BtnF, "1.0", "1E300", "1E300", "Floating point overflow."},
  };
  for (const Case& c : cases) {
    ui.boxes.clear();
    FrmFMa->EditF->setText(c.f);
    FrmFMa->EditM->setText(c.m);
    FrmFMa->EditA->setText(c.a);
    (FrmFMa->*c.button)->click();
    ExpectErrorBox(ui, c.message);
    // All three texts must be as set, so an input such as "1.0" may not come back rewritten as
    // "1".
    EXPECT_EQ(FrmFMa->EditF->text(), c.f);
    EXPECT_EQ(FrmFMa->EditM->text(), c.m);
    EXPECT_EQ(FrmFMa->EditA->text(), c.a);
  }
}

// Force 10 and mass 4 would give 2.5, but no calculation was asked for, so the record keeps the
// dash.
TEST_F(FMaTest, RecordListsMassFirstAndDashBeforeAnyCalculation) {
  FrmFMa->EditF->setText("10");
  FrmFMa->EditM->setText("4");
  FrmFMa->BtnSaveClose->click();
  EXPECT_EQ(RecordText(), Lines({"*****物体力与加速度计算*****", "物体的质量（kg）：4", "物体的力（N）：10",
                                 "物体的加速度（m/s^2）：-", "============================="}));
  EXPECT_EQ(FrmFMa->result(), QDialog::Accepted);
}
