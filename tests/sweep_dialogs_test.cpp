// Every calculator's sweep against the dialog itself: at each input of a table, the sweep's
// cell for every output is the text the dialog shows for that input (in its memo or its result
// field); a point where the dialog raises an error is a failed point with that error's text;
// the mathematics library's boxes are the point's reports. And every field a calculation reads
// offers the sweep.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <functional>

#include "calc/atomic/UFrmAtomR.h"
#include "calc/atomic/UFrmLuAtom.h"
#include "calc/atomic/UFrmMa.h"
#include "calc/atomic/UFrmNCalc.h"
#include "calc/electronics/UFrmCLife.h"
#include "calc/geometry/UAreaCircle.h"
#include "calc/geometry/UAreaRetangle.h"
#include "calc/geometry/UFrmEll.h"
#include "calc/mechanics/UFrmF2P.h"
#include "calc/mechanics/UFrmFMa.h"
#include "calc/mechanics/UFrmRound.h"
#include "calc/mechanics/UPCalc.h"
#include "core/Conversions.h"
#include "core/formulas/AtomicCalculator.h"
#include "core/formulas/ElectronicsCalculator.h"
#include "core/formulas/GeometryCalculator.h"
#include "core/formulas/MechanicsCalculator.h"
#include "core/formulas/Sweep.h"
#include "forms/SweepDialog.h"
#include "forms/SweepTable.h"
#include "platform/Application.h"
#include "platform/Memo.h"
#include "support/AppFixture.h"

using kvtest::AppTest;

namespace {

// One dialog, one swept field and the values to try. The calculation is an index into the
// calculator's list, and field is the object name of the line edit, which also finds the input in
// the calculator. Inputs are texts that StrToFloat must accept.
struct Case {
  std::function<QWidget*()> dialog;
  const kv::Calculator& (*calculator)();
  const char* field;
  int calculation;
  QStringList inputs;
};

// What the dialog shows for an output after a calculation: the text of its field, or of its
// last memo line (the last level's, "第2次…", for the neutron dialog's "末层…").
QString Shown(QWidget* dialog, const kv::CalcOutput& output) {
  // An output with a field of its own is read there; the others have to be looked up in the memo.
  if (output.field) return dialog->findChild<QLineEdit*>(output.field)->text();
  const QStringList lines = kv::MemoText(dialog->findChild<QPlainTextEdit*>("Memo")).split('\n');
  const QString last = QStringLiteral("末层");
  const QString label = output.label.startsWith(last) ? output.label.mid(last.size()) : output.label;
  // Searched from the end, because the memo can still hold the lines of earlier calculations and
  // the newest is wanted.
  for (qsizetype i = lines.size() - 1; i >= 0; --i) {
    // A plain label must start the line, so that it is not found inside another one. A label that
    // lost its "末层" may follow a level's number: in "第2次" plus label plus "5" it is found at 3,
    // and "5" is returned.
    const qsizetype at = lines[i].indexOf(label);
    if (at == 0 || (at > 0 && label != output.label)) return lines[i].mid(at + label.size());
  }
  // Not a number, so the comparison fails and its message names the label that was not found.
  return "(no line " + output.label + ")";
}

// The button is found by its caption, which the calculation carries. The swept field must be
// filled in before this is called, as the click reads it.
void RunCalculation(QWidget* dialog, const kv::Calculation& calculation) {
  for (QPushButton* button : dialog->findChildren<QPushButton*>())
    if (button->text() == calculation.button) {
      button->click();
      return;
    }
  // No button: the calculation runs when its field changes (the circle's echoes).
}

class SweepDialogsTest : public AppTest {};

}  // namespace

