#pragma once
#include "calc/common/CalcDialog.h"

// Placeholder form until its calculator lands; keeps the start-up order and menu item working.
class TFrmGenStrs : public kv::CalcDialog {
  Q_OBJECT

 public:
  explicit TFrmGenStrs(QWidget* parent = nullptr);
};

extern TFrmGenStrs* FrmGenStrs;
