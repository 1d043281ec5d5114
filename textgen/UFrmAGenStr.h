#pragma once
#include "calc/common/CalcDialog.h"

// Placeholder form until its calculator lands; keeps the start-up order and menu item working.
class TFrmGenStr : public kv::CalcDialog {
  Q_OBJECT

 public:
  explicit TFrmGenStr(QWidget* parent = nullptr);
};

extern TFrmGenStr* FrmGenStr;
