#include "calc/mechanics/UPCalc.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "calc/common/RecordOutput.h"
#include "calc/mechanics/Upycalc.h"
#include "platform/Application.h"
#include "platform/Conversions.h"

TFrmPCalc* FrmPCalc = nullptr;

TFrmPCalc::TFrmPCalc(QWidget* parent) : kv::CalcDialog(parent) {
  setObjectName(QStringLiteral("FrmPCalc"));
  setWindowTitle(QStringLiteral("能量计算"));

  GroupBox1 = new QGroupBox(QStringLiteral("计算栏目"), this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  GroupBox1->setGeometry(8, 4, 358, 122);

  auto row = [this](int index, const QString& label, const char* name, const QString& text) {
    const int top = 20 + index * 25;
    auto* caption = new QLabel(label, GroupBox1);
    caption->setObjectName(QStringLiteral("Label%1").arg(index + 1));
    caption->setGeometry(10, top, 118, 21);
    auto* edit = new QLineEdit(text, GroupBox1);
    edit->setObjectName(QLatin1String(name));
    edit->setGeometry(128, top, 128, 21);
    return edit;
  };
  EditM = row(0, QStringLiteral("物体质量（kg）："), "EditM", QStringLiteral("1.0"));
  EditV = row(1, QStringLiteral("物体速度（m/s）："), "EditV", QStringLiteral("1.0"));
  EditE = row(2, QStringLiteral("物体动能（J）："), "EditE", QStringLiteral("-"));
  EditP = row(3, QStringLiteral("物体动量(kgm/s)："), "EditP", QStringLiteral("-"));

  BtnCalc = new QPushButton(QStringLiteral("计算"), GroupBox1);
  BtnCalc->setObjectName(QStringLiteral("BtnCalc"));
  BtnCalc->setGeometry(268, 20, 80, 46);

  BtnSaveClose = new QPushButton(QStringLiteral("保存并关闭"), this);
  BtnSaveClose->setObjectName(QStringLiteral("BtnSaveClose"));
  BtnSaveClose->setGeometry(176, 133, 90, 25);
  BtnClose = new QPushButton(QStringLiteral("关闭"), this);
  BtnClose->setObjectName(QStringLiteral("BtnClose"));
  BtnClose->setGeometry(276, 133, 90, 25);

  kv::Connect(BtnCalc, &QPushButton::clicked, this, &TFrmPCalc::BtnCalcClick);
  kv::Connect(BtnSaveClose, &QPushButton::clicked, this, &TFrmPCalc::BtnSaveCloseClick);
  kv::Connect(BtnClose, &QPushButton::clicked, this, &TFrmPCalc::BtnCloseClick);

  FinishDesign(374, 164);
}

void TFrmPCalc::BtnCalcClick() {
  const double m = kv::StrToFloat(EditM->text());
  const double v = kv::StrToFloat(EditV->text());
  const double e = CalcEnergy(m, v);
  const double p = CalcMomentum(m, v);
  EditE->setText(kv::FloatToStr(e));
  EditP->setText(kv::FloatToStr(p));
}

void TFrmPCalc::BtnSaveCloseClick() {
  kv::RecordOutput(this, QStringLiteral("*****物体动能动量计算*****"),
                   {kv::FieldLine(QStringLiteral("物体的质量（kg）："), EditM),
                    kv::FieldLine(QStringLiteral("物体的速度（m/s）："), EditV),
                    kv::FieldLine(QStringLiteral("物体的动能（J）："), EditE),
                    kv::FieldLine(QStringLiteral("物体的动量（Kg*m/s）："), EditP)},
                   kv::NoRecordWindow::Silent);
}

void TFrmPCalc::BtnCloseClick() { close(); }
