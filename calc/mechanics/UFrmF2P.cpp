#include "calc/mechanics/UFrmF2P.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "calc/common/RecordOutput.h"
#include "platform/Application.h"
#include "platform/Conversions.h"
#include "platform/FloatMath.h"
#include "platform/Memo.h"

TFrmF2P* FrmF2P = nullptr;

namespace {

// Metric horsepower per watt for a horsepower of 735.4988 W, held at extended precision:
// 1 divided by the double nearest 735.4988.
constexpr long double kHpPerWatt = 1.0L / 735.4988;

const QString kInputTitle = QStringLiteral("*****力与功率计算输入数据*****");
const QString kOutputTitle = QStringLiteral("*****力与功率计算输出数据*****");

}  // namespace

TFrmF2P::TFrmF2P(QWidget* parent) : kv::CalcDialog(parent) {
  setObjectName(QStringLiteral("FrmF2P"));
  setWindowTitle(QStringLiteral("力与功率的计算"));

  GroupBox1 = new QGroupBox(QStringLiteral("力与功率的计算参数"), this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  GroupBox1->setGeometry(8, 4, 300, 304);
  GroupBox2 = new QGroupBox(QStringLiteral("结果区"), this);
  GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
  GroupBox2->setGeometry(316, 4, 342, 304);

  auto row = [this](int top, int index, const QString& label, const char* name) {
    auto* caption = new QLabel(label, GroupBox1);
    caption->setObjectName(QStringLiteral("Label%1").arg(index));
    caption->setGeometry(12, top, 118, 21);
    auto* edit = new QLineEdit(QStringLiteral("1.0"), GroupBox1);
    edit->setObjectName(QLatin1String(name));
    edit->setGeometry(130, top, 156, 21);
    return edit;
  };
  auto button = [](QWidget* owner, const QString& caption, const char* name, QRect geometry) {
    auto* b = new QPushButton(caption, owner);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(geometry);
    return b;
  };
  EditF = row(28, 1, QStringLiteral("力的大小F(N)："), "EditF");
  EditV = row(60, 2, QStringLiteral("速度v(m/s)："), "EditV");
  BtnCalcP = button(GroupBox1, QStringLiteral("计算功率P"), "BtnCalcP", QRect(130, 92, 156, 26));
  EditP = row(140, 3, QStringLiteral("试算的功率P(W)："), "EditP");
  BtnCalcV = button(GroupBox1, QStringLiteral("根据功率和力计算速度"), "BtnCalcV", QRect(130, 172, 156, 26));
  BtnCalcF = button(GroupBox1, QStringLiteral("根据功率和速度计算力"), "BtnCalcF", QRect(130, 206, 156, 26));

  ChkClear = new QCheckBox(QStringLiteral("自动清空显示区"), GroupBox1);
  ChkClear->setObjectName(QStringLiteral("ChkClear"));
  ChkClear->setGeometry(12, 268, 150, 22);
  ChkClear->setChecked(true);
  BtnClear = button(GroupBox1, QStringLiteral("清空显示区"), "BtnClear", QRect(196, 266, 90, 26));

  Memo = new QPlainTextEdit(GroupBox2);
  Memo->setObjectName(QStringLiteral("Memo"));
  Memo->setGeometry(8, 20, 326, 276);
  kv::ConfigureMemo(Memo);

  BtnSaveClose = button(this, QStringLiteral("计算并保存"), "BtnSaveClose", QRect(466, 318, 90, 26));
  BtnClose = button(this, QStringLiteral("关闭(&C)"), "BtnClose", QRect(566, 318, 92, 26));
  MakeCloseKind(BtnClose);

  kv::Connect(BtnCalcP, &QPushButton::clicked, this, &TFrmF2P::BtnCalcPClick);
  kv::Connect(BtnCalcV, &QPushButton::clicked, this, &TFrmF2P::BtnCalcVClick);
  kv::Connect(BtnCalcF, &QPushButton::clicked, this, &TFrmF2P::BtnCalcFClick);
  kv::Connect(BtnClear, &QPushButton::clicked, this, &TFrmF2P::BtnClearClick);
  kv::Connect(BtnSaveClose, &QPushButton::clicked, this, &TFrmF2P::BtnSaveCloseClick);

  FinishDesign(666, 352);
}

void TFrmF2P::WriteBlock(const QStringList& inputLines, const QStringList& outputLines) {
  if (ChkClear->isChecked()) Memo->clear();
  kv::MemoAddLine(Memo, kInputTitle);
  for (const QString& line : inputLines) kv::MemoAddLine(Memo, line);
  kv::MemoAddLine(Memo, kOutputTitle);
  for (const QString& line : outputLines) kv::MemoAddLine(Memo, line);
}

void TFrmF2P::BtnCalcPClick() {
  const double f = kv::StrToFloat(EditF->text());
  const double v = kv::StrToFloat(EditV->text());
  const double p = kv::StoreDouble(kv::Ext(f) * v);
  // The horsepower is written from the extended product, not rounded to double first.
  const kv::Ext hp = kv::Ext(p) * kHpPerWatt;
  const QString power = kv::FloatToStr(p);
  WriteBlock({QStringLiteral("力的大小F（N）：") + kv::FloatToStr(f), QStringLiteral("速度V（m/s）：") + kv::FloatToStr(v)},
             {QStringLiteral("功率（Nm/s）：") + power, QStringLiteral("功率（W/s）：") + power,
              QStringLiteral("功率（J/s）：") + power, QStringLiteral("功率（Hp）：") + kv::FloatToStr(hp)});
}

void TFrmF2P::BtnCalcVClick() {
  const double f = kv::StrToFloat(EditF->text());
  const double p = kv::StrToFloat(EditP->text());
  const double v = kv::StoreDouble(kv::Ext(p) / f);
  WriteBlock({QStringLiteral("力的大小F（N）：") + kv::FloatToStr(f), QStringLiteral("功率P（W）：") + kv::FloatToStr(p)},
             {QStringLiteral("速度（Nm/s）：") + kv::FloatToStr(v)});
}

void TFrmF2P::BtnCalcFClick() {
  const double v = kv::StrToFloat(EditV->text());
  const double p = kv::StrToFloat(EditP->text());
  const double f = kv::StoreDouble(kv::Ext(p) / v);
  WriteBlock({QStringLiteral("速度V（m/s）：") + kv::FloatToStr(v), QStringLiteral("功率P（W）：") + kv::FloatToStr(p)},
             {QStringLiteral("力的大小F（N）：") + kv::FloatToStr(f)});
}

void TFrmF2P::BtnClearClick() { Memo->clear(); }

void TFrmF2P::BtnSaveCloseClick() {
  // Records the memo as it stands; despite its caption the button calculates nothing.
  kv::RecordMemo(this, QStringLiteral("*****力与功率数据计算*****"), Memo, kv::NoRecordWindow::Silent);
}
