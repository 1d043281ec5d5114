#include "calc/atomic/UFrmAtomR.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <iterator>

#include "calc/common/RecordOutput.h"
#include "platform/Application.h"
#include "platform/Conversions.h"
#include "platform/FloatMath.h"
#include "platform/MathLib.h"
#include "platform/Memo.h"

TFrmAtomR* FrmAtomR = nullptr;

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kNeutronMass = 1.6749286e-27;
// The power's exponent is the double nearest 1/3; the volume's factor is the extended one.
constexpr double kCubeRootExponent = 0.3333333333333333;
constexpr long double kOneThird = 1.0L / 3.0L;

}  // namespace

TFrmAtomR::TFrmAtomR(QWidget* parent) : kv::CalcDialog(parent) {
  setObjectName(QStringLiteral("FrmAtomR"));
  setWindowTitle(QStringLiteral("原子核半径计算"));

  GroupBox1 = new QGroupBox(QStringLiteral("原子核半径计算"), this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  GroupBox1->setGeometry(8, 4, 389, 82);
  auto* labelName = new QLabel(QStringLiteral("原子名称："), GroupBox1);
  labelName->setGeometry(10, 24, 90, 16);
  EditName = new QLineEdit(QStringLiteral("氢（H）"), GroupBox1);
  EditName->setObjectName(QStringLiteral("EditName"));
  EditName->setGeometry(98, 21, 130, 21);
  auto* labelM = new QLabel(QStringLiteral("原子的质量数："), GroupBox1);
  labelM->setGeometry(10, 53, 90, 16);
  EditM = new QLineEdit(QStringLiteral("1.00794"), GroupBox1);
  EditM->setObjectName(QStringLiteral("EditM"));
  EditM->setGeometry(98, 50, 130, 21);
  BtnCalc = new QPushButton(QStringLiteral("计算(&C)"), GroupBox1);
  BtnCalc->setObjectName(QStringLiteral("BtnCalc"));
  BtnCalc->setGeometry(238, 19, 66, 25);
  BtnClear = new QPushButton(QStringLiteral("清空结果区"), GroupBox1);
  BtnClear->setObjectName(QStringLiteral("BtnClear"));
  BtnClear->setGeometry(308, 19, 74, 25);
  ChkAutoClear = new QCheckBox(QStringLiteral("自动清空结果区"), GroupBox1);
  ChkAutoClear->setObjectName(QStringLiteral("ChkAutoClear"));
  ChkAutoClear->setGeometry(240, 51, 140, 20);
  ChkAutoClear->setChecked(true);

  GroupBox2 = new QGroupBox(QStringLiteral("结果区"), this);
  GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
  GroupBox2->setGeometry(8, 90, 389, 156);
  Memo = new QPlainTextEdit(GroupBox2);
  Memo->setObjectName(QStringLiteral("Memo"));
  Memo->setGeometry(8, 18, 373, 130);
  kv::ConfigureMemo(Memo);

  BtnSaveClose = new QPushButton(QStringLiteral("保存并退出"), this);
  BtnSaveClose->setObjectName(QStringLiteral("BtnSaveClose"));
  BtnSaveClose->setGeometry(198, 254, 96, 28);
  BitBtn2 = new QPushButton(QStringLiteral("关闭(&C)"), this);
  BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
  BitBtn2->setGeometry(301, 254, 96, 28);
  MakeCloseKind(BitBtn2);

  QWidget* const order[] = {EditName, EditM, BtnCalc, BtnClear, ChkAutoClear, Memo, BtnSaveClose, BitBtn2};
  for (size_t i = 1; i < std::size(order); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
  order[0]->setFocus();

  kv::Connect(BtnCalc, &QPushButton::clicked, this, &TFrmAtomR::BtnCalcClick);
  kv::Connect(BtnClear, &QPushButton::clicked, this, &TFrmAtomR::BtnClearClick);
  kv::Connect(BtnSaveClose, &QPushButton::clicked, this, &TFrmAtomR::BtnSaveCloseClick);

  SetDesignedPosition(QPoint(358, 435));
  FinishDesign(405, 288);
}

void TFrmAtomR::BtnCalcClick() {
  if (ChkAutoClear->isChecked()) Memo->clear();
  const double a = kv::StrToFloat(EditM->text());
  const double r = kv::StoreDouble(kv::Ext(kv::Pow(a, kCubeRootExponent)) * 1.2e-15);
  const double v = kv::StoreDouble(((((kv::Ext(r) * r) * r) * kPi) * 4) * kOneThird);
  const double rho0 = kv::StoreDouble(kv::Ext(a) / v);
  const double rhoN = kv::StoreDouble((kv::Ext(a) / v) * kNeutronMass);

  kv::MemoAddLine(Memo, QString(27, QLatin1Char('=')));
  kv::MemoAddLine(Memo, QStringLiteral("原子名称：") + EditName->text());
  kv::MemoAddLine(Memo, QStringLiteral("原子质量数M：") + EditM->text());
  kv::MemoAddLine(Memo, QStringLiteral("原子核半径r(m)：") + kv::FloatToStr(r));
  kv::MemoAddLine(Memo, QStringLiteral("原子核体积V(m^3)：") + kv::FloatToStr(v));
  kv::MemoAddLine(Memo, QStringLiteral("核子数密度ρ0(核子/m^3)：") + kv::FloatToStr(rho0));
  kv::MemoAddLine(Memo, QStringLiteral("核子质量密度ρN(kg/m^3)：") + kv::FloatToStr(rhoN));
}

void TFrmAtomR::BtnClearClick() { Memo->clear(); }

void TFrmAtomR::BtnSaveCloseClick() {
  kv::RecordMemo(this, QStringLiteral("*****原子核数据计算*****"), Memo, kv::NoRecordWindow::Silent);
}
