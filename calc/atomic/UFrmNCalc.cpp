#include "calc/atomic/UFrmNCalc.h"

TFrmNCalc* FrmNCalc = nullptr;

TFrmNCalc::TFrmNCalc(QWidget* parent) : kv::CalcDialog(parent) {
  setObjectName(QStringLiteral("FrmNCalc"));
  setWindowTitle(QStringLiteral("中子碰撞反应计算"));
  FinishDesign(400, 300);
}
