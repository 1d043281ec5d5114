#include "calc/atomic/UFrmLuAtom.h"

TFrmLuAtom* FrmLuAtom = nullptr;

TFrmLuAtom::TFrmLuAtom(QWidget* parent) : kv::CalcDialog(parent) {
  setObjectName(QStringLiteral("FrmLuAtom"));
  setWindowTitle(QStringLiteral("卢瑟福粒子散射"));
  FinishDesign(400, 300);
}
