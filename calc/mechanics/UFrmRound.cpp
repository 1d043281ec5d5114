/*
 * Builds a dialog that describes a mass turning on a circle and lists its motion, forces and
 * energy in a memo. One handler does the work in stages: it reads five fields, echoes them to the
 * memo, lets RotationOf compute the results together, and then prints them. The memo is the only
 * place where results live, and the save button records its current text. Clearing happens either
 * by hand or at the start of a calculation when the check box is on.
 */
#include "calc/mechanics/UFrmRound.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "forms/FormBuilder.h"
#include "forms/RecordOutput.h"
#include "platform/Application.h"
#include "core/Conversions.h"
#include "core/formulas/Mechanics.h"
#include "platform/Memo.h"

TFrmRound* FrmRound = nullptr;

TFrmRound::TFrmRound(QWidget* parent) : kv::CalcDialog(parent) {
  setObjectName(QStringLiteral("FrmRound"));
  setWindowTitle(QStringLiteral("旋转运动计算"));

  GroupBox1 = kv::AddGroup(this, "GroupBox1", QStringLiteral("输入参数区"), {4, 2, 273, 417});
  GroupBox2 = kv::AddGroup(this, "GroupBox2", QStringLiteral("计算结果区"), {280, 2, 401, 417});

  const kv::FieldColumns columns{10, 136, 146, 115};
  EditRound = kv::AddField(GroupBox1, columns, 32, "Label1", QStringLiteral("物体转速(round/min)："), "EditRound",
                           QStringLiteral("50"));
  EditM = kv::AddField(GroupBox1, columns, 68, "Label2", QStringLiteral("物体质量(kg)："), "EditM", QStringLiteral("1.0"));
  EditD = kv::AddField(GroupBox1, columns, 104, "Label3", QStringLiteral("物体参考圆直径(m)："), "EditD",
                       QStringLiteral("0.2"));
  // Power is typed in kilowatts, whereas the acceleration power among the results is shown in
  // watts.
  EditP = kv::AddField(GroupBox1, columns, 140, "Label4", QStringLiteral("功率(KW)："), "EditP", QStringLiteral("0.5"));
  EditG = kv::AddField(GroupBox1, columns, 176, "Label5", QStringLiteral("重力加速度(m/s^2)："), "EditG",
                       QStringLiteral("9.81"));

  BtnClear = kv::AddButton(GroupBox1, "BtnClear", QStringLiteral("清空结果区"), {20, 340, 110, 28});
  BtnCalc = kv::AddButton(GroupBox1, "BtnCalc", QStringLiteral("计算(&A)"), {144, 340, 110, 28});
  ChkClear = kv::AddCheck(GroupBox1, "ChkClear", QStringLiteral("自动清空结果区"), {20, 382, 160, 22}, true);

  Memo = kv::AddMemo(GroupBox2);

  BitBtn1 = kv::AddButton(this, "BitBtn1", QStringLiteral("保存并退出"), {480, 423, 96, 26});
  BitBtn2 = kv::AddButton(this, "BitBtn2", QStringLiteral("关闭(&C)"), {585, 423, 96, 26});
  MakeCloseKind(BitBtn2);

  kv::Connect(BtnCalc, &QPushButton::clicked, this, &TFrmRound::BtnCalcClick);
  kv::Connect(BtnClear, &QPushButton::clicked, this, &TFrmRound::BtnClearClick);
  kv::Connect(BitBtn1, &QPushButton::clicked, this, &TFrmRound::BitBtn1Click);

  FinishDesign(685, 452);
}

