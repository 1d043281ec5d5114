/*
 * Looks up calculator fields by linear search, the first match winning, and strips labels for
 * headings.
 */
#include "core/formulas/Calculator.h"

#include <algorithm>
#include <cstring>

namespace kv {

bool Calculation::Reads(int input) const { return std::find(reads.begin(), reads.end(), input) != reads.end(); }

int Calculator::InputIndex(const char* field) const {
  for (size_t i = 0; i < inputs.size(); ++i)
    if (std::strcmp(inputs[i].field, field) == 0) return static_cast<int>(i);
  return -1;
}

QString LabelName(const QString& label) {
  // 0xFF1A is the full-width colon; several ending colons all go.
  QString name = label.trimmed();
  while (name.endsWith(QChar(0xFF1A)) || name.endsWith(QLatin1Char(':'))) name.chop(1);
  return name;
}

}  // namespace kv
