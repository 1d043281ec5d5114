#pragma once
// What a calculator reads and what it gives, said once: its fields (the edit field's name, its
// caption, the label the memo or record writes before its value, the unit, the default text,
// whether it holds a whole number) and each of its calculations (the fields it converts, in
// that order, its numeric results under the labels the dialog writes, and the pure function
// from the inputs to the results). The dialog builds its fields and writes its lines from it;
// a sweep over one field computes exactly what the dialog would show.
#include <QString>
#include <functional>
#include <vector>

namespace kv {

struct CalcInput {
  const char* field;    // the dialog's edit field, "EditP"
  QString caption;      // the field's caption in the dialog, "负载功率P(W)："
  QString label;        // what the memo or record writes before its value (may be empty)
  QString unit;         // "W"; empty for a number without one
  QString defaultText;  // the field's text when the program starts
  bool whole = false;   // holds a count: a sweep over it takes whole numbers
};

struct CalcOutput {
  QString label;  // the literal the dialog writes before the value, "电容器实际使用寿命（h）："
  QString unit;
  const char* field = nullptr;  // where a dialog without a memo shows it, "EditArea"
};

// Indexed as Calculator::inputs; a calculation reads only its own entries. Throws EMathError
// at a faulting step; the mathematics library reports its errors as the dialog's would.
using CalcFunction = std::function<std::vector<long double>(const std::vector<double>& inputs)>;

struct Calculation {
  QString button;               // the button that runs it, "计算(&M)"
  std::vector<int> reads;       // indexes into Calculator::inputs, in the order of conversion
  std::vector<CalcOutput> outputs;
  CalcFunction compute;         // one value per output, in that order

  bool Reads(int input) const;
};

struct Calculator {
  QString title;  // the dialog's caption
  std::vector<CalcInput> inputs;
  std::vector<Calculation> calculations;

  int InputIndex(const char* field) const;  // -1 when there is no such field
};

// The name a label stands for in a heading: without the colon that ends it.
QString LabelName(const QString& label);

}  // namespace kv
