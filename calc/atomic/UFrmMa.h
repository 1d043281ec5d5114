#pragma once
#include "calc/common/CalcDialog.h"

// Placeholder form until its calculator lands; keeps the start-up order and menu item working.
class TFrmMa : public kv::CalcDialog {
  Q_OBJECT

 public:
  explicit TFrmMa(QWidget* parent = nullptr);
};

extern TFrmMa* FrmMa;
