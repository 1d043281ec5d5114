/*
 * Collects the speed, charge and mass of an incoming particle and the charge of a target nucleus,
 * and logs the scattering results for them. The constructor builds the fields and connects the
 * buttons; on a calculation the four texts become doubles, go to kv::RutherfordScattering, and
 * come back as one result structure that is printed to Memo. The other two handlers work on that
 * memo alone, so nothing is kept between calculations except the text in it.
 */
#include "calc/atomic/UFrmLuAtom.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "forms/FormBuilder.h"
#include "forms/RecordOutput.h"
#include "platform/Application.h"
#include "core/Conversions.h"
#include "core/formulas/Atomic.h"
#include "platform/Memo.h"

// Stays null until someone who creates the dialog stores it here.
TFrmLuAtom* FrmLuAtom = nullptr;

TFrmLuAtom::TFrmLuAtom(QWidget* parent) : kv::CalcDialog(parent) {
  setObjectName(QStringLiteral("FrmLuAtom"));
  setWindowTitle(QStringLiteral("卢瑟福粒子散射"));

  GroupBox1 = kv::AddGroup(this, "GroupBox1", QStringLiteral("参数输入区"), {8, 8, 340, 320});
  // AddFields stores each new edit through the address given in its row, so the members are usable
  // only after this call; the tab order and focus below depend on that. Rows start at 28 and step
  // by 34, giving 28, 62, 96 and 130, which leaves the buttons at 180 clear of the last one.
  kv::AddFields(GroupBox1, {10, 140, 150, 176, 3, 16}, 28, 34,
                {{&EditV, "EditV", QStringLiteral("粒子入射速度（m/s）："), QStringLiteral("3E6")},
                 {&EditQ, "EditQ", QStringLiteral("入射核电荷数："), QStringLiteral("1")},
                 {&EditLiziM, "EditLiziM", QStringLiteral("入射核质量（kg）："), QStringLiteral("9.1093897E-31")},
                 {&EditCoreQ, "EditCoreQ", QStringLiteral("靶核电子数："), QStringLiteral("1")}});
  BitBtn4 = kv::AddButton(GroupBox1, "BitBtn4", QStringLiteral("清空结果区"), {40, 180, 115, 32});
  BtnCalc = kv::AddButton(GroupBox1, "BtnCalc", QStringLiteral("计算"), {185, 180, 115, 32});
  ChkAutoClear = kv::AddCheck(GroupBox1, "ChkAutoClear", QStringLiteral("自动清空结果区"), {40, 228, 200, 20}, true);

  GroupBox2 = kv::AddGroup(this, "GroupBox2", QStringLiteral("计算结果区"), {356, 8, 395, 320});
  Memo = kv::AddMemo(GroupBox2);

  BitBtn1 = kv::AddButton(this, "BitBtn1", QStringLiteral("保存并关闭"), {521, 336, 110, 32});
  BitBtn2 = kv::AddButton(this, "BitBtn2", QStringLiteral("关闭(&C)"), {641, 336, 110, 32});
  MakeCloseKind(BitBtn2);

  kv::SetTabOrder({EditV, EditQ, EditCoreQ, BtnCalc, BitBtn4, ChkAutoClear, EditLiziM, Memo, BitBtn1, BitBtn2});
  EditV->setFocus();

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

  // All four arguments are doubles, so the compiler cannot catch a swap: mass first, then the
  // incoming and target charges, then speed.
  const kv::Scattering s = kv::RutherfordScattering(m, z1, z2, v);

  kv::MemoAddLine(Memo, QStringLiteral("卢瑟福散射试验"));
  kv::MemoAddLine(Memo, QString(27, QLatin1Char('=')));
  kv::MemoAddLine(Memo, QStringLiteral("入射粒子质量（kg）：") + EditLiziM->text());
  kv::MemoAddLine(Memo, QStringLiteral("入射粒子电荷数：") + EditQ->text());
  kv::MemoAddLine(Memo, QStringLiteral("钯粒子电荷数：") + EditCoreQ->text());
  // Speed is printed from the converted value, while the three inputs above are echoed as typed.
  kv::MemoAddLine(Memo, QStringLiteral("入射粒子速度(m/s)：") + kv::FloatToStr(v));
  kv::MemoAddLine(Memo, QStringLiteral("对心碰撞最低距离（m）：") + kv::FloatToStr(s.closestApproach));
  kv::MemoAddLine(Memo, QStringLiteral("入射粒子能量(J)：") + kv::FloatToStr(s.energy));
  kv::MemoAddLine(Memo, QStringLiteral("入射粒子动能(J)：") + kv::FloatToStr(s.kineticEnergy));
}

void TFrmLuAtom::BitBtn4Click() { Memo->clear(); }

void TFrmLuAtom::BitBtn1Click() {
  kv::RecordMemo(this, QStringLiteral("*****原子α粒子散射数据计算*****"), Memo, kv::NoRecordWindow::Silent);
}
