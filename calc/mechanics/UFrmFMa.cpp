#include "calc/mechanics/UFrmFMa.h"

TFrmFMa* FrmFMa = nullptr;

TFrmFMa::TFrmFMa(QWidget* parent) : kv::CalcDialog(parent) {
  setObjectName(QStringLiteral("FrmFMa"));
  setWindowTitle(QStringLiteral("力与加速度计算"));
  FinishDesign(372, 160);
}
