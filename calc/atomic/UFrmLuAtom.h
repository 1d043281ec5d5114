#pragma once
#include "calc/common/CalcDialog.h"

// Placeholder form until its calculator lands; keeps the start-up order and menu item working.
class TFrmLuAtom : public kv::CalcDialog {
  Q_OBJECT

 public:
  explicit TFrmLuAtom(QWidget* parent = nullptr);
};

extern TFrmLuAtom* FrmLuAtom;
