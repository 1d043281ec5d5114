#include "calc/geometry/UAreaRetangle.h"

TFrmAreaRetangle* FrmAreaRetangle = nullptr;

TFrmAreaRetangle::TFrmAreaRetangle(QWidget* parent) : kv::CalcDialog(parent) {
  setObjectName(QStringLiteral("FrmAreaRetangle"));
  setWindowTitle(QStringLiteral("矩形面积计算"));
  FinishDesign(353, 176);
}
