#include "textgen/UFrmGenStrs.h"

TFrmGenStrs* FrmGenStrs = nullptr;

TFrmGenStrs::TFrmGenStrs(QWidget* parent) : kv::CalcDialog(parent) {
  setObjectName(QStringLiteral("FrmGenStrs"));
  setWindowTitle(QStringLiteral("产生指定的字符串集合"));
  FinishDesign(587, 374);
}
