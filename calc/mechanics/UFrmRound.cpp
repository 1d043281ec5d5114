#include "calc/mechanics/UFrmRound.h"

TFrmRound* FrmRound = nullptr;

TFrmRound::TFrmRound(QWidget* parent) : kv::CalcDialog(parent) {
  setObjectName(QStringLiteral("FrmRound"));
  setWindowTitle(QStringLiteral("旋转运动计算"));
  FinishDesign(685, 452);
}
