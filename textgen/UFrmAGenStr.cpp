#include "textgen/UFrmAGenStr.h"

TFrmGenStr* FrmGenStr = nullptr;

TFrmGenStr::TFrmGenStr(QWidget* parent) : kv::CalcDialog(parent) {
  setObjectName(QStringLiteral("FrmGenStr"));
  setWindowTitle(QStringLiteral("高级产生字符串组"));
  FinishDesign(689, 367);
}
