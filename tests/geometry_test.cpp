// The plane-area dialogs: the rectangle, circle and ellipse calculations, the
// circle's diameter/radius echo and the three record outputs.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QCheckBox>
#include <QSignalBlocker>
#include <QSignalSpy>
#include <QtTest>
#include <random>

#include "calc/geometry/UAreaCircle.h"
#include "calc/geometry/UAreaRetangle.h"
#include "calc/geometry/UFrmEll.h"
#include "core/Conversions.h"
#include "platform/Memo.h"
#include "support/AppFixture.h"

using kvtest::AppTest;

namespace {

// Sets the texts of the dialogs' own fields, clicks their buttons and compares the texts and
// message boxes that result with tables of exact strings. The forms keep their state from one
// table row to the next, so each loop first puts back or overwrites what it depends on and empties
// ui.boxes before the step it judges. An error row expects two things: the one box, and an output
// that still holds its earlier text. The circle is the special case, because editing either field
// rewrites the other through textChanged, so its tests also control how the edit is made.
const QString kConvert = QStringLiteral(" is not a valid floating point value.");
const QString kOverflow = QStringLiteral("Floating point overflow.");

QStringList BoxTexts(const kvtest::FakeUi& ui) { return ui.texts(); }

// Puts the circle's fields back to their start-up texts without running the echo.
void ResetCircle() {
  // With signals on, setting "1.0" would start the echo, which rewrites numbers in their short
  // form ("2.50" becomes "2.5"), and the start-up texts would be lost. The blockers let go when
  // the function returns, so the edit that follows is echoed as usual.
  const QSignalBlocker d(FrmAreaCircle->EditD);
  const QSignalBlocker r(FrmAreaCircle->EditR);
  FrmAreaCircle->EditD->setText(QStringLiteral("1.0"));
  FrmAreaCircle->EditR->setText(QStringLiteral("0.5"));
  FrmAreaCircle->EditResult->setText(QStringLiteral("-"));
}

}  // namespace

class GeometryTest : public AppTest {};

// ---- Rectangle --------------------------------------------------------------------------

TEST_F(GeometryTest, RectangleCalculation) {
  // A null box means that no message may appear.
  struct Case {
    const char *len, *width, *area, *box;
  };
  // Results show 15 significant digits: 0.1 × 0.2 is 0.020000000000000004 as a double and appears
  // as 0.02, while 123456789 × 1000000000 needs 18 digits and switches to the exponent form. 1e200
  // × 1e200 would be 1e400, beyond the double limit of about 1.8e308. In the row after it the
  // input alone is already too large, and the message is the same.
  const Case cases[] = {
      {"1.0", "1.0", "1", nullptr},
      {"-2", "3", "-6", nullptr},
      {" 2.5 ", "4", "10", nullptr},
      {"1e3", "1E-3", "1", nullptr},
      {"123456789", "1000000000", "1.23456789E17", nullptr},
      {"0.1", "0.2", "0.02", nullptr},
      {"abc", "1", "prev", "'abc' is not a valid floating point value."},
      {"1", "", "prev", "'' is not a valid floating point value."},
      {"2,5", "x", "prev", "'2,5' is not a valid floating point value."},  // the first failure ends it
      {"1e200", "1e200", "prev", "Floating point overflow."},
      {"1e400", "1", "prev", "Floating point overflow."},
  };
  for (const Case& c : cases) {
    ui.boxes.clear();
    FrmAreaRetangle->EditLen->setText(c.len);
    FrmAreaRetangle->EditWidth->setText(c.width);
    // A marker no calculation can produce: if it is still there after the click, the failed
    // calculation wrote nothing to the result.
    FrmAreaRetangle->EditArea->setText("prev");
    FrmAreaRetangle->BtnCalc->click();
    EXPECT_EQ(FrmAreaRetangle->EditArea->text(), c.area) << c.len << " x " << c.width;
    // Comparing whole lists also fixes the number of boxes, so "2,5" with "x" must report the
    // length and stop before the width.
    EXPECT_EQ(BoxTexts(ui), c.box ? QStringList{c.box} : QStringList{}) << c.len << " x " << c.width;
    EXPECT_EQ(FrmAreaRetangle->EditLen->text(), c.len);  // inputs are never rewritten
  }
}

// ---- Circle -----------------------------------------------------------------------------

