#pragma once
#include "calc/common/CalcDialog.h"

// Placeholder form until its calculator lands; keeps the start-up order and menu item working.
class TFrmFMa : public kv::CalcDialog {
  Q_OBJECT

 public:
  explicit TFrmFMa(QWidget* parent = nullptr);
};

extern TFrmFMa* FrmFMa;
