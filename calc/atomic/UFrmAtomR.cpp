#include "calc/atomic/UFrmAtomR.h"

TFrmAtomR* FrmAtomR = nullptr;

TFrmAtomR::TFrmAtomR(QWidget* parent) : kv::CalcDialog(parent) {
  setObjectName(QStringLiteral("FrmAtomR"));
  setWindowTitle(QStringLiteral("原子核半径计算"));
  FinishDesign(400, 300);
}
