#pragma once
#include "calc/common/CalcDialog.h"

// Placeholder form until its calculator lands; keeps the start-up order and menu item working.
class TFrmF2P : public kv::CalcDialog {
  Q_OBJECT

 public:
  explicit TFrmF2P(QWidget* parent = nullptr);
};

extern TFrmF2P* FrmF2P;
