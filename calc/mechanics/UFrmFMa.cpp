/*
 * Shows force, mass and acceleration in one row each and computes any one of them from the other
 * two. The constructor builds the fields from the shared calculator description, and each
 * calculate button hands one entry of that description's calculations to the common field routine,
 * so no formula appears here. Saving builds its lines from the same description, which keeps the
 * fields, the calculations and the record in step.
 */
#include "calc/mechanics/UFrmFMa.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include "forms/FormBuilder.h"
#include "forms/RecordOutput.h"
#include "core/formulas/MechanicsCalculator.h"
#include "forms/CalculatorFields.h"
#include "forms/SweepOffer.h"
#include "platform/Application.h"
#include "core/Conversions.h"

TFrmFMa* FrmFMa = nullptr;

TFrmFMa::TFrmFMa(QWidget* parent) : kv::CalcDialog(parent) {
  setObjectName(QStringLiteral("FrmFMa"));
  setWindowTitle(QStringLiteral("力与加速度计算"));

  GroupBox1 = kv::AddGroup(this, "GroupBox1", QStringLiteral("力与加速度计算"), {8, 4, 356, 116});
  // Each row: a caption and its field, and the button that calculates that field.
  const kv::Calculator& calculator = kv::ForceAccelerationCalculator();
  const kv::FieldColumns columns{10, 134, 144, 110};
  // The rows run force, mass, acceleration, but the description lists mass as input 0, force as 1
  // and acceleration as 2, so the index must follow the quantity and not the row.
  EditF = kv::AddInputField(GroupBox1, columns, 24, "Label1", calculator.inputs[1]);
  BtnF = kv::AddButton(GroupBox1, "BtnF", QStringLiteral("计算力"), {262, 22, 84, 25});
  EditM = kv::AddInputField(GroupBox1, columns, 55, "Label2", calculator.inputs[0]);
  BtnCalcM = kv::AddButton(GroupBox1, "BtnCalcM", QStringLiteral("计算质量"), {262, 53, 84, 25});
  EditA = kv::AddInputField(GroupBox1, columns, 86, "Label3", calculator.inputs[2]);
  BtnCalcA = kv::AddButton(GroupBox1, "BtnCalcA", QStringLiteral("计算加速度"), {262, 84, 84, 25});

  BtnSaveClose = kv::AddButton(this, "BtnSaveClose", QStringLiteral("保存并退出"), {174, 128, 90, 25});
  BtnClose = kv::AddButton(this, "BtnClose", QStringLiteral("退出"), {274, 128, 90, 25});

  kv::Connect(BtnCalcA, &QPushButton::clicked, this, &TFrmFMa::BtnCalcAClick);
  kv::Connect(BtnF, &QPushButton::clicked, this, &TFrmFMa::BtnFClick);
  kv::Connect(BtnCalcM, &QPushButton::clicked, this, &TFrmFMa::BtnCalcMClick);
  kv::Connect(BtnSaveClose, &QPushButton::clicked, this, &TFrmFMa::BtnSaveCloseClick);
  kv::Connect(BtnClose, &QPushButton::clicked, this, &TFrmFMa::BtnCloseClick);
  kv::OfferSweep(this, calculator);

  FinishDesign(372, 160);
}

void TFrmFMa::BtnCalcAClick() {
  const kv::Calculator& calculator = kv::ForceAccelerationCalculator();
  kv::RunFieldCalculation(this, calculator, calculator.calculations[2]);
}

void TFrmFMa::BtnFClick() {
  const kv::Calculator& calculator = kv::ForceAccelerationCalculator();
  // The calculations have an order of their own: 0 gives force, 1 mass, 2 acceleration. Force is
  // therefore input 1 but calculation 0, and the two indexes must not be swapped.
  kv::RunFieldCalculation(this, calculator, calculator.calculations[0]);
}

void TFrmFMa::BtnCalcMClick() {
  const kv::Calculator& calculator = kv::ForceAccelerationCalculator();
  kv::RunFieldCalculation(this, calculator, calculator.calculations[1]);
}

void TFrmFMa::BtnSaveCloseClick() {
  // The lines are made when the button is clicked, from the description that also named the
  // fields, so a changed input list reaches the record without an edit here.
  kv::RecordOutput(this, QStringLiteral("*****物体力与加速度计算*****"),
                   kv::RecordFieldLines(this, kv::ForceAccelerationCalculator()),
                   kv::NoRecordWindow::Silent);
}

void TFrmFMa::BtnCloseClick() { close(); }
