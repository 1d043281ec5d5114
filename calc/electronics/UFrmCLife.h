#pragma once
#include "calc/common/CalcDialog.h"

// Placeholder form until its calculator lands; keeps the start-up order and menu item working.
class TFrmCLife : public kv::CalcDialog {
  Q_OBJECT

 public:
  explicit TFrmCLife(QWidget* parent = nullptr);
};

extern TFrmCLife* FrmCLife;