TEST_F(GeometryTest, CircleDefaultsStandUntilEdited) {
  // ResetCircle is not called here, since the texts under test are those the dialog starts with.
  EXPECT_EQ(FrmAreaCircle->EditD->text(), "1.0");
  EXPECT_EQ(FrmAreaCircle->EditR->text(), "0.5");
  EXPECT_EQ(FrmAreaCircle->EditResult->text(), "-");
  FrmAreaCircle->BtnCalcArea->click();
  // π × 0.5² from the radius field.
  EXPECT_EQ(FrmAreaCircle->EditResult->text(), "0.785398163397448");
  EXPECT_EQ(FrmAreaCircle->EditD->text(), "1.0");  // the area touches neither field
  EXPECT_TRUE(ui.boxes.empty());
}

// Each row starts from the start-up texts and applies one edit, as the user would make it.
TEST_F(GeometryTest, CircleDiameterAndRadiusEcho) {
  // Paste changes the text once, so the echo sees only the final value. Type changes it once per
  // key, so every intermediate text is read too: "abc" gives three boxes, for "a", "ab" and "abc".
  enum Edit { Paste, Type, Backspace };
  struct Case {
    const char* field;  // "D" or "R"
    Edit edit;
    const char* text;   // pasted over the whole text, or typed after selecting it all
    const char *d, *r;
    QStringList boxes;
  };
  // The echo can come back to the edited field with rounded digits. Pasting 9.99999999999999 as
  // the radius makes the diameter 19.99999999999998, which is 20 in 15 digits, and half of that
  // rewrites the radius as 10. When a text cannot be read or its partner overflows, the other
  // field keeps its previous text, as in the rows that still expect "1.0" or "0.5".
  const Case cases[] = {
      {"D", Paste, "2.50", "2.5", "1.25", {}},
      {"D", Paste, "1e3", "1000", "500", {}},
      {"D", Type, "1e3", "1000", "500", {}},  // "1" and "1e" read as 1: the radius stays 0.5
      {"D", Type, "2", "2", "1", {}},
      {"D", Paste, " 3 ", "3", "1.5", {}},
      {"R", Type, "3", "6", "3", {}},
      {"R", Paste, "-1", "-2", "-1", {}},
      {"R", Backspace, "", "0", "0", {}},  // "0." reads as 0 and is rewritten
      {"R", Paste, "9.99999999999999", "20", "10", {}},
      {"R", Paste, "0.333333333333333333", "0.666666666666666", "0.333333333333333", {}},
      {"D", Paste, "3.00000000000001", "3.00000000000002", "1.50000000000001", {}},
      {"D", Paste, "1.23456789012345678", "1.23456789012346", "0.61728394506173", {}},
      {"R", Backspace, "all", "1.0", "", {"''" + kConvert}},
      {"D", Type, "abc", "abc", "0.5", {"'a'" + kConvert, "'ab'" + kConvert, "'abc'" + kConvert}},
      {"D", Type, "-4", "-4", "-2", {"'-'" + kConvert}},
      {"R", Paste, "1e400", "1.0", "1e400", {kOverflow}},
      {"R", Paste, "1e308", "1.0", "1e308", {kOverflow}},  // r × 2 overflows when stored
  };
  for (const Case& c : cases) {
    ResetCircle();
    ui.boxes.clear();
    QLineEdit* field = QString(c.field) == "D" ? FrmAreaCircle->EditD : FrmAreaCircle->EditR;
    field->setFocus();
    // Leaves the cursor at the end with nothing selected, so one Backspace turns "0.5" into "0."
    // and does not empty the field.
    field->end(false);
    switch (c.edit) {
      case Paste:
        field->selectAll();
        field->insert(c.text);
        break;
      case Type:
        field->selectAll();
        QTest::keyClicks(field, c.text);
        break;
      case Backspace:
        // For Backspace the text is not typed: "all" is a marker that asks for the whole field to
        // be deleted.
        if (QString(c.text) == "all") field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        break;
    }
    const std::string row = std::string(c.field) + " <- " + c.text;
    EXPECT_EQ(FrmAreaCircle->EditD->text(), c.d) << row;
    EXPECT_EQ(FrmAreaCircle->EditR->text(), c.r) << row;
    EXPECT_EQ(BoxTexts(ui), c.boxes) << row;
    // The echo must leave the area alone, even though it no longer matches the new radius.
    EXPECT_EQ(FrmAreaCircle->EditResult->text(), "-") << row;
  }
}

