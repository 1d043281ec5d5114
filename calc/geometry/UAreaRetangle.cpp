#include "calc/geometry/UAreaRetangle.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "calc/common/RecordOutput.h"
#include "calc/geometry/Umath.h"
#include "platform/Application.h"
#include "platform/Conversions.h"

TFrmAreaRetangle* FrmAreaRetangle = nullptr;

TFrmAreaRetangle::TFrmAreaRetangle(QWidget* parent) : kv::CalcDialog(parent) {
  setObjectName(QStringLiteral("FrmAreaRetangle"));
  setWindowTitle(QStringLiteral("矩形面积计算"));

  GroupBox1 = new QGroupBox(QStringLiteral("计算区"), this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  GroupBox1->setGeometry(8, 4, 337, 124);

  auto row = [this](int index, const QString& label, const char* name, const QString& text) {
    const int top = 24 + index * 31;
    auto* caption = new QLabel(label, GroupBox1);
    caption->setObjectName(QStringLiteral("Label%1").arg(index + 1));
    caption->setGeometry(14, top, 80, 21);
    auto* edit = new QLineEdit(text, GroupBox1);
    edit->setObjectName(QLatin1String(name));
    edit->setGeometry(94, top, 145, 21);
    return edit;
  };
  EditLen = row(0, QStringLiteral("矩形的长度："), "EditLen", QStringLiteral("1.0"));
  EditWidth = row(1, QStringLiteral("矩形的宽度："), "EditWidth", QStringLiteral("1.0"));
  EditArea = row(2, QStringLiteral("矩形的面积："), "EditArea", QStringLiteral("-"));

  BtnCalc = new QPushButton(QStringLiteral("计算"), GroupBox1);
  BtnCalc->setObjectName(QStringLiteral("BtnCalc"));
  BtnCalc->setGeometry(249, 85, 75, 23);

  BitBtn1 = new QPushButton(QStringLiteral("记录并退出"), this);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setGeometry(134, 138, 100, 28);
  BitBtn2 = new QPushButton(QStringLiteral("关闭(&Close)"), this);
  BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
  BitBtn2->setGeometry(242, 138, 103, 28);
  MakeCloseKind(BitBtn2);

  kv::Connect(BtnCalc, &QPushButton::clicked, this, &TFrmAreaRetangle::BtnCalcClick);
  kv::Connect(BitBtn1, &QPushButton::clicked, this, &TFrmAreaRetangle::BitBtn1Click);

  FinishDesign(353, 176);
}

void TFrmAreaRetangle::BtnCalcClick() {
  const double length = kv::StrToFloat(EditLen->text());
  const double width = kv::StrToFloat(EditWidth->text());
  EditArea->setText(kv::FloatToStr(CalcRectArea(length, width)));
}

void TFrmAreaRetangle::BitBtn1Click() {
  kv::RecordOutput(this, QStringLiteral("*****矩形面积计算*****"),
                   {kv::FieldLine(QStringLiteral("矩形的长度："), EditLen),
                    kv::FieldLine(QStringLiteral("矩形的宽度："), EditWidth),
                    kv::FieldLine(QStringLiteral("矩形的面积："), EditArea)},
                   kv::NoRecordWindow::Silent);
}
