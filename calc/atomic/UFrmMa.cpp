#include "calc/atomic/UFrmMa.h"

TFrmMa* FrmMa = nullptr;

TFrmMa::TFrmMa(QWidget* parent) : kv::CalcDialog(parent) {
  setObjectName(QStringLiteral("FrmMa"));
  setWindowTitle(QStringLiteral("原子的绝对质量"));
  FinishDesign(400, 300);
}