// Whatever the text, the echo ends after a round trip or two and leaves the fields in step.
TEST_F(GeometryTest, CircleEchoSettlesForAnyValue) {
  // The fixed seed gives the same values on a rerun, so a failure can be repeated.
  std::mt19937_64 random(20240611);
  std::uniform_int_distribution<int> digits(1, 19), exponent(-30, 30);
  for (int i = 0; i < 400; ++i) {
    const int n = digits(random);
    QString mantissa;
    // The first digit is 1 to 9, which keeps the value away from zero and the division d / r below
    // defined. With at most 19 digits and an exponent up to 30 the value stays under 1e49, so
    // doubling it cannot overflow.
    for (int k = 0; k < n; ++k) mantissa += QChar(char16_t(u'0' + (k == 0 ? 1 + random() % 9 : random() % 10)));
    const QString text = mantissa + "e" + QString::number(exponent(random));
    QLineEdit* field = i % 2 ? FrmAreaCircle->EditD : FrmAreaCircle->EditR;
    ResetCircle();
    QSignalSpy dChanges(FrmAreaCircle->EditD, &QLineEdit::textChanged);
    QSignalSpy rChanges(FrmAreaCircle->EditR, &QLineEdit::textChanged);
    field->setText(text);
    // The count includes the test's own setText. The longest allowed chain for a radius is: radius
    // set, diameter written, radius rewritten, diameter rewritten. A fifth change would mean that
    // the rounding keeps the two fields chasing each other.
    EXPECT_LE(dChanges.count() + rChanges.count(), 4) << text.toStdString();
    const double d = kv::StrToFloat(FrmAreaCircle->EditD->text());
    const double r = kv::StrToFloat(FrmAreaCircle->EditR->text());
    // Rounding to 15 digits can move a field by up to 5 parts in 1e15, which shifts a ratio of 2
    // by as much as 1e-14, so an exact comparison would fail.
    EXPECT_NEAR(d / r, 2.0, 2e-14) << text.toStdString();
  }
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(GeometryTest, CircleAreaReadsOnlyTheRadius) {
  struct Case {
    const char *radius, *area, *box;
  };
  // The radius is squared, so -1 gives the same area as 1. Squaring 1e-170 gives 1e-340, below the
  // smallest double, and the result is a plain 0 without a message; squaring 1e160 gives 1e320 and
  // overflows.
  const Case cases[] = {
      {"0.5", "0.785398163397448", nullptr},
      {"1", "3.14159265358979", nullptr},
      {"-1", "3.14159265358979", nullptr},
      {"21.37", "1434.69279410416", nullptr},
      {"1e-170", "0", nullptr},
      {"1e160", "prev", "Floating point overflow."},
  };
  for (const Case& c : cases) {
    ResetCircle();
    FrmAreaCircle->EditR->setText(c.radius);
    FrmAreaCircle->EditResult->setText("prev");
    // Emptied after the radius is set, so that only boxes raised by the click are compared.
    ui.boxes.clear();
    FrmAreaCircle->BtnCalcArea->click();
    EXPECT_EQ(FrmAreaCircle->EditResult->text(), c.area) << c.radius;
    EXPECT_EQ(BoxTexts(ui), c.box ? QStringList{c.box} : QStringList{}) << c.radius;
  }
  // A diameter left without a number (the error while typing) does not matter to the area.
  ResetCircle();
  FrmAreaCircle->EditD->setText("abc");
  FrmAreaCircle->BtnCalcArea->click();
  EXPECT_EQ(FrmAreaCircle->EditR->text(), "0.5");
  EXPECT_EQ(FrmAreaCircle->EditResult->text(), "0.785398163397448");
}

// ---- Ellipse ----------------------------------------------------------------------------

TEST_F(GeometryTest, EllipseCalculation) {
  const QString label = QStringLiteral("椭圆的面积为(m^2):");
  struct Case {
    const char *a, *b;
    bool clear;
    QString memoAfter;
    const char* box;
  };
  // The area is π × a × b / 4, so a and b are full axes: 2 and 2 give π. The error rows have the
  // clear box checked and still expect "old", which means the memo may be emptied only once the
  // area is known.
  const Case cases[] = {
      {"1.0", "1.0", true, label + "0.785398163397448\n", nullptr},
      {"1.0", "1.0", false, "old\n" + label + "0.785398163397448\n", nullptr},
      {"2", "2", true, label + "3.14159265358979\n", nullptr},
      {"-2", "3", true, label + "-4.71238898038469\n", nullptr},
      {"1e-5", "1e-5", true, label + "7.85398163397448E-11\n", nullptr},
      {"abc", "1", true, "old\n", "'abc' is not a valid floating point value."},
      {"1", " ", true, "old\n", "' ' is not a valid floating point value."},
      {"1e200", "1e200", true, "old\n", "Floating point overflow."},
  };
  for (const Case& c : cases) {
    FrmEll->Memo->setPlainText("old\n");
    FrmEll->EditA->setText(c.a);
    FrmEll->EditB->setText(c.b);
    FrmEll->ChkClear->setChecked(c.clear);
    ui.boxes.clear();
    FrmEll->BtnCalc->click();
    EXPECT_EQ(kv::MemoText(FrmEll->Memo), c.memoAfter) << c.a << " " << c.b;
    EXPECT_EQ(BoxTexts(ui), c.box ? QStringList{c.box} : QStringList{}) << c.a << " " << c.b;
  }
}

TEST_F(GeometryTest, EllipseMemoAccumulatesUnlessClearedAndClearButtonEmptiesIt) {
  EXPECT_TRUE(FrmEll->ChkClear->isChecked());
  // Two clicks must leave one line, because each calculation empties the memo first while the box
  // is checked.
  FrmEll->BtnCalc->click();
  FrmEll->BtnCalc->click();
  EXPECT_EQ(kv::MemoText(FrmEll->Memo), QStringLiteral("椭圆的面积为(m^2):0.785398163397448\n"));

  FrmEll->ChkClear->setChecked(false);
  FrmEll->EditA->setText("2");
  // π × 2 × 1 / 4 is 1.57079632679490 in 15 digits, and the trailing zero is dropped.
  FrmEll->BtnCalc->click();
  EXPECT_EQ(kv::MemoText(FrmEll->Memo), QStringLiteral("椭圆的面积为(m^2):0.785398163397448\n"
                                                       "椭圆的面积为(m^2):1.5707963267949\n"));

  FrmEll->BtnClear->click();
  EXPECT_EQ(kv::MemoText(FrmEll->Memo), "");
  EXPECT_EQ(FrmEll->EditA->text(), "2");
  EXPECT_FALSE(FrmEll->ChkClear->isChecked());
}

// ---- Record output ----------------------------------------------------------------------

TEST_F(GeometryTest, RecordLinesOfTheThreeDialogs) {
  struct Case {
    const char* name;
    QDialog* dialog;
    std::function<void()> prepare;
    QPushButton* record;
    QString lines;
  };
  const QString eq29(29, '='), eq25(25, '=');
  // The order of the rectangle rows matters: the first expects the area "-", which the second
  // row's calculation replaces for good. That second row shows that the record copies the fields
  // as they stand, " 5 " with its spaces beside the area of the old length.
  const Case cases[] = {
      {"rectangle before any calculation", FrmAreaRetangle, [] {}, FrmAreaRetangle->BitBtn1,
       QStringLiteral("*****矩形面积计算*****\n矩形的长度：1.0\n矩形的宽度：1.0\n矩形的面积：-\n") + eq29 + "\n"},
      {"rectangle with an input changed after the calculation", FrmAreaRetangle,
       [] {
         FrmAreaRetangle->BtnCalc->click();
         FrmAreaRetangle->EditLen->setText(" 5 ");
       },
       FrmAreaRetangle->BitBtn1,
       QStringLiteral("*****矩形面积计算*****\n矩形的长度： 5 \n矩形的宽度：1.0\n矩形的面积：1\n") + eq29 + "\n"},
      {"circle", FrmAreaCircle,
       [] {
         // Inserted with signals on, so the echo fills in the radius 1 that the record expects.
         FrmAreaCircle->EditD->selectAll();
         FrmAreaCircle->EditD->insert("2");
         FrmAreaCircle->BtnCalcArea->click();
       },
       FrmAreaCircle->BtnCalc,
       QStringLiteral("*****圆形面积计算*******\n圆的直径：2\n圆的半径：1\n圆的面积：3.14159265358979\n") + eq25 + "\n"},
      {"ellipse, three calculations kept", FrmEll,
       [] {
         FrmEll->ChkClear->setChecked(false);
         for (const char* a : {"1.0", "2", "4"}) {
           FrmEll->EditA->setText(a);
           FrmEll->BtnCalc->click();
         }
       },
       FrmEll->BtnSave,
       QStringLiteral("*****椭圆计算*****\n椭圆的面积为(m^2):0.785398163397448\n椭圆的面积为(m^2):1.5707963267949\n"
                      "椭圆的面积为(m^2):3.14159265358979\n\n") + eq29 + "\n"},
  };
  for (const Case& c : cases) {
    // The rows share one record window, so it is emptied to leave only this row's lines.
    FrmMain->FindRecordWindow()->Memo->clear();
    c.prepare();
    const QString before = c.dialog == FrmEll ? kv::MemoText(FrmEll->Memo) : QString();
    // The dialog has to be visible first, or the later check that recording closes it would prove
    // nothing.
    c.dialog->show();
    c.record->click();
    EXPECT_EQ(RecordText(), c.lines) << c.name;
    EXPECT_FALSE(c.dialog->isVisible()) << c.name;
    if (c.dialog == FrmEll) {
      EXPECT_EQ(kv::MemoText(FrmEll->Memo), before);  // the memo stays
    }
  }
  EXPECT_TRUE(ui.boxes.empty());
}
