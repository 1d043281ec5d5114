#include "calc/geometry/UFrmEll.h"

TFrmEll* FrmEll = nullptr;

TFrmEll::TFrmEll(QWidget* parent) : kv::CalcDialog(parent) {
  setObjectName(QStringLiteral("FrmEll"));
  setWindowTitle(QStringLiteral("椭圆面积计算"));
  FinishDesign(492, 251);
}
