/*
 * Builds a rectangle dialog with two input fields and a result field. The calculate button runs
 * the first calculation of the shared description on the dialog's fields, and the save button
 * sends the field lines to the record output without calculating again.
 */
#include "calc/geometry/UAreaRetangle.h"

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

TFrmAreaRetangle* FrmAreaRetangle = nullptr;

TFrmAreaRetangle::TFrmAreaRetangle(QWidget* parent) : kv::CalcDialog(parent) {
  setObjectName(QStringLiteral("FrmAreaRetangle"));
  setWindowTitle(QStringLiteral("矩形面积计算"));

  GroupBox1 = kv::AddGroup(this, "GroupBox1", QStringLiteral("计算区"), {8, 4, 337, 124});
  const kv::Calculator& calculator = kv::RectangleAreaCalculator();
  const kv::FieldColumns columns{14, 80, 94, 145};
  EditLen = kv::AddInputField(GroupBox1, columns, 24, "Label1", calculator.inputs[0]);
  EditWidth = kv::AddInputField(GroupBox1, columns, 55, "Label2", calculator.inputs[1]);
  // Not an input of the description, so its label, name and starting dash are given here.
  EditArea = kv::AddField(GroupBox1, columns, 86, "Label3", QStringLiteral("矩形的面积："), "EditArea", QStringLiteral("-"));
  BtnCalc = kv::AddButton(GroupBox1, "BtnCalc", QStringLiteral("计算"), {249, 85, 75, 23});

  BitBtn1 = kv::AddButton(this, "BitBtn1", QStringLiteral("记录并退出"), {134, 138, 100, 28});
  BitBtn2 = kv::AddButton(this, "BitBtn2", QStringLiteral("关闭(&Close)"), {242, 138, 103, 28});
  MakeCloseKind(BitBtn2);

  kv::Connect(BtnCalc, &QPushButton::clicked, this, &TFrmAreaRetangle::BtnCalcClick);
  kv::Connect(BitBtn1, &QPushButton::clicked, this, &TFrmAreaRetangle::BitBtn1Click);
  kv::OfferSweep(this, calculator);

  // The width repeats the left margin on the right of GroupBox1: 8 + 337 + 8 = 353.
  FinishDesign(353, 176);
}

void TFrmAreaRetangle::BtnCalcClick() {
  const kv::Calculator& calculator = kv::RectangleAreaCalculator();
  // No change handler is connected to the edits, so a new length or width has no effect on the
  // area until this runs.
  kv::RunFieldCalculation(this, calculator, calculator.calculations.front());
}

void TFrmAreaRetangle::BitBtn1Click() {
  kv::RecordOutput(this, QStringLiteral("*****矩形面积计算*****"),
                   kv::RecordFieldLines(this, kv::RectangleAreaCalculator()), kv::NoRecordWindow::Silent);
}