TEST_F(SweepDialogsTest, EveryPointIsWhatTheDialogShows) {
  // The calculation's number matters where a dialog offers several: the circle has 0, 1 and 2.
  // Ordinary values stand beside zeros, negatives and extremes. 1E308 is near the largest double
  // and 1E-320 below the smallest normal one, so multiplying or dividing by them can overflow.
  const Case cases[] = {
      {[] { return FrmCLife; }, kv::CapacitorLifeCalculator, "EditTa", 0, {"25", "80", "117.5", "-1E6"}},
      {[] { return FrmCLife; }, kv::CapacitorLifeCalculator, "EditFrecit", 0, {"0", "60", "100", "300"}},
      {[] { return FrmCLife; }, kv::CapacitorLifeCalculator, "EditMinV", 0, {"0", "3", "6", "7.5"}},
      {[] { return FrmCLife; }, kv::CapacitorLifeCalculator, "EditC", 0, {"0.001", "0.0075", "1E300"}},
      {[] { return FrmAreaRetangle; }, kv::RectangleAreaCalculator, "EditLen", 0, {"0", "2.5", "-3", "1E308"}},
      {[] { return FrmAreaRetangle; }, kv::RectangleAreaCalculator, "EditWidth", 0, {"0.1", "1E-200"}},
      {[] { return FrmAreaCircle; }, kv::CircleAreaCalculator, "EditR", 0, {"0.5", "3", "1E200"}},
      {[] { return FrmAreaCircle; }, kv::CircleAreaCalculator, "EditD", 1, {"1", "0.3", "1E308"}},
      {[] { return FrmAreaCircle; }, kv::CircleAreaCalculator, "EditR", 2, {"0.25", "1E308"}},
      {[] { return FrmEll; }, kv::EllipseAreaCalculator, "EditA", 0, {"1", "0.7", "1E308"}},
      {[] { return FrmEll; }, kv::EllipseAreaCalculator, "EditB", 0, {"2", "-4.5"}},
      {[] { return FrmPCalc; }, kv::EnergyCalculator, "EditM", 0, {"1", "0.3", "1E308"}},
      {[] { return FrmPCalc; }, kv::EnergyCalculator, "EditV", 0, {"2", "-7.5", "1E200"}},
      {[] { return FrmFMa; }, kv::ForceAccelerationCalculator, "EditM", 2, {"2", "0", "1E-320"}},
      {[] { return FrmFMa; }, kv::ForceAccelerationCalculator, "EditF", 1, {"3"}},  // the acceleration is "-"
      {[] { return FrmF2P; }, kv::ForcePowerCalculator, "EditV", 0, {"3", "0.7", "1E308"}},
      {[] { return FrmF2P; }, kv::ForcePowerCalculator, "EditF", 1, {"4", "0", "-2.5"}},
      {[] { return FrmF2P; }, kv::ForcePowerCalculator, "EditP", 2, {"0", "1E5"}},
      {[] { return FrmRound; }, kv::RotationCalculator, "EditRound", 0, {"50", "0", "1500", "-3"}},
      {[] { return FrmRound; }, kv::RotationCalculator, "EditD", 0, {"0.2", "0", "1E200"}},
      {[] { return FrmRound; }, kv::RotationCalculator, "EditG", 0, {"9.81", "1.62"}},
      {[] { return FrmMa; }, kv::AtomicMassCalculator, "EditA", 0, {"1", "0", "-2", "238.02891"}},
      {[] { return FrmMa; }, kv::AtomicMassCalculator, "EditN0", 0, {"6.022169E23", "0", "1E-320"}},
      {[] { return FrmAtomR; }, kv::NucleusCalculator, "EditM", 0, {"1.00794", "238", "0", "-8"}},
      {[] { return FrmLuAtom; }, kv::ScatteringCalculator, "EditV", 0, {"3E6", "0", "1E200"}},
      {[] { return FrmLuAtom; }, kv::ScatteringCalculator, "EditQ", 0, {"1", "2", "0"}},
      {[] { return FrmLuAtom; }, kv::ScatteringCalculator, "EditCoreQ", 0, {"79"}},
      {[] { return FrmLuAtom; }, kv::ScatteringCalculator, "EditLiziM", 0, {"6.64E-27", "0"}},
      {[] { return FrmNCalc; }, kv::NeutronCalculator, "EditR", 0, {"0.79E-10", "0", "1.5E-9"}},
      {[] { return FrmNCalc; }, kv::NeutronCalculator, "EditLevelNum", 0, {"1", "3", "2.5", "40"}},
      {[] { return FrmNCalc; }, kv::NeutronCalculator, "EditNNum", 0, {"2", "3", "1E200"}},
      {[] { return FrmNCalc; }, kv::NeutronCalculator, "EditInitN", 0, {"1", "0", "1E20"}},
      {[] { return FrmNCalc; }, kv::NeutronCalculator, "EditAutoShot", 0, {"0.01", "5"}},
  };
  for (const Case& c : cases) {
    QWidget* dialog = c.dialog();
    const kv::Calculator& calc = c.calculator();
    const kv::Calculation& calculation = calc.calculations[c.calculation];
    const int swept = calc.InputIndex(c.field);
    // A negative index means that the calculator has no input of that name; nothing after this
    // would make sense.
    ASSERT_GE(swept, 0) << c.field;
    std::vector<double> values;
    for (const QString& text : c.inputs) values.push_back(kv::StrToFloat(text));
    std::vector<QString> texts;
    // Read before the loop below changes a field, so the sweep's fixed inputs are the very texts
    // the dialog will calculate with. Their order is that of calc.inputs, in which swept is an
    // index.
    for (const kv::CalcInput& input : calc.inputs) texts.push_back(dialog->findChild<QLineEdit*>(input.field)->text());
    const std::vector<kv::SweepPoint> points = kv::RunSweep(calculation, swept, texts, values);
    // One point per value, failed ones included. The loop relies on it when it names c.inputs[i].
    ASSERT_EQ(points.size(), values.size());

    QLineEdit* field = dialog->findChild<QLineEdit*>(c.field);
    for (size_t i = 0; i < points.size(); ++i) {
      SCOPED_TRACE((calc.title + " " + c.field + " = " + c.inputs[i]).toStdString());
      // Cleared before the field is set, not after: a change of the text can itself start a
      // calculation, and the boxes it shows belong to this point.
      ui.boxes.clear();
      // The dialog gets the number the sweep used, written out again, and not the text from the
      // table, so both sides calculate from the same value.
      field->setText(kv::FloatToStr(points[i].input));
      RunCalculation(dialog, calculation);
      QStringList errors, reports;
      // The caption tells the two kinds of box apart: a raised error appears under the
      // application's title, a report of the mathematics library under another.
      for (const kvtest::Shown& box : ui.boxes) (box.caption == kv::ApplicationTitle() ? errors : reports) << box.text;
      // Compared for failed points too, since a calculation can report something before it raises
      // its error. Number and order of the reports must match.
      EXPECT_EQ(reports, points[i].notes);
      // A failed point must match exactly one error box. Its outputs are not compared, as the
      // dialog may still show the results of the value before.
      if (points[i].failed()) {
        EXPECT_EQ(errors, QStringList{kv::ErrorBoxText(points[i].error)});
        continue;
      }
      EXPECT_TRUE(errors.isEmpty());
      // Outputs and their values share the index k. They are compared as text, because the text is
      // what the dialog shows; a difference too small to be displayed does not count.
      for (size_t k = 0; k < calculation.outputs.size(); ++k)
        EXPECT_EQ(kv::FloatToStr(points[i].outputs[k]), Shown(dialog, calculation.outputs[k]))
            << calculation.outputs[k].label.toStdString();
    }
    // The fields go back to their defaults for the next case of the same dialog.
    for (const kv::CalcInput& input : calc.inputs) dialog->findChild<QLineEdit*>(input.field)->setText(input.defaultText);
  }
}

