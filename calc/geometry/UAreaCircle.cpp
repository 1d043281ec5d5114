/*
 * Builds a circle dialog in which the diameter and radius fields update each other and the area is
 * computed on a button click. The three handlers use one shared description and differ in the
 * index of the calculation they run: 0 for the area, 1 after a diameter edit and 2 after a radius
 * edit. That order in the description must therefore be kept. The save button records the fields.
 */
#include "calc/geometry/UAreaCircle.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include "forms/FormBuilder.h"
#include "forms/RecordOutput.h"
#include "core/formulas/GeometryCalculator.h"
#include "forms/CalculatorFields.h"
#include "forms/SweepOffer.h"
#include "platform/Application.h"
#include "core/Conversions.h"

TFrmAreaCircle* FrmAreaCircle = nullptr;

TFrmAreaCircle::TFrmAreaCircle(QWidget* parent) : kv::CalcDialog(parent) {
  setObjectName(QStringLiteral("FrmAreaCircle"));
  setWindowTitle(QStringLiteral("圆的面积计算"));

  GroupBox1 = kv::AddGroup(this, "GroupBox1", QStringLiteral("计算区"), {8, 4, 259, 140});
  const kv::Calculator& calculator = kv::CircleAreaCalculator();
  const kv::FieldColumns columns{14, 66, 80, 164};
  EditD = kv::AddInputField(GroupBox1, columns, 22, "Label1", calculator.inputs[0]);
  EditR = kv::AddInputField(GroupBox1, columns, 50, "Label2", calculator.inputs[1]);
  // Holds a dash, not a number, until an area has been calculated.
  EditResult =
      kv::AddField(GroupBox1, columns, 78, "Label3", QStringLiteral("圆的面积："), "EditResult", QStringLiteral("-"));
  BtnCalcArea = kv::AddButton(GroupBox1, "BtnCalcArea", QStringLiteral("计算"), {80, 106, 90, 25});

  BtnCalc = kv::AddButton(this, "BtnCalc", QStringLiteral("保存结果并返回"), {56, 152, 112, 28});
  BitBtn2 = kv::AddButton(this, "BitBtn2", QStringLiteral("关闭(&C)"), {176, 152, 91, 28});
  MakeCloseKind(BitBtn2);

  // Connected after the default texts are in place: creating the form runs no change handler.
  kv::Connect(BtnCalcArea, &QPushButton::clicked, this, &TFrmAreaCircle::BtnCalcAreaClick);
  kv::Connect(EditD, &QLineEdit::textChanged, this, &TFrmAreaCircle::EditDChange);
  kv::Connect(EditR, &QLineEdit::textChanged, this, &TFrmAreaCircle::EditRChange);
  kv::Connect(BtnCalc, &QPushButton::clicked, this, &TFrmAreaCircle::BtnCalcClick);
  kv::OfferSweep(this, calculator);

  FinishDesign(275, 189);
}

void TFrmAreaCircle::BtnCalcAreaClick() {
  const kv::Calculator& calculator = kv::CircleAreaCalculator();
  kv::RunFieldCalculation(this, calculator, calculator.calculations[0]);
}

// The two fields echo each other through setText, which fires nothing when the text is
// already there; so an edit settles after at most a round trip or two.
void TFrmAreaCircle::EditDChange() {
  const kv::Calculator& calculator = kv::CircleAreaCalculator();
  // Typing 10 as the diameter puts 5 in the radius field; EditRChange then works back to 10, which
  // is already there, and the exchange ends.
  kv::RunFieldCalculation(this, calculator, calculator.calculations[1]);
}

void TFrmAreaCircle::EditRChange() {
  const kv::Calculator& calculator = kv::CircleAreaCalculator();
  kv::RunFieldCalculation(this, calculator, calculator.calculations[2]);
}

void TFrmAreaCircle::BtnCalcClick() {
  // Despite the handler's name this is the save step, and the area comes from BtnCalcAreaClick. It
  // asks for NoRecordWindow::Message, where the rectangle dialog passes Silent.
  kv::RecordOutput(this, QStringLiteral("*****圆形面积计算*******"),
                   kv::RecordFieldLines(this, kv::CircleAreaCalculator()),
                   kv::NoRecordWindow::Message, kv::Separator(25));
}
