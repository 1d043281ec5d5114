#pragma once
#include "calc/common/CalcDialog.h"

// Placeholder form until its calculator lands; keeps the start-up order and menu item working.
class TFrmEll : public kv::CalcDialog {
  Q_OBJECT

 public:
  explicit TFrmEll(QWidget* parent = nullptr);
};

extern TFrmEll* FrmEll;
