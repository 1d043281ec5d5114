/*
 * Builds the nucleus radius dialog and runs its calculation. The constructor takes the mass number
 * field from NucleusCalculator, and the calculate handler reads that field, computes through the
 * same table and appends the input and the results to the memo. The formula and the output labels
 * come from the calculator, so this code holds only layout and text. The memo is also what the
 * save button hands to RecordMemo.
 */
#include "calc/atomic/UFrmAtomR.h"

#include <QCheckBox>
#include <QGroupBox>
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

// The constructor does not set this pointer, so it stays null until other code assigns it.
TFrmAtomR* FrmAtomR = nullptr;

TFrmAtomR::TFrmAtomR(QWidget* parent) : kv::CalcDialog(parent) {
  setObjectName(QStringLiteral("FrmAtomR"));
  setWindowTitle(QStringLiteral("原子核半径计算"));

  GroupBox1 = kv::AddGroup(this, "GroupBox1", QStringLiteral("原子核半径计算"), {8, 4, 389, 82});
  const kv::FieldColumns columns{10, 90, 98, 130, 3, 16};
  // The name is not one of the calculator's inputs: it is added with AddField and only copied into
  // the memo as text.
  EditName = kv::AddField(GroupBox1, columns, 21, nullptr, QStringLiteral("原子名称："), "EditName", QStringLiteral("氢（H）"));
  const kv::Calculator& calculator = kv::NucleusCalculator();
  EditM = kv::AddInputField(GroupBox1, columns, 50, nullptr, calculator.inputs[0]);
  BtnCalc = kv::AddButton(GroupBox1, "BtnCalc", QStringLiteral("计算(&C)"), {238, 19, 66, 25});
  BtnClear = kv::AddButton(GroupBox1, "BtnClear", QStringLiteral("清空结果区"), {308, 19, 74, 25});
  ChkAutoClear = kv::AddCheck(GroupBox1, "ChkAutoClear", QStringLiteral("自动清空结果区"), {240, 51, 140, 20}, true);

  GroupBox2 = kv::AddGroup(this, "GroupBox2", QStringLiteral("结果区"), {8, 90, 389, 156});
  Memo = kv::AddMemo(GroupBox2, QMargins(8, 18, 8, 8));

  BtnSaveClose = kv::AddButton(this, "BtnSaveClose", QStringLiteral("保存并退出"), {198, 254, 96, 28});
  BitBtn2 = kv::AddButton(this, "BitBtn2", QStringLiteral("关闭(&C)"), {301, 254, 96, 28});
  MakeCloseKind(BitBtn2);

  // The list copies the pointers, which have no initial value, so every widget in it must be
  // created above.
  kv::SetTabOrder({EditName, EditM, BtnCalc, BtnClear, ChkAutoClear, Memo, BtnSaveClose, BitBtn2});
  EditName->setFocus();

  kv::Connect(BtnCalc, &QPushButton::clicked, this, &TFrmAtomR::BtnCalcClick);
  kv::Connect(BtnClear, &QPushButton::clicked, this, &TFrmAtomR::BtnClearClick);
  kv::Connect(BtnSaveClose, &QPushButton::clicked, this, &TFrmAtomR::BtnSaveCloseClick);
  kv::OfferSweep(this, calculator);

  SetDesignedPosition(QPoint(358, 435));
  FinishDesign(405, 288);
}

// Clearing comes before the field is read, so the old block goes whatever the field holds; with
// the box unchecked, each run adds its block below the earlier ones.
void TFrmAtomR::BtnCalcClick() {
  if (ChkAutoClear->isChecked()) Memo->clear();
  const kv::Calculator& calculator = kv::NucleusCalculator();
  const kv::Calculation& nucleus = calculator.calculations.front();
  const std::vector<long double> results = nucleus.compute(kv::ReadInputs(this, calculator, nucleus));

  kv::MemoAddLine(Memo, QString(27, QLatin1Char('=')));
  kv::MemoAddLine(Memo, QStringLiteral("原子名称：") + EditName->text());
  // The mass number as typed.
  kv::MemoAddLine(Memo, kv::FieldLine(calculator.inputs[0].label, EditM));
  // Labels and values pair by index, so the calculation needs an output entry for each value it
  // returns.
  for (size_t i = 0; i < results.size(); ++i)
    kv::MemoAddLine(Memo, nucleus.outputs[i].label + kv::FloatToStr(results[i]));
}

void TFrmAtomR::BtnClearClick() { Memo->clear(); }

void TFrmAtomR::BtnSaveCloseClick() {
  kv::RecordMemo(this, QStringLiteral("*****原子核数据计算*****"), Memo, kv::NoRecordWindow::Silent);
}
