#include "forms/CalculatorFields.h"

#include <QLineEdit>

#include "core/Conversions.h"

namespace kv {

int AddInputFields(QWidget* parent, const FieldColumns& columns, int top, int step, const Calculator& calculator) {
  for (const CalcInput& input : calculator.inputs) {
    AddField(parent, columns, top, nullptr, input.caption, input.field, input.defaultText);
    top += step;
  }
  return top;
}

QLineEdit* InputField(const QWidget* dialog, const CalcInput& input) {
  return dialog->findChild<QLineEdit*>(QLatin1String(input.field));
}

std::vector<double> ReadInputs(const QWidget* dialog, const Calculator& calculator, const Calculation& calculation) {
  std::vector<double> values(calculator.inputs.size(), 0.0);
  for (int read : calculation.reads) values[read] = StrToFloat(InputField(dialog, calculator.inputs[read])->text());
  return values;
}

}  // namespace kv
