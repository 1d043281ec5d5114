#include "calc/geometry/UAreaCircle.h"

TFrmAreaCircle* FrmAreaCircle = nullptr;

TFrmAreaCircle::TFrmAreaCircle(QWidget* parent) : kv::CalcDialog(parent) {
  setObjectName(QStringLiteral("FrmAreaCircle"));
  setWindowTitle(QStringLiteral("圆的面积计算"));
  FinishDesign(275, 189);
}
