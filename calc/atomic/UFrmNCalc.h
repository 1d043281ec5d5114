#pragma once
#include "calc/common/CalcDialog.h"

// Placeholder form until its calculator lands; keeps the start-up order and menu item working.
class TFrmNCalc : public kv::CalcDialog {
  Q_OBJECT

 public:
  explicit TFrmNCalc(QWidget* parent = nullptr);
};

extern TFrmNCalc* FrmNCalc;
