#include "calc/mechanics/UFrmF2P.h"

TFrmF2P* FrmF2P = nullptr;

TFrmF2P::TFrmF2P(QWidget* parent) : kv::CalcDialog(parent) {
  setObjectName(QStringLiteral("FrmF2P"));
  setWindowTitle(QStringLiteral("力与功率的计算"));
  FinishDesign(666, 352);
}
