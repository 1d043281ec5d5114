/*
 * Adapts a sweep table to Qt's model interface: setTable swaps in a whole new table inside a model
 * reset, so views drop their old indexes, and the other methods read from it on demand.
 */
#include "forms/SweepTableModel.h"

#include <QBrush>
#include <QColor>

namespace kv {

void SweepTableModel::setTable(SweepTable table) {
  beginResetModel();
  table_ = std::move(table);
  endResetModel();
}

int SweepTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : table_.rowCount(); }

int SweepTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : table_.columnCount();
}

QVariant SweepTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return table_.cell(index.row(), index.column());
  // points() dereferences a pointer that is null in a default table; rowCount is 0 then, so no
  // valid index leads here.
  if (role == Qt::ForegroundRole && table_.points()[index.row()].failed()) return QBrush(QColor(190, 0, 0));
  return {};
}

QVariant SweepTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Horizontal) return section < table_.headings().size() ? table_.headings()[section] : QVariant();
  return section + 1;
}

}  // namespace kv
