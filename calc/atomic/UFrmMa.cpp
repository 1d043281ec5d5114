/*
 * Builds the dialog for the absolute mass of an atom and runs its calculation.
 * AtomicMassCalculator supplies the two inputs and the formula; the calculate handler reads the
 * fields, computes, and writes a block of inputs followed by a block with the result to the memo.
 * The memo keeps earlier runs unless the check box or the clear button empties it, and the save
 * button passes it to RecordMemo.
 */
#include "calc/atomic/UFrmMa.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "forms/FormBuilder.h"
#include "forms/RecordOutput.h"
#include "platform/Application.h"
#include "core/Conversions.h"
#include "core/formulas/AtomicCalculator.h"
#include "forms/CalculatorFields.h"
#include "forms/SweepOffer.h"
#include "platform/Memo.h"

TFrmMa* FrmMa = nullptr;

TFrmMa::TFrmMa(QWidget* parent) : kv::CalcDialog(parent) {
  setObjectName(QStringLiteral("FrmMa"));
  setWindowTitle(QStringLiteral("原子的绝对质量"));

  GroupBox1 = kv::AddGroup(this, "GroupBox1", QStringLiteral("输入参数"), {8, 8, 193, 328});
  const kv::Calculator& calculator = kv::AtomicMassCalculator();
  EditA = kv::AddInputField(GroupBox1, {10, 60, 62, 100, 3, 16}, 28, nullptr, calculator.inputs[0]);
  kv::AddUnit(GroupBox1, EditA, QStringLiteral("克"), {167, 31, 16, 16});
  // This caption sits above its field instead of beside it, so label and edit are added
  // separately, and NameByCaption then links them. The label ends at 64 + 16 = 80, leaving 4
  // pixels before the edit at 84.
  QLabel* n0Caption = kv::AddLabel(GroupBox1, nullptr, calculator.inputs[1].caption, {10, 64, 173, 16});
  EditN0 = kv::AddEdit(GroupBox1, calculator.inputs[1].field, calculator.inputs[1].defaultText, {10, 84, 173, 21});
  kv::NameByCaption(n0Caption, EditN0);
  BtnCalc = kv::AddButton(GroupBox1, "BtnCalc", QStringLiteral("计算"), {85, 124, 98, 30});
  BitBtn1 = kv::AddButton(GroupBox1, "BitBtn1", QStringLiteral("清除结果"), {85, 162, 98, 30});
  ChkAutoClear =
      kv::AddCheck(GroupBox1, "ChkAutoClear", QStringLiteral("每次计算时自动清除旧记录"), {10, 206, 176, 20}, true);

  GroupBox2 = kv::AddGroup(this, "GroupBox2", QStringLiteral("计算结果区"), {209, 8, 330, 328});
  Memo = kv::AddMemo(GroupBox2);

  BtnSaveClose = kv::AddButton(this, "BtnSaveClose", QStringLiteral("保存并退出"), {322, 344, 105, 30});
  BtnClose = kv::AddButton(this, "BtnClose", QStringLiteral("关闭(&C)"), {434, 344, 105, 30});
  MakeCloseKind(BtnClose);

  // EditN0 comes first in the tab order and takes the focus, although EditA is the upper field.
  kv::SetTabOrder({EditN0, EditA, BtnCalc, BitBtn1, ChkAutoClear, Memo, BtnSaveClose, BtnClose});
  // The dialog is not shown yet; Qt gives the field the focus once the window becomes active.
  EditN0->setFocus();

  kv::Connect(BtnCalc, &QPushButton::clicked, this, &TFrmMa::BtnCalcClick);
  kv::Connect(BitBtn1, &QPushButton::clicked, this, &TFrmMa::BitBtn1Click);
  kv::Connect(BtnSaveClose, &QPushButton::clicked, this, &TFrmMa::BtnSaveCloseClick);
  kv::OfferSweep(this, calculator);

  FinishDesign(547, 384);
}

void TFrmMa::BtnCalcClick() {
  if (ChkAutoClear->isChecked()) Memo->clear();
  const kv::Calculator& calculator = kv::AtomicMassCalculator();
  const kv::Calculation& mass = calculator.calculations.front();
  const std::vector<double> inputs = kv::ReadInputs(this, calculator, mass);
  const std::vector<long double> results = mass.compute(inputs);

  kv::MemoAddLine(Memo, QStringLiteral("*****原子绝对质量计算输入数据*****"));
  // The entries of reads are positions in calculator.inputs, and the values use the same
  // positions: an entry of 1 takes label 1 and value 1, wherever it stands in reads. The memo
  // shows the numbers as read, not the typed text.
  for (int read : mass.reads) kv::MemoAddLine(Memo, calculator.inputs[read].label + kv::FloatToStr(inputs[read]));
  kv::MemoAddLine(Memo, QStringLiteral("*****原子绝对质量计算输出数据*****"));
  // Only the first result is printed, so compute must return at least one value.
  kv::MemoAddLine(Memo, mass.outputs[0].label + kv::FloatToStr(results[0]));
}

void TFrmMa::BitBtn1Click() { Memo->clear(); }

void TFrmMa::BtnSaveCloseClick() {
  kv::RecordMemo(this, QStringLiteral("*****原子绝对质量数据计算*****"), Memo, kv::NoRecordWindow::Silent);
}
