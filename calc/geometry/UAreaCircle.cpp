#include "calc/geometry/UAreaCircle.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "calc/common/RecordOutput.h"
#include "calc/geometry/Umath.h"
#include "platform/Application.h"
#include "platform/Conversions.h"
#include "platform/FloatMath.h"

TFrmAreaCircle* FrmAreaCircle = nullptr;

TFrmAreaCircle::TFrmAreaCircle(QWidget* parent) : kv::CalcDialog(parent) {
  setObjectName(QStringLiteral("FrmAreaCircle"));
  setWindowTitle(QStringLiteral("圆的面积计算"));

  GroupBox1 = new QGroupBox(QStringLiteral("计算区"), this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  GroupBox1->setGeometry(8, 4, 259, 140);

  auto row = [this](int index, const QString& label, const char* name, const QString& text) {
    const int top = 22 + index * 28;
    auto* caption = new QLabel(label, GroupBox1);
    caption->setObjectName(QStringLiteral("Label%1").arg(index + 1));
    caption->setGeometry(14, top, 66, 21);
    auto* edit = new QLineEdit(text, GroupBox1);
    edit->setObjectName(QLatin1String(name));
    edit->setGeometry(80, top, 164, 21);
    return edit;
  };
  EditD = row(0, QStringLiteral("圆的直径："), "EditD", QStringLiteral("1.0"));
  EditR = row(1, QStringLiteral("圆的半径："), "EditR", QStringLiteral("0.5"));
  EditResult = row(2, QStringLiteral("圆的面积："), "EditResult", QStringLiteral("-"));

  BtnCalcArea = new QPushButton(QStringLiteral("计算"), GroupBox1);
  BtnCalcArea->setObjectName(QStringLiteral("BtnCalcArea"));
  BtnCalcArea->setGeometry(80, 106, 90, 25);

  BtnCalc = new QPushButton(QStringLiteral("保存结果并返回"), this);
  BtnCalc->setObjectName(QStringLiteral("BtnCalc"));
  BtnCalc->setGeometry(56, 152, 112, 28);
  BitBtn2 = new QPushButton(QStringLiteral("关闭(&C)"), this);
  BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
  BitBtn2->setGeometry(176, 152, 91, 28);
  MakeCloseKind(BitBtn2);

  // Connected after the default texts are in place: creating the form runs no change handler.
  kv::Connect(BtnCalcArea, &QPushButton::clicked, this, &TFrmAreaCircle::BtnCalcAreaClick);
  kv::Connect(EditD, &QLineEdit::textChanged, this, &TFrmAreaCircle::EditDChange);
  kv::Connect(EditR, &QLineEdit::textChanged, this, &TFrmAreaCircle::EditRChange);
  kv::Connect(BtnCalc, &QPushButton::clicked, this, &TFrmAreaCircle::BtnCalcClick);

  FinishDesign(275, 189);
}

void TFrmAreaCircle::BtnCalcAreaClick() {
  const double r = kv::StrToFloat(EditR->text());
  EditResult->setText(kv::FloatToStr(CalcCircleArea(r)));
}

// The two fields echo each other through setText, which fires nothing when the text is
// already there; so an edit settles after at most a round trip or two.
void TFrmAreaCircle::EditDChange() {
  const double d = kv::StrToFloat(EditD->text());
  EditR->setText(kv::FloatToStr(kv::StoreDouble(kv::Ext(d) * 0.5)));
}

void TFrmAreaCircle::EditRChange() {
  const double r = kv::StrToFloat(EditR->text());
  EditD->setText(kv::FloatToStr(kv::StoreDouble(kv::Ext(r) * 2)));
}

void TFrmAreaCircle::BtnCalcClick() {
  kv::RecordOutput(this, QStringLiteral("*****圆形面积计算*******"),
                   {kv::FieldLine(QStringLiteral("圆的直径："), EditD),
                    kv::FieldLine(QStringLiteral("圆的半径："), EditR),
                    kv::FieldLine(QStringLiteral("圆的面积："), EditResult)},
                   kv::NoRecordWindow::Message, kv::Separator(25));
}
