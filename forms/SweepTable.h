#pragma once
// A sweep's results as the table shows them and as they leave the dialog: a heading and a
// text per cell, each number written as the dialog writes it. One column for the swept input,
// one per chosen output, and one that says a point's error or the mathematics library's
// reports. The texts of a cell are made when asked for, so a large sweep is not written out
// before it is shown.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "core/formulas/Sweep.h"

namespace kv {

class SweepTable {
 public:
  SweepTable() = default;
  SweepTable(const Calculator& calculator, const Calculation& calculation, int swept,
             std::shared_ptr<const std::vector<SweepPoint>> points, std::vector<int> outputs);

  int rowCount() const { return points_ ? static_cast<int>(points_->size()) : 0; }
  int columnCount() const { return static_cast<int>(headings_.size()); }
  const QStringList& headings() const { return headings_; }
  QString cell(int row, int column) const;
  QStringList row(int index) const;
  const std::vector<SweepPoint>& points() const { return *points_; }

 private:
  std::shared_ptr<const std::vector<SweepPoint>> points_;
  std::vector<int> outputs_;
  QStringList headings_;
};

// The point's error, or its reports joined.
QString PointRemark(const SweepPoint& point);

// Rows of cells separated by tabs, each row ended by a line break: what a spreadsheet takes
// as columns when it is pasted.
QString TabSeparatedText(const SweepTable& table);
// UTF-8 with a byte-order mark, cells separated by commas and quoted where they hold a comma,
// a quote or a line break, rows ended by CR LF.
QByteArray CsvBytes(const SweepTable& table);
// The headings and rows in columns aligned for a fixed-pitch font, where a Chinese character
// is as wide as two Latin ones.
QStringList AlignedLines(const SweepTable& table);
// How many columns a text takes in a fixed-pitch font.
int DisplayWidth(const QString& text);

}  // namespace kv
