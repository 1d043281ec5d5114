#include "calc/atomic/UFrmMa.h"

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
#include "platform/Memo.h"

TFrmMa* FrmMa = nullptr;

TFrmMa::TFrmMa(QWidget* parent) : kv::CalcDialog(parent) {
  setObjectName(QStringLiteral("FrmMa"));
  setWindowTitle(QStringLiteral("原子的绝对质量"));

  GroupBox1 = new QGroupBox(QStringLiteral("输入参数"), this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  GroupBox1->setGeometry(8, 8, 193, 328);
  auto* labelA = new QLabel(QStringLiteral("原子量："), GroupBox1);
  labelA->setGeometry(10, 31, 60, 16);
  EditA = new QLineEdit(QStringLiteral("1"), GroupBox1);
  EditA->setObjectName(QStringLiteral("EditA"));
  EditA->setGeometry(62, 28, 100, 21);
  auto* labelUnit = new QLabel(QStringLiteral("克"), GroupBox1);
  labelUnit->setGeometry(167, 31, 16, 16);
  auto* labelN0 = new QLabel(QStringLiteral("阿伏伽德罗常数："), GroupBox1);
  labelN0->setGeometry(10, 64, 173, 16);
  EditN0 = new QLineEdit(QStringLiteral("6.022169E23"), GroupBox1);
  EditN0->setObjectName(QStringLiteral("EditN0"));
  EditN0->setGeometry(10, 84, 173, 21);
  BtnCalc = new QPushButton(QStringLiteral("计算"), GroupBox1);
  BtnCalc->setObjectName(QStringLiteral("BtnCalc"));
  BtnCalc->setGeometry(85, 124, 98, 30);
  BitBtn1 = new QPushButton(QStringLiteral("清除结果"), GroupBox1);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setGeometry(85, 162, 98, 30);
  ChkAutoClear = new QCheckBox(QStringLiteral("每次计算时自动清除旧记录"), GroupBox1);
  ChkAutoClear->setObjectName(QStringLiteral("ChkAutoClear"));
  ChkAutoClear->setGeometry(10, 206, 176, 20);
  ChkAutoClear->setChecked(true);

  GroupBox2 = new QGroupBox(QStringLiteral("计算结果区"), this);
  GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
  GroupBox2->setGeometry(209, 8, 330, 328);
  Memo = new QPlainTextEdit(GroupBox2);
  Memo->setObjectName(QStringLiteral("Memo"));
  Memo->setGeometry(8, 20, 314, 300);
  kv::ConfigureMemo(Memo);

  BtnSaveClose = new QPushButton(QStringLiteral("保存并退出"), this);
  BtnSaveClose->setObjectName(QStringLiteral("BtnSaveClose"));
  BtnSaveClose->setGeometry(322, 344, 105, 30);
  BtnClose = new QPushButton(QStringLiteral("关闭(&C)"), this);
  BtnClose->setObjectName(QStringLiteral("BtnClose"));
  BtnClose->setGeometry(434, 344, 105, 30);
  MakeCloseKind(BtnClose);

  QWidget* const order[] = {EditN0, EditA, BtnCalc, BitBtn1, ChkAutoClear, Memo, BtnSaveClose, BtnClose};
  for (size_t i = 1; i < std::size(order); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
  order[0]->setFocus();

  kv::Connect(BtnCalc, &QPushButton::clicked, this, &TFrmMa::BtnCalcClick);
  kv::Connect(BitBtn1, &QPushButton::clicked, this, &TFrmMa::BitBtn1Click);
  kv::Connect(BtnSaveClose, &QPushButton::clicked, this, &TFrmMa::BtnSaveCloseClick);

  FinishDesign(547, 384);
}

void TFrmMa::BtnCalcClick() {
  if (ChkAutoClear->isChecked()) Memo->clear();
  const double a = kv::StrToFloat(EditA->text());
  const double n0 = kv::StrToFloat(EditN0->text());
  const double ma = kv::StoreDouble(kv::Ext(a) / n0);

  kv::MemoAddLine(Memo, QStringLiteral("*****原子绝对质量计算输入数据*****"));
  kv::MemoAddLine(Memo, QStringLiteral("原子量A：") + kv::FloatToStr(a));
  kv::MemoAddLine(Memo, QStringLiteral("阿伏伽德罗常数（mol^-1）：") + kv::FloatToStr(n0));
  kv::MemoAddLine(Memo, QStringLiteral("*****原子绝对质量计算输出数据*****"));
  kv::MemoAddLine(Memo, QStringLiteral("原子的质量绝对值MA（g）：") + kv::FloatToStr(ma));
}

void TFrmMa::BitBtn1Click() { Memo->clear(); }

void TFrmMa::BtnSaveCloseClick() {
  kv::RecordMemo(this, QStringLiteral("*****原子绝对质量数据计算*****"), Memo, kv::NoRecordWindow::Silent);
}
