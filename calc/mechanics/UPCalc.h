#pragma once
#include "calc/common/CalcDialog.h"

// Placeholder form until its calculator lands; keeps the start-up order and menu item working.
class TFrmPCalc : public kv::CalcDialog {
  Q_OBJECT

 public:
  explicit TFrmPCalc(QWidget* parent = nullptr);
};

extern TFrmPCalc* FrmPCalc;
