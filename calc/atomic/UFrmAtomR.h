#pragma once
#include "calc/common/CalcDialog.h"

// Placeholder form until its calculator lands; keeps the start-up order and menu item working.
class TFrmAtomR : public kv::CalcDialog {
  Q_OBJECT

 public:
  explicit TFrmAtomR(QWidget* parent = nullptr);
};

extern TFrmAtomR* FrmAtomR;
