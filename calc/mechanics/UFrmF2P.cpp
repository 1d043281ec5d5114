/*
 * Builds a dialog that finds power, speed or force from the other two and logs the inputs and
 * results to a memo. The three calculate buttons share one routine, Calculate, and differ only in
 * the index they pass, which selects a calculation in the shared description. Results go to the
 * memo and not back into the fields. The save button hands the memo to the record output.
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
#include "core/formulas/MechanicsCalculator.h"
#include "forms/CalculatorFields.h"
#include "forms/SweepOffer.h"
#include "platform/Memo.h"

TFrmF2P* FrmF2P = nullptr;

namespace {

const QString kInputTitle = QStringLiteral("*****力与功率计算输入数据*****");
const QString kOutputTitle = QStringLiteral("*****力与功率计算输出数据*****");

}  // namespace

TFrmF2P::TFrmF2P(QWidget* parent) : kv::CalcDialog(parent) {
  setObjectName(QStringLiteral("FrmF2P"));
  setWindowTitle(QStringLiteral("力与功率的计算"));

  GroupBox1 = kv::AddGroup(this, "GroupBox1", QStringLiteral("力与功率的计算参数"), {8, 4, 300, 304});
  GroupBox2 = kv::AddGroup(this, "GroupBox2", QStringLiteral("结果区"), {316, 4, 342, 304});

  const kv::Calculator& calculator = kv::ForcePowerCalculator();
  const kv::FieldColumns columns{12, 118, 130, 156};
  EditF = kv::AddInputField(GroupBox1, columns, 28, "Label1", calculator.inputs[0]);
  EditV = kv::AddInputField(GroupBox1, columns, 60, "Label2", calculator.inputs[1]);
  BtnCalcP = kv::AddButton(GroupBox1, "BtnCalcP", QStringLiteral("计算功率P"), {130, 92, 156, 26});
  // Power is an input here, read when speed or force is wanted. A power found by BtnCalcP appears
  // in the memo only and has to be typed in to be used further.
  EditP = kv::AddInputField(GroupBox1, columns, 140, "Label3", calculator.inputs[2]);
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
  kv::OfferSweep(this, calculator);

  // The size repeats the margin of 8 beyond the lowest and rightmost widgets: 316 + 342 + 8 = 666
  // and 318 + 26 + 8 = 352.
  FinishDesign(666, 352);
}

// Everything is converted and computed before the memo is touched (the late variant).
void TFrmF2P::Calculate(int index) {
  const kv::Calculator& calculator = kv::ForcePowerCalculator();
  // The index is not checked, so it must be a valid position in the description's list; the click
  // handlers below pass 0, 1 and 2.
  const kv::Calculation& calculation = calculator.calculations[index];
  const std::vector<double> inputs = kv::ReadInputs(this, calculator, calculation);
  const std::vector<long double> results = calculation.compute(inputs);
  if (ChkClear->isChecked()) Memo->clear();
  kv::MemoAddLine(Memo, kInputTitle);
  // Prints just the inputs this calculation reads. If reads holds 0 and 2, the first and third
  // inputs are listed, each with the value at that same position.
  for (int read : calculation.reads) kv::MemoAddLine(Memo, calculator.inputs[read].label + kv::FloatToStr(inputs[read]));
  kv::MemoAddLine(Memo, kOutputTitle);
  for (size_t i = 0; i < results.size(); ++i)
    kv::MemoAddLine(Memo, calculation.outputs[i].label + kv::FloatToStr(results[i]));
}

// The index must match the button's caption: 0 is power, 1 is speed and 2 is force. Reordering the
// description's calculations would make the buttons compute the wrong quantity.
void TFrmF2P::BtnCalcPClick() { Calculate(0); }

void TFrmF2P::BtnCalcVClick() { Calculate(1); }

void TFrmF2P::BtnCalcFClick() { Calculate(2); }

void TFrmF2P::BtnClearClick() { Memo->clear(); }

void TFrmF2P::BtnSaveCloseClick() {
  // Records the memo as it stands; despite its caption the button calculates nothing.
  kv::RecordMemo(this, QStringLiteral("*****力与功率数据计算*****"), Memo, kv::NoRecordWindow::Silent);
}
