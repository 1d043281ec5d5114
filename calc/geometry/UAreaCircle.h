#pragma once
#include "calc/common/CalcDialog.h"

// Placeholder form until its calculator lands; keeps the start-up order and menu item working.
class TFrmAreaCircle : public kv::CalcDialog {
  Q_OBJECT

 public:
  explicit TFrmAreaCircle(QWidget* parent = nullptr);
};

extern TFrmAreaCircle* FrmAreaCircle;
