#include "calc/mechanics/UFrmFMa.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "calc/common/RecordOutput.h"
#include "calc/mechanics/Upycalc.h"
#include "platform/Application.h"
#include "platform/Conversions.h"
#include "platform/FloatMath.h"

TFrmFMa* FrmFMa = nullptr;

TFrmFMa::TFrmFMa(QWidget* parent) : kv::CalcDialog(parent) {
  setObjectName(QStringLiteral("FrmFMa"));
  setWindowTitle(QStringLiteral("力与加速度计算"));

  GroupBox1 = new QGroupBox(QStringLiteral("力与加速度计算"), this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  GroupBox1->setGeometry(8, 4, 356, 116);

  auto row = [this](int index, const QString& label, const char* editName, const QString& text,
                    const char* buttonName, const QString& caption, QLineEdit*& edit, QPushButton*& button) {
    const int top = 22 + index * 31;
    auto* labelWidget = new QLabel(label, GroupBox1);
    labelWidget->setObjectName(QStringLiteral("Label%1").arg(index + 1));
    labelWidget->setGeometry(10, top + 2, 134, 21);
    edit = new QLineEdit(text, GroupBox1);
    edit->setObjectName(QLatin1String(editName));
    edit->setGeometry(144, top + 2, 110, 21);
    button = new QPushButton(caption, GroupBox1);
    button->setObjectName(QLatin1String(buttonName));
    button->setGeometry(262, top, 84, 25);
  };
  row(0, QStringLiteral("力的大小（N）："), "EditF", QStringLiteral("1.0"), "BtnF", QStringLiteral("计算力"), EditF,
      BtnF);
  row(1, QStringLiteral("质量的大小（kg）："), "EditM", QStringLiteral("1.0"), "BtnCalcM",
      QStringLiteral("计算质量"), EditM, BtnCalcM);
  row(2, QStringLiteral("加速度大小（m/s^2）："), "EditA", QStringLiteral("-"), "BtnCalcA",
      QStringLiteral("计算加速度"), EditA, BtnCalcA);

  BtnSaveClose = new QPushButton(QStringLiteral("保存并退出"), this);
  BtnSaveClose->setObjectName(QStringLiteral("BtnSaveClose"));
  BtnSaveClose->setGeometry(174, 128, 90, 25);
  BtnClose = new QPushButton(QStringLiteral("退出"), this);
  BtnClose->setObjectName(QStringLiteral("BtnClose"));
  BtnClose->setGeometry(274, 128, 90, 25);

  kv::Connect(BtnCalcA, &QPushButton::clicked, this, &TFrmFMa::BtnCalcAClick);
  kv::Connect(BtnF, &QPushButton::clicked, this, &TFrmFMa::BtnFClick);
  kv::Connect(BtnCalcM, &QPushButton::clicked, this, &TFrmFMa::BtnCalcMClick);
  kv::Connect(BtnSaveClose, &QPushButton::clicked, this, &TFrmFMa::BtnSaveCloseClick);
  kv::Connect(BtnClose, &QPushButton::clicked, this, &TFrmFMa::BtnCloseClick);

  FinishDesign(372, 160);
}

void TFrmFMa::BtnCalcAClick() {
  const double f = kv::StrToFloat(EditF->text());
  const double m = kv::StrToFloat(EditM->text());
  const double a = kv::StoreDouble(kv::Ext(f) / m);
  EditA->setText(kv::FloatToStr(a));
}

void TFrmFMa::BtnFClick() {
  const double m = kv::StrToFloat(EditM->text());
  const double a = kv::StrToFloat(EditA->text());
  EditF->setText(kv::FloatToStr(CalcForce(m, a)));
}

void TFrmFMa::BtnCalcMClick() {
  const double f = kv::StrToFloat(EditF->text());
  const double a = kv::StrToFloat(EditA->text());
  EditM->setText(kv::FloatToStr(CalcMass(f, a)));
}

void TFrmFMa::BtnSaveCloseClick() {
  // Mass comes first in the record although the form shows force first.
  kv::RecordOutput(this, QStringLiteral("*****物体力与加速度计算*****"),
                   {kv::FieldLine(QStringLiteral("物体的质量（kg）："), EditM),
                    kv::FieldLine(QStringLiteral("物体的力（N）："), EditF),
                    kv::FieldLine(QStringLiteral("物体的加速度（m/s^2）："), EditA)},
                   kv::NoRecordWindow::Silent);
}

void TFrmFMa::BtnCloseClick() { close(); }