TEST_F(SweepDialogsTest, EveryFieldACalculationReadsOffersTheSweep) {
  // Built inside the test because the form pointers are read here and must already be set. The
  // calculators are returned by reference, so their addresses stay good for the loop.
  const std::pair<QWidget*, const kv::Calculator*> dialogs[] = {
      {FrmCLife, &kv::CapacitorLifeCalculator()},
      {FrmAreaRetangle, &kv::RectangleAreaCalculator()},
      {FrmAreaCircle, &kv::CircleAreaCalculator()},
      {FrmEll, &kv::EllipseAreaCalculator()},
      {FrmPCalc, &kv::EnergyCalculator()},
      {FrmFMa, &kv::ForceAccelerationCalculator()},
      {FrmF2P, &kv::ForcePowerCalculator()},
      {FrmRound, &kv::RotationCalculator()},
      {FrmMa, &kv::AtomicMassCalculator()},
      {FrmAtomR, &kv::NucleusCalculator()},
      {FrmLuAtom, &kv::ScatteringCalculator()},
      {FrmNCalc, &kv::NeutronCalculator()},
  };
  for (const auto& [dialog, calc] : dialogs) {
    // The sweep names itself after the calculator's title, so it has to agree with the window the
    // user came from.
    EXPECT_EQ(dialog->windowTitle(), calc->title);
    for (const kv::CalcInput& input : calc->inputs) {
      SCOPED_TRACE(input.field);
      const QLineEdit* field = dialog->findChild<QLineEdit*>(input.field);
      // Stops at a name the dialog does not have, before the pointer is used. The trace above
      // tells which input it was.
      ASSERT_NE(field, nullptr);
      // With this policy a right click asks for the custom menu, the one with the sweep's entry,
      // where the line edit would otherwise open its standard one.
      EXPECT_EQ(field->contextMenuPolicy(), Qt::CustomContextMenu);
      // Each offered calculation's results show in a field of the dialog or in its memo.
      for (const kv::Calculation& calculation : calc->calculations)
        for (const kv::CalcOutput& output : calculation.outputs)
          EXPECT_TRUE(output.field ? dialog->findChild<QLineEdit*>(output.field) != nullptr
                                   : dialog->findChild<QPlainTextEdit*>("Memo") != nullptr);
    }
  }
}
