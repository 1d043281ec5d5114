#pragma once
#include "calc/common/CalcDialog.h"

// Placeholder form until its calculator lands; keeps the start-up order and menu item working.
class TFrmAreaRetangle : public kv::CalcDialog {
  Q_OBJECT

 public:
  explicit TFrmAreaRetangle(QWidget* parent = nullptr);
};

extern TFrmAreaRetangle* FrmAreaRetangle;
