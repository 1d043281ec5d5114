#pragma once
#include "calc/common/CalcDialog.h"

// Placeholder form until its calculator lands; keeps the start-up order and menu item working.
class TFrmRound : public kv::CalcDialog {
  Q_OBJECT

 public:
  explicit TFrmRound(QWidget* parent = nullptr);
};

extern TFrmRound* FrmRound;
