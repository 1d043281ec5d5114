#include "calc/atomic/UFrmLuAtom.h"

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

TFrmLuAtom* FrmLuAtom = nullptr;

namespace {

constexpr double kElementaryCharge = 1.60217733e-19;
// 4π·ε0 with ε0 = 8.85418781762e-12 F/m, as one double.
constexpr double kCoulombDenominator = 1.1126500560535693e-10;

QLineEdit* AddField(QGroupBox* box, int row, const char* name, const QString& label, const QString& text) {
  const int y = 28 + row * 34;
  auto* caption = new QLabel(label, box);
  caption->setGeometry(10, y + 3, 140, 16);
  auto* edit = new QLineEdit(text, box);
  edit->setObjectName(QLatin1String(name));
  edit->setGeometry(150, y, 176, 21);
  return edit;
}

}  // namespace

TFrmLuAtom::TFrmLuAtom(QWidget* parent) : kv::CalcDialog(parent) {
  setObjectName(QStringLiteral("FrmLuAtom"));
  setWindowTitle(QStringLiteral("卢瑟福粒子散射"));

  GroupBox1 = new QGroupBox(QStringLiteral("参数输入区"), this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  GroupBox1->setGeometry(8, 8, 340, 320);
  EditV = AddField(GroupBox1, 0, "EditV", QStringLiteral("粒子入射速度（m/s）："), QStringLiteral("3E6"));
  EditQ = AddField(GroupBox1, 1, "EditQ", QStringLiteral("入射核电荷数："), QStringLiteral("1"));
  EditLiziM = AddField(GroupBox1, 2, "EditLiziM", QStringLiteral("入射核质量（kg）："), QStringLiteral("9.1093897E-31"));
  EditCoreQ = AddField(GroupBox1, 3, "EditCoreQ", QStringLiteral("靶核电子数："), QStringLiteral("1"));
  BitBtn4 = new QPushButton(QStringLiteral("清空结果区"), GroupBox1);
  BitBtn4->setObjectName(QStringLiteral("BitBtn4"));
  BitBtn4->setGeometry(40, 180, 115, 32);
  BtnCalc = new QPushButton(QStringLiteral("计算"), GroupBox1);
  BtnCalc->setObjectName(QStringLiteral("BtnCalc"));
  BtnCalc->setGeometry(185, 180, 115, 32);
  ChkAutoClear = new QCheckBox(QStringLiteral("自动清空结果区"), GroupBox1);
  ChkAutoClear->setObjectName(QStringLiteral("ChkAutoClear"));
  ChkAutoClear->setGeometry(40, 228, 200, 20);
  ChkAutoClear->setChecked(true);

  GroupBox2 = new QGroupBox(QStringLiteral("计算结果区"), this);
  GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
  GroupBox2->setGeometry(356, 8, 395, 320);
  Memo = new QPlainTextEdit(GroupBox2);
  Memo->setObjectName(QStringLiteral("Memo"));
  Memo->setGeometry(8, 20, 379, 292);
  kv::ConfigureMemo(Memo);

  BitBtn1 = new QPushButton(QStringLiteral("保存并关闭"), this);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setGeometry(521, 336, 110, 32);
  BitBtn2 = new QPushButton(QStringLiteral("关闭(&C)"), this);
  BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
  BitBtn2->setGeometry(641, 336, 110, 32);
  MakeCloseKind(BitBtn2);

  QWidget* const order[] = {EditV, EditQ, EditCoreQ, BtnCalc, BitBtn4, ChkAutoClear, EditLiziM, Memo, BitBtn1, BitBtn2};
  for (size_t i = 1; i < std::size(order); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
  order[0]->setFocus();

  kv::Connect(BtnCalc, &QPushButton::clicked, this, &TFrmLuAtom::BtnCalcClick);
  kv::Connect(BitBtn4, &QPushButton::clicked, this, &TFrmLuAtom::BitBtn4Click);
  kv::Connect(BitBtn1, &QPushButton::clicked, this, &TFrmLuAtom::BitBtn1Click);

  FinishDesign(759, 376);
}

void TFrmLuAtom::BtnCalcClick() {
  if (ChkAutoClear->isChecked()) Memo->clear();
  const double m = kv::StrToFloat(EditLiziM->text());
  const double z1 = kv::StrToFloat(EditQ->text());
  const double z2 = kv::StrToFloat(EditCoreQ->text());
  const double v = kv::StrToFloat(EditV->text());

  const double e = kElementaryCharge;
  const double d = kv::StoreDouble(((((kv::Ext(2) * z1) * z2) * e) * e) /
                                   (((kv::Ext(kCoulombDenominator) * m) * v) * v));
  const double energy = kv::StoreDouble((((kv::Ext(z1) * z2) * e) * e) / (kv::Ext(kCoulombDenominator) * d));
  const double kinetic = kv::StoreDouble(((kv::Ext(0.5) * v) * v) * m);

  kv::MemoAddLine(Memo, QStringLiteral("卢瑟福散射试验"));
  kv::MemoAddLine(Memo, QString(27, QLatin1Char('=')));
  kv::MemoAddLine(Memo, QStringLiteral("入射粒子质量（kg）：") + EditLiziM->text());
  kv::MemoAddLine(Memo, QStringLiteral("入射粒子电荷数：") + EditQ->text());
  kv::MemoAddLine(Memo, QStringLiteral("钯粒子电荷数：") + EditCoreQ->text());
  kv::MemoAddLine(Memo, QStringLiteral("入射粒子速度(m/s)：") + kv::FloatToStr(v));
  kv::MemoAddLine(Memo, QStringLiteral("对心碰撞最低距离（m）：") + kv::FloatToStr(d));
  kv::MemoAddLine(Memo, QStringLiteral("入射粒子能量(J)：") + kv::FloatToStr(energy));
  kv::MemoAddLine(Memo, QStringLiteral("入射粒子动能(J)：") + kv::FloatToStr(kinetic));
}

void TFrmLuAtom::BitBtn4Click() { Memo->clear(); }

void TFrmLuAtom::BitBtn1Click() {
  kv::RecordMemo(this, QStringLiteral("*****原子α粒子散射数据计算*****"), Memo, kv::NoRecordWindow::Silent);
}
