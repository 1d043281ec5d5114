#include "calc/geometry/UFrmEll.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "calc/common/RecordOutput.h"
#include "platform/Application.h"
#include "platform/Conversions.h"
#include "platform/FloatMath.h"
#include "platform/Memo.h"

TFrmEll* FrmEll = nullptr;

namespace {
// π/4 as the double the formula stores.
constexpr double kQuarterPi = 0.7853981633974483;
}  // namespace

TFrmEll::TFrmEll(QWidget* parent) : kv::CalcDialog(parent) {
  setObjectName(QStringLiteral("FrmEll"));
  setWindowTitle(QStringLiteral("椭圆面积计算"));

  GroupBox1 = new QGroupBox(QStringLiteral("参数区"), this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  GroupBox1->setGeometry(8, 4, 204, 202);

  auto row = [this](int index, const QString& label, const char* name) {
    const int top = 26 + index * 32;
    auto* caption = new QLabel(label, GroupBox1);
    caption->setObjectName(QStringLiteral("Label%1").arg(index + 1));
    caption->setGeometry(12, top, 80, 21);
    auto* edit = new QLineEdit(QStringLiteral("1.0"), GroupBox1);
    edit->setObjectName(QLatin1String(name));
    edit->setGeometry(92, top, 100, 21);
    return edit;
  };
  EditA = row(0, QStringLiteral("短轴长度(m):"), "EditA");
  EditB = row(1, QStringLiteral("长轴长度(m):"), "EditB");

  BtnCalc = new QPushButton(QStringLiteral("计算"), GroupBox1);
  BtnCalc->setObjectName(QStringLiteral("BtnCalc"));
  BtnCalc->setGeometry(92, 92, 90, 25);

  ChkClear = new QCheckBox(QStringLiteral("自动清除上一次的结果"), GroupBox1);
  ChkClear->setObjectName(QStringLiteral("ChkClear"));
  ChkClear->setGeometry(12, 130, 184, 20);
  ChkClear->setChecked(true);

  BtnClear = new QPushButton(QStringLiteral("清除结果"), GroupBox1);
  BtnClear->setObjectName(QStringLiteral("BtnClear"));
  BtnClear->setGeometry(12, 166, 90, 25);

  GroupBox2 = new QGroupBox(QStringLiteral("结果区"), this);
  GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
  GroupBox2->setGeometry(220, 4, 264, 202);
  Memo = new QPlainTextEdit(GroupBox2);
  Memo->setObjectName(QStringLiteral("Memo"));
  kv::ConfigureMemo(Memo);
  auto* fill = new QVBoxLayout(GroupBox2);
  fill->setContentsMargins(6, 4, 6, 6);
  fill->addWidget(Memo);

  BtnSave = new QPushButton(QStringLiteral("保存并退出"), this);
  BtnSave->setObjectName(QStringLiteral("BtnSave"));
  BtnSave->setGeometry(296, 214, 90, 28);
  BtnClose = new QPushButton(QStringLiteral("关闭"), this);
  BtnClose->setObjectName(QStringLiteral("BtnClose"));
  BtnClose->setGeometry(394, 214, 90, 28);

  kv::Connect(BtnCalc, &QPushButton::clicked, this, &TFrmEll::BtnCalcClick);
  kv::Connect(BtnClear, &QPushButton::clicked, this, &TFrmEll::BtnClearClick);
  kv::Connect(BtnSave, &QPushButton::clicked, this, &TFrmEll::BtnSaveClick);
  kv::Connect(BtnClose, &QPushButton::clicked, this, &TFrmEll::BtnCloseClick);

  FinishDesign(492, 251);
}

void TFrmEll::BtnCalcClick() {
  const double a = kv::StrToFloat(EditA->text());
  const double b = kv::StrToFloat(EditB->text());
  const double area = kv::StoreDouble(kv::Ext(kQuarterPi) * a * b);
  // Late clearing: a failed conversion or calculation leaves the old lines in place.
  if (ChkClear->isChecked()) Memo->clear();
  kv::MemoAddLine(Memo, QStringLiteral("椭圆的面积为(m^2):") + kv::FloatToStr(area));
}

void TFrmEll::BtnClearClick() { Memo->clear(); }

void TFrmEll::BtnSaveClick() { kv::RecordMemo(this, QStringLiteral("*****椭圆计算*****"), Memo); }

void TFrmEll::BtnCloseClick() { close(); }
