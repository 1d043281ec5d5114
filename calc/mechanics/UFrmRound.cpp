/*
 * Takes the data of a rotating mass from five fields and writes a block of input lines and a block
 * of result lines into a memo. The labels, the order of reading and the formulas come from the
 * shared calculator description; the click handler only walks through it. The memo is the only
 * store of results: clearing empties it, and saving hands over its text rather than the fields.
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
#include "core/formulas/MechanicsCalculator.h"
#include "forms/CalculatorFields.h"
#include "forms/SweepOffer.h"
#include "platform/Memo.h"

TFrmRound* FrmRound = nullptr;

TFrmRound::TFrmRound(QWidget* parent) : kv::CalcDialog(parent) {
  setObjectName(QStringLiteral("FrmRound"));
  setWindowTitle(QStringLiteral("旋转运动计算"));

  GroupBox1 = kv::AddGroup(this, "GroupBox1", QStringLiteral("输入参数区"), {4, 2, 273, 417});
  GroupBox2 = kv::AddGroup(this, "GroupBox2", QStringLiteral("计算结果区"), {280, 2, 401, 417});

  const kv::Calculator& calculator = kv::RotationCalculator();
  const kv::FieldColumns columns{10, 136, 146, 115};
  // The index follows the description and not the row: the first row shows input 2, and inputs 0
  // and 1 come after it.
  EditRound = kv::AddInputField(GroupBox1, columns, 32, "Label1", calculator.inputs[2]);
  EditM = kv::AddInputField(GroupBox1, columns, 68, "Label2", calculator.inputs[0]);
  EditD = kv::AddInputField(GroupBox1, columns, 104, "Label3", calculator.inputs[1]);
  EditP = kv::AddInputField(GroupBox1, columns, 140, "Label4", calculator.inputs[3]);
  EditG = kv::AddInputField(GroupBox1, columns, 176, "Label5", calculator.inputs[4]);

  BtnClear = kv::AddButton(GroupBox1, "BtnClear", QStringLiteral("清空结果区"), {20, 340, 110, 28});
  BtnCalc = kv::AddButton(GroupBox1, "BtnCalc", QStringLiteral("计算(&A)"), {144, 340, 110, 28});
  ChkClear = kv::AddCheck(GroupBox1, "ChkClear", QStringLiteral("自动清空结果区"), {20, 382, 160, 22}, true);

  Memo = kv::AddMemo(GroupBox2);

  BitBtn1 = kv::AddButton(this, "BitBtn1", QStringLiteral("保存并退出"), {480, 423, 96, 26});
  BitBtn2 = kv::AddButton(this, "BitBtn2", QStringLiteral("关闭(&C)"), {585, 423, 96, 26});
  // BitBtn2 has no Connect call below, unlike the other buttons, so its closing rests on this
  // call.
  MakeCloseKind(BitBtn2);

  kv::Connect(BtnCalc, &QPushButton::clicked, this, &TFrmRound::BtnCalcClick);
  kv::Connect(BtnClear, &QPushButton::clicked, this, &TFrmRound::BtnClearClick);
  kv::Connect(BitBtn1, &QPushButton::clicked, this, &TFrmRound::BitBtn1Click);
  kv::OfferSweep(this, calculator);

  FinishDesign(685, 452);
}

void TFrmRound::BtnCalcClick() {
  // The memo is emptied before the fields are read, so earlier results are already gone if reading
  // then throws.
  if (ChkClear->isChecked()) Memo->clear();
  // Read in the order of the description, not in the order the fields are shown.
  const kv::Calculator& calculator = kv::RotationCalculator();
  const kv::Calculation& rotation = calculator.calculations.front();
  const std::vector<double> inputs = kv::ReadInputs(this, calculator, rotation);

  kv::MemoAddLine(Memo, QStringLiteral("*****旋转运动计算输入数据*****"));
  // The values are indexed by input number, not by position in reads: a read of 2 pairs the label
  // of input 2 with inputs[2].
  for (int read : rotation.reads) kv::MemoAddLine(Memo, calculator.inputs[read].label + kv::FloatToStr(inputs[read]));
  kv::MemoAddLine(Memo, QStringLiteral("*****旋转运动计算输出数据*****"));

  // Computed after the input lines: a faulting step leaves them in the memo.
  const std::vector<long double> results = rotation.compute(inputs);
  // Results and output descriptions are matched by position alone, so compute must return its
  // values in the order of outputs and no more of them than outputs has.
  for (size_t i = 0; i < results.size(); ++i)
    kv::MemoAddLine(Memo, rotation.outputs[i].label + kv::FloatToStr(results[i]));
}

void TFrmRound::BtnClearClick() { Memo->clear(); }

void TFrmRound::BitBtn1Click() {
  // With automatic clearing off, the memo can hold several calculations, and all of its text is
  // passed on.
  kv::RecordMemo(this, QStringLiteral("*****旋转运动数据计算*****"), Memo, kv::NoRecordWindow::Silent);
}
