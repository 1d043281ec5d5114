/*
 * Builds a dialog that solves the relation between force, speed and power for whichever of the
 * three the user asks for. The three calculation handlers follow one path: convert two fields,
 * compute the third quantity, then pass the input and output lines to WriteBlock, which alone adds
 * text to the memo. Results go to the memo and not back into the fields. The save button records
 * the memo's current text.
 */
#include "calc/mechanics/UFrmF2P.h"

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

// The constructor does not assign this pointer; it stays null until the creator of the form sets
// it.
TFrmF2P* FrmF2P = nullptr;

namespace {

// Shared headings, so that the blocks of the three calculations look alike when they stack up in
// the memo.
const QString kInputTitle = QStringLiteral("*****力与功率计算输入数据*****");
const QString kOutputTitle = QStringLiteral("*****力与功率计算输出数据*****");

}  // namespace

TFrmF2P::TFrmF2P(QWidget* parent) : kv::CalcDialog(parent) {
  setObjectName(QStringLiteral("FrmF2P"));
  setWindowTitle(QStringLiteral("力与功率的计算"));

  GroupBox1 = kv::AddGroup(this, "GroupBox1", QStringLiteral("力与功率的计算参数"), {8, 4, 300, 304});
  GroupBox2 = kv::AddGroup(this, "GroupBox2", QStringLiteral("结果区"), {316, 4, 342, 304});

  const kv::FieldColumns columns{12, 118, 130, 156};
  EditF = kv::AddField(GroupBox1, columns, 28, "Label1", QStringLiteral("力的大小F(N)："), "EditF", QStringLiteral("1.0"));
  EditV = kv::AddField(GroupBox1, columns, 60, "Label2", QStringLiteral("速度v(m/s)："), "EditV", QStringLiteral("1.0"));
  BtnCalcP = kv::AddButton(GroupBox1, "BtnCalcP", QStringLiteral("计算功率P"), {130, 92, 156, 26});
  // This field is input for the speed and force buttons. Calculating the power does not update it,
  // so a computed power must be typed in here before it can be used further.
  EditP = kv::AddField(GroupBox1, columns, 140, "Label3", QStringLiteral("试算的功率P(W)："), "EditP", QStringLiteral("1.0"));
  BtnCalcV = kv::AddButton(GroupBox1, "BtnCalcV", QStringLiteral("根据功率和力计算速度"), {130, 172, 156, 26});
  BtnCalcF = kv::AddButton(GroupBox1, "BtnCalcF", QStringLiteral("根据功率和速度计算力"), {130, 206, 156, 26});
  ChkClear = kv::AddCheck(GroupBox1, "ChkClear", QStringLiteral("自动清空显示区"), {12, 268, 150, 22}, true);
  BtnClear = kv::AddButton(GroupBox1, "BtnClear", QStringLiteral("清空显示区"), {196, 266, 90, 26});

  Memo = kv::AddMemo(GroupBox2);

  BtnSaveClose = kv::AddButton(this, "BtnSaveClose", QStringLiteral("计算并保存"), {466, 318, 90, 26});
  BtnClose = kv::AddButton(this, "BtnClose", QStringLiteral("关闭(&C)"), {566, 318, 92, 26});
  MakeCloseKind(BtnClose);

  kv::Connect(BtnCalcP, &QPushButton::clicked, this, &TFrmF2P::BtnCalcPClick);
  kv::Connect(BtnCalcV, &QPushButton::clicked, this, &TFrmF2P::BtnCalcVClick);
  kv::Connect(BtnCalcF, &QPushButton::clicked, this, &TFrmF2P::BtnCalcFClick);
  kv::Connect(BtnClear, &QPushButton::clicked, this, &TFrmF2P::BtnClearClick);
  kv::Connect(BtnSaveClose, &QPushButton::clicked, this, &TFrmF2P::BtnSaveCloseClick);

  FinishDesign(666, 352);
}

// Writes one block: input title, input lines, output title, output lines. Callers must finish
// converting and computing before the call, because the memo may be emptied at once.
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
  const kv::Power result = kv::PowerOf(f, v);
  // Nm/s, W and J/s are the same unit, so one text serves three lines and just the horsepower
  // differs. For 1 N at 1 m/s they show 1, and the metric horsepower is about 0.00136.
  const QString power = kv::FloatToStr(result.watts);
  WriteBlock({QStringLiteral("力的大小F（N）：") + kv::FloatToStr(f), QStringLiteral("速度V（m/s）：") + kv::FloatToStr(v)},
             {QStringLiteral("功率（Nm/s）：") + power, QStringLiteral("功率（W）：") + power,
              QStringLiteral("功率（J/s）：") + power, QStringLiteral("功率（Hp）：") + kv::FloatToStr(result.horsepower)});
}

void TFrmF2P::BtnCalcVClick() {
  const double f = kv::StrToFloat(EditF->text());
  const double p = kv::StrToFloat(EditP->text());
  // Speed is power over force: 100 W and 20 N give 5 m/s. The speed field is not read, so bad text
  // there does not matter.
  const double v = kv::SpeedFromPower(p, f);
  WriteBlock({QStringLiteral("力的大小F（N）：") + kv::FloatToStr(f), QStringLiteral("功率P（W）：") + kv::FloatToStr(p)},
             {QStringLiteral("速度（m/s）：") + kv::FloatToStr(v)});
}

void TFrmF2P::BtnCalcFClick() {
  const double v = kv::StrToFloat(EditV->text());
  const double p = kv::StrToFloat(EditP->text());
  // The same relation solved for force: 100 W at 5 m/s gives 20 N. Here the force field is left
  // unread.
  const double f = kv::ForceFromPower(p, v);
  WriteBlock({QStringLiteral("速度V（m/s）：") + kv::FloatToStr(v), QStringLiteral("功率P（W）：") + kv::FloatToStr(p)},
             {QStringLiteral("力的大小F（N）：") + kv::FloatToStr(f)});
}

void TFrmF2P::BtnClearClick() { Memo->clear(); }

void TFrmF2P::BtnSaveCloseClick() {
  // Records the memo as it stands; despite its caption the button calculates nothing.
  kv::RecordMemo(this, QStringLiteral("*****力与功率数据计算*****"), Memo, kv::NoRecordWindow::Silent);
}
