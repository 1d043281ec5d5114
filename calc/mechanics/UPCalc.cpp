#include "calc/mechanics/UPCalc.h"

TFrmPCalc* FrmPCalc = nullptr;

TFrmPCalc::TFrmPCalc(QWidget* parent) : kv::CalcDialog(parent) {
  setObjectName(QStringLiteral("FrmPCalc"));
  setWindowTitle(QStringLiteral("能量计算"));
  FinishDesign(374, 164);
}