void TFrmRound::BtnCalcClick() {
  using kv::FloatToStr;
  // This clears before the fields are read, so with the box checked a failed conversion leaves an
  // empty memo and not the previous results.
  if (ChkClear->isChecked()) Memo->clear();

  // Read in this order, not in the order the fields are shown.
  const double m = kv::StrToFloat(EditM->text());
  // If several fields hold bad text, the first one in this order throws, and its text is the one
  // quoted in the error.
  const double d = kv::StrToFloat(EditD->text());
  const double n = kv::StrToFloat(EditRound->text());
  const double p = kv::StrToFloat(EditP->text());
  const double g = kv::StrToFloat(EditG->text());

  // The inputs are printed from the converted numbers, not from the field texts, so 1.0 appears as
  // 1.
  kv::MemoAddLine(Memo, QStringLiteral("*****旋转运动计算输入数据*****"));
  kv::MemoAddLine(Memo, QStringLiteral("质量m(kg)：") + FloatToStr(m));
  kv::MemoAddLine(Memo, QStringLiteral("参考圆直径d(m)：") + FloatToStr(d));
  kv::MemoAddLine(Memo, QStringLiteral("转速n(round/min)：") + FloatToStr(n));
  kv::MemoAddLine(Memo, QStringLiteral("功率P(KW)：") + FloatToStr(p));
  kv::MemoAddLine(Memo, QStringLiteral("重力加速度g(m/s^2)：") + FloatToStr(g));
  kv::MemoAddLine(Memo, QStringLiteral("*****旋转运动计算输出数据*****"));

  // Computed after the input lines: a faulting step leaves them in the memo.
  const kv::Rotation r = kv::RotationOf(m, d, n, p, g);

  // With the defaults of 0.2 m and 50 round/min, the peripheral speed is pi * 0.2 * 50 / 60, about
  // 0.524 m/s, and the angular speed is about 5.24 per second.
  kv::MemoAddLine(Memo, QStringLiteral("圆周速度v(m/s)：") + FloatToStr(r.speed));
  kv::MemoAddLine(Memo, QStringLiteral("角速度omiga(s^-1)：") + FloatToStr(r.angularSpeed));
  kv::MemoAddLine(Memo, QStringLiteral("转矩T(N*m)：") + FloatToStr(r.torque));
  kv::MemoAddLine(Memo, QStringLiteral("圆周力F1(N)：") + FloatToStr(r.circumferentialForce));
  kv::MemoAddLine(Memo, QStringLiteral("加速度α(m/s^2)：") + FloatToStr(r.acceleration));
  // Peripheral acceleration over radius: the fixed 13 m/s^2 on the default radius of 0.1 m gives
  // 130, whatever the speed field says.
  kv::MemoAddLine(Memo, QStringLiteral("角加速度ε(s^-2)：") + FloatToStr(r.angularAcceleration));
  kv::MemoAddLine(Memo, QStringLiteral("加速转矩Ta(N*m)：") + FloatToStr(r.accelerationTorque));
  kv::MemoAddLine(Memo, QStringLiteral("加速功率Ps(W)：") + FloatToStr(r.accelerationPower));
  kv::MemoAddLine(Memo, QStringLiteral("转动惯量J(kg*m^2)：") + FloatToStr(r.inertia));
  kv::MemoAddLine(Memo, QStringLiteral("飞轮矩GD2(M*m^2)：") + FloatToStr(r.flywheelMoment));
  kv::MemoAddLine(Memo, QStringLiteral("动能Ek(J)：") + FloatToStr(r.kineticEnergy));
  // Speed squared over radius: the defaults give about 2.74 m/s^2, and hence about 2.74 N of
  // centrifugal force on 1 kg.
  kv::MemoAddLine(Memo, QStringLiteral("径向加速度ar(m/s^2)：") + FloatToStr(r.radialAcceleration));
  kv::MemoAddLine(Memo, QStringLiteral("离心力Fc(N)：") + FloatToStr(r.centrifugalForce));
}

void TFrmRound::BtnClearClick() { Memo->clear(); }

void TFrmRound::BitBtn1Click() {
  // Silent is passed explicitly in place of the default for a closed record window.
  kv::RecordMemo(this, QStringLiteral("*****旋转运动数据计算*****"), Memo, kv::NoRecordWindow::Silent);
}
