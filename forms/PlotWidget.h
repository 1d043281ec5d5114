#pragma once
// The plot on the screen (forms/Plot.h): the point under the mouse, or the one chosen with the
// arrow keys, is shown with its values; the chosen point is announced so that a table can
// follow it, and a table's choice can be set back.
#include <QWidget>

#include "forms/Plot.h"

namespace kv {

class PlotWidget : public QWidget {
  Q_OBJECT

 public:
  explicit PlotWidget(QWidget* parent = nullptr);

  void setData(PlotData data);
  const PlotData& data() const { return data_; }
  // -1: none. Does not announce the change.
  void setCurrent(int index);
  int current() const { return current_; }
  // Where the plot is laid out in the widget now.
  PlotFrame frame() const;

 signals:
  void currentChanged(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void choose(int index);

  PlotData data_;
  int current_ = -1;
};

}  // namespace kv
