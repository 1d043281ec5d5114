#pragma once
// The sweep's table (forms/SweepTable.h) for a table view; a point that failed is shown in
// the error colour.
#include <QAbstractTableModel>

#include "forms/SweepTable.h"

namespace kv {

class SweepTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  using QAbstractTableModel::QAbstractTableModel;

  void setTable(SweepTable table);
  const SweepTable& table() const { return table_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  SweepTable table_;
};

}  // namespace kv
