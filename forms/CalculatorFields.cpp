/*
 * Links a calculator's description to the line edits of a dialog, using the field names in the
 * description as object names. The fields are created under those names and later found again by
 * them, so no pointers are kept. A calculation runs from field text through ReadInputs and compute
 * back to field text, and the record lines are taken from whatever the fields show at that moment.
 */
#include "forms/CalculatorFields.h"

#include <QLineEdit>

#include "core/Conversions.h"
#include "forms/RecordOutput.h"

namespace kv {

int AddInputFields(QWidget* parent, const FieldColumns& columns, int top, int step, const Calculator& calculator) {
  for (const CalcInput& input : calculator.inputs) {
    AddField(parent, columns, top, nullptr, input.caption, input.field, input.defaultText);
    top += step;
  }
  return top;
}

QLineEdit* AddInputField(QWidget* parent, const FieldColumns& columns, int top, const char* captionName,
                         const CalcInput& input) {
  return AddField(parent, columns, top, captionName, input.caption, input.field, input.defaultText);
}

QLineEdit* InputField(const QWidget* dialog, const CalcInput& input) {
  return dialog->findChild<QLineEdit*>(QLatin1String(input.field));
}

std::vector<double> ReadInputs(const QWidget* dialog, const Calculator& calculator, const Calculation& calculation) {
  // Inputs the calculation does not read stay 0.0, so that positions still match
  // calculator.inputs.
  std::vector<double> values(calculator.inputs.size(), 0.0);
  for (int read : calculation.reads) values[read] = StrToFloat(InputField(dialog, calculator.inputs[read])->text());
  return values;
}

namespace {

QLineEdit* FieldNamed(const QWidget* dialog, const char* name) {
  return dialog->findChild<QLineEdit*>(QLatin1String(name));
}

}  // namespace

void RunFieldCalculation(QWidget* dialog, const Calculator& calculator, const Calculation& calculation) {
  // All results exist before the first field is written, so an exception while reading or
  // computing leaves the old results standing.
  const std::vector<long double> results = calculation.compute(ReadInputs(dialog, calculator, calculation));
  for (size_t i = 0; i < results.size(); ++i)
    FieldNamed(dialog, calculation.outputs[i].field)->setText(FloatToStr(results[i]));
}

QStringList RecordFieldLines(const QWidget* dialog, const Calculator& calculator) {
  QStringList lines;
  for (const CalcInput& input : calculator.inputs) lines << FieldLine(input.label, FieldNamed(dialog, input.field));
  QStringList shown;
  for (const Calculation& calculation : calculator.calculations)
    for (const CalcOutput& output : calculation.outputs) {
      const QString field = QLatin1String(output.field);
      // Skips outputs without a field, those written back into an input already listed, and fields
      // an earlier calculation has listed. Two calculations sharing one result field give one
      // line, with the first one's label.
      if (!output.field || calculator.InputIndex(output.field) >= 0 || shown.contains(field)) continue;
      shown << field;
      lines << FieldLine(output.label, FieldNamed(dialog, output.field));
    }
  return lines;
}

}  // namespace kv
