/*
 * Turns sweep points into cell texts and those into tab-separated, CSV or aligned lines. The
 * points are shared, not copied, and cell() makes each text on request; row() is built on it, and
 * the three writers on row(), so they agree with each other on every value. The headings set the
 * column count, so their order in the constructor must match the order cell() assumes.
 */
#include "forms/SweepTable.h"

#include <algorithm>

#include "core/Conversions.h"

namespace kv {

SweepTable::SweepTable(const Calculator& calculator, const Calculation& calculation, int swept,
                       std::shared_ptr<const std::vector<SweepPoint>> points, std::vector<int> outputs)
    : points_(std::move(points)), outputs_(std::move(outputs)) {
  headings_ << LabelName(calculator.inputs[swept].caption);
  for (int output : outputs_) headings_ << LabelName(calculation.outputs[output].label);
  headings_ << QStringLiteral("说明");
}

QString PointRemark(const SweepPoint& point) {
  if (point.failed()) return point.error;
  return point.notes.join(QStringLiteral("；"));
}

QString SweepTable::cell(int row, int column) const {
  const SweepPoint& point = (*points_)[row];
  if (column == 0) return FloatToStr(point.input);
  if (column == columnCount() - 1) return PointRemark(point);
  // A failed point leaves its output columns empty and its outputs unread; the last column carries
  // the error.
  if (point.failed()) return QString();
  // Column 0 is the input, hence the shift by one: with outputs_ {0, 2}, column 2 reads
  // outputs_[1], the point's output 2, and column 3 is the remark.
  return FloatToStr(point.outputs[outputs_[column - 1]]);
}

QStringList SweepTable::row(int index) const {
  QStringList cells;
  for (int c = 0; c < columnCount(); ++c) cells << cell(index, c);
  return cells;
}

QString TabSeparatedText(const SweepTable& table) {
  QString text = table.headings().join(QLatin1Char('\t')) + QLatin1Char('\n');
  for (int r = 0; r < table.rowCount(); ++r) text += table.row(r).join(QLatin1Char('\t')) + QLatin1Char('\n');
  return text;
}

namespace {

QString CsvCell(const QString& cell) {
  if (!cell.contains(QLatin1Char(',')) && !cell.contains(QLatin1Char('"')) && !cell.contains(QLatin1Char('\n')) &&
      !cell.contains(QLatin1Char('\r')))
    return cell;
  QString quoted = cell;
  // Inner quotes are doubled before the outer pair goes on, so a"b becomes "a""b".
  quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString CsvRow(const QStringList& cells) {
  QStringList out;
  for (const QString& cell : cells) out << CsvCell(cell);
  return out.join(QLatin1Char(',')) + QStringLiteral("\r\n");
}

bool Wide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

}  // namespace

QByteArray CsvBytes(const SweepTable& table) {
  QString text = CsvRow(table.headings());
  for (int r = 0; r < table.rowCount(); ++r) text += CsvRow(table.row(r));
  return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

int DisplayWidth(const QString& text) {
  int width = 0;
  // Counted by code point, so a character stored as a surrogate pair is measured once; "x轴" gives
  // 1 + 2 = 3.
  for (char32_t c : text.toUcs4()) width += Wide(c) ? 2 : 1;
  return width;
}

QStringList AlignedLines(const SweepTable& table) {
  std::vector<QStringList> rows;
  rows.push_back(table.headings());
  for (int r = 0; r < table.rowCount(); ++r) rows.push_back(table.row(r));
  std::vector<int> widths(table.columnCount(), 0);
  for (const QStringList& cells : rows)
    for (int c = 0; c < cells.size(); ++c) widths[c] = std::max(widths[c], DisplayWidth(cells[c]));
  QStringList lines;
  for (const QStringList& cells : rows) {
    QString line;
    for (int c = 0; c < cells.size(); ++c) {
      const bool last = c == cells.size() - 1;
      line += cells[c];
      // Pads to the widest cell plus a gap of two: in a column of width 5, a cell of width 3 gets
      // 5 - 3 + 2 = 4 spaces. An empty last cell would leave this padding at the line's end, so it
      // is trimmed afterwards.
      if (!last) line += QString(widths[c] - DisplayWidth(cells[c]) + 2, QLatin1Char(' '));
    }
    while (line.endsWith(QLatin1Char(' '))) line.chop(1);
    lines << line;
  }
  return lines;
}

}  // namespace kv
