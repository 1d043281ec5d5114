#include "calc/electronics/UFrmCLife.h"

TFrmCLife* FrmCLife = nullptr;

TFrmCLife::TFrmCLife(QWidget* parent) : kv::CalcDialog(parent) {
  setObjectName(QStringLiteral("FrmCLife"));
  setWindowTitle(QStringLiteral("电容寿命设计"));
  FinishDesign(784, 510);
}
