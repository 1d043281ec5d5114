/*
 * Builds the particle scattering dialog and runs its calculation. Both the constructor and the
 * calculate handler work from ScatteringCalculator: its input table supplies the fields and their
 * labels, its first calculation the results. Positions in that table tie the two together, so the
 * fields, the echo of the inputs and the printed speed all depend on its order. Results gather in
 * the memo, which the save button passes to RecordMemo.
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
#include "core/formulas/AtomicCalculator.h"
#include "forms/CalculatorFields.h"
#include "forms/SweepOffer.h"
#include "platform/Memo.h"

TFrmLuAtom* FrmLuAtom = nullptr;

TFrmLuAtom::TFrmLuAtom(QWidget* parent) : kv::CalcDialog(parent) {
  setObjectName(QStringLiteral("FrmLuAtom"));
  setWindowTitle(QStringLiteral("卢瑟福粒子散射"));

  GroupBox1 = kv::AddGroup(this, "GroupBox1", QStringLiteral("参数输入区"), {8, 8, 340, 320});
  // Shown in another order than the dialog reads them.
  const kv::Calculator& calculator = kv::ScatteringCalculator();
  const kv::FieldColumns columns{10, 140, 150, 176, 3, 16};
  // The index picks the quantity and the y value the row, so the rows from top to bottom are
  // inputs 3, 1, 0 and 2. Reordering the table would put another quantity behind these members.
  EditV = kv::AddInputField(GroupBox1, columns, 28, nullptr, calculator.inputs[3]);
  EditQ = kv::AddInputField(GroupBox1, columns, 62, nullptr, calculator.inputs[1]);
  EditLiziM = kv::AddInputField(GroupBox1, columns, 96, nullptr, calculator.inputs[0]);
  EditCoreQ = kv::AddInputField(GroupBox1, columns, 130, nullptr, calculator.inputs[2]);
  BitBtn4 = kv::AddButton(GroupBox1, "BitBtn4", QStringLiteral("清空结果区"), {40, 180, 115, 32});
  BtnCalc = kv::AddButton(GroupBox1, "BtnCalc", QStringLiteral("计算"), {185, 180, 115, 32});
  ChkAutoClear = kv::AddCheck(GroupBox1, "ChkAutoClear", QStringLiteral("自动清空结果区"), {40, 228, 200, 20}, true);

  GroupBox2 = kv::AddGroup(this, "GroupBox2", QStringLiteral("计算结果区"), {356, 8, 395, 320});
  Memo = kv::AddMemo(GroupBox2);

  BitBtn1 = kv::AddButton(this, "BitBtn1", QStringLiteral("保存并关闭"), {521, 336, 110, 32});
  BitBtn2 = kv::AddButton(this, "BitBtn2", QStringLiteral("关闭(&C)"), {641, 336, 110, 32});
  MakeCloseKind(BitBtn2);

  // Tab does not follow the rows: it goes from EditCoreQ to the buttons and the check box, and
  // reaches EditLiziM only after them.
  kv::SetTabOrder({EditV, EditQ, EditCoreQ, BtnCalc, BitBtn4, ChkAutoClear, EditLiziM, Memo, BitBtn1, BitBtn2});
  EditV->setFocus();

  kv::Connect(BtnCalc, &QPushButton::clicked, this, &TFrmLuAtom::BtnCalcClick);
  kv::Connect(BitBtn4, &QPushButton::clicked, this, &TFrmLuAtom::BitBtn4Click);
  kv::Connect(BitBtn1, &QPushButton::clicked, this, &TFrmLuAtom::BitBtn1Click);
  kv::OfferSweep(this, calculator);

  // The result group ends at 356 + 395 = 751 and the bottom buttons at 336 + 32 = 368; a margin of
  // 8 on each gives 759 by 376.
  FinishDesign(759, 376);
}

void TFrmLuAtom::BtnCalcClick() {
  if (ChkAutoClear->isChecked()) Memo->clear();
  const kv::Calculator& calculator = kv::ScatteringCalculator();
  const kv::Calculation& scattering = calculator.calculations.front();
  const std::vector<double> inputs = kv::ReadInputs(this, calculator, scattering);
  const std::vector<long double> results = scattering.compute(inputs);

  kv::MemoAddLine(Memo, QStringLiteral("卢瑟福散射试验"));
  kv::MemoAddLine(Memo, QString(27, QLatin1Char('=')));
  // The mass and the charge numbers as typed, the speed as read.
  for (int input : {0, 1, 2}) {
    // The field is looked up from its table entry, so the loop prints EditLiziM, EditQ and
    // EditCoreQ in that order, unlike the rows on screen.
    const kv::CalcInput& typed = calculator.inputs[input];
    kv::MemoAddLine(Memo, kv::FieldLine(typed.label, kv::InputField(this, typed)));
  }
  // The values read have the same positions as calculator.inputs, so index 3 is the speed in both;
  // the number is formatted again and may look different from what was typed.
  kv::MemoAddLine(Memo, calculator.inputs[3].label + kv::FloatToStr(inputs[3]));
  for (size_t i = 0; i < results.size(); ++i)
    kv::MemoAddLine(Memo, scattering.outputs[i].label + kv::FloatToStr(results[i]));
}

void TFrmLuAtom::BitBtn4Click() { Memo->clear(); }

void TFrmLuAtom::BitBtn1Click() {
  kv::RecordMemo(this, QStringLiteral("*****原子α粒子散射数据计算*****"), Memo, kv::NoRecordWindow::Silent);
}
