#pragma once
// A dialog's side of its calculator description (core/formulas/Calculator.h): its labelled
// fields made from the description, and its fields read as a calculation converts them.
#include <QString>
#include <QStringList>
#include <vector>

#include "core/formulas/Calculator.h"
#include "forms/FormBuilder.h"

class QLineEdit;
class QWidget;

namespace kv {

// The inputs' fields one below the other from top, step pixels apart, each with its unnamed
// caption and default text, as AddFields places them. Returns the top a further row would have.
int AddInputFields(QWidget* parent, const FieldColumns& columns, int top, int step, const Calculator& calculator);

// One input's caption and field on the row whose field starts at top, as AddField.
QLineEdit* AddInputField(QWidget* parent, const FieldColumns& columns, int top, const char* captionName,
                         const CalcInput& input);

// The dialog's field of an input (nullptr when it has none).
QLineEdit* InputField(const QWidget* dialog, const CalcInput& input);

// Converts the fields the calculation reads, in its order (the first text that does not
// convert raises its conversion error); indexed as Calculator::inputs.
std::vector<double> ReadInputs(const QWidget* dialog, const Calculator& calculator, const Calculation& calculation);

// A dialog that shows its results in fields: converts the calculation's inputs, computes, and
// writes each result into its field (nothing is written when a step faults).
void RunFieldCalculation(QWidget* dialog, const Calculator& calculator, const Calculation& calculation);

// The record lines of a dialog that shows its results in fields: each input's label and
// field text, then those of the results shown in fields of their own.
QStringList RecordFieldLines(const QWidget* dialog, const Calculator& calculator);

}  // namespace kv
