/*
 * Computes the kinetic energy and momentum of a body from its mass and speed. The two inputs come
 * from the shared calculator description, whose first calculation is run by the common field
 * routine on a click. Saving builds its lines from that same description, so the handlers hold no
 * formula and no copy of the values.
 */
#include "calc/mechanics/UPCalc.h"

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

TFrmPCalc* FrmPCalc = nullptr;

TFrmPCalc::TFrmPCalc(QWidget* parent) : kv::CalcDialog(parent) {
  setObjectName(QStringLiteral("FrmPCalc"));
  setWindowTitle(QStringLiteral("能量计算"));

  GroupBox1 = kv::AddGroup(this, "GroupBox1", QStringLiteral("计算栏目"), {8, 4, 358, 122});
  const kv::Calculator& calculator = kv::EnergyCalculator();
  const kv::FieldColumns columns{10, 118, 128, 128};
  EditM = kv::AddInputField(GroupBox1, columns, 20, "Label1", calculator.inputs[0]);
  EditV = kv::AddInputField(GroupBox1, columns, 45, "Label2", calculator.inputs[1]);
  // The two results are not among the description's inputs, so their captions and object names are
  // spelled out here instead of being taken from it.
  EditE = kv::AddField(GroupBox1, columns, 70, "Label3", QStringLiteral("物体动能（J）："), "EditE", QStringLiteral("-"));
  EditP = kv::AddField(GroupBox1, columns, 95, "Label4", QStringLiteral("物体动量(kgm/s)："), "EditP", QStringLiteral("-"));
  BtnCalc = kv::AddButton(GroupBox1, "BtnCalc", QStringLiteral("计算"), {268, 20, 80, 46});

  BtnSaveClose = kv::AddButton(this, "BtnSaveClose", QStringLiteral("保存并关闭"), {176, 133, 90, 25});
  BtnClose = kv::AddButton(this, "BtnClose", QStringLiteral("关闭"), {276, 133, 90, 25});

  kv::Connect(BtnCalc, &QPushButton::clicked, this, &TFrmPCalc::BtnCalcClick);
  kv::Connect(BtnSaveClose, &QPushButton::clicked, this, &TFrmPCalc::BtnSaveCloseClick);
  kv::Connect(BtnClose, &QPushButton::clicked, this, &TFrmPCalc::BtnCloseClick);
  kv::OfferSweep(this, calculator);

  FinishDesign(374, 164);
}

void TFrmPCalc::BtnCalcClick() {
  const kv::Calculator& calculator = kv::EnergyCalculator();
  // One calculation serves both results, so there is a single button and no index to choose.
  kv::RunFieldCalculation(this, calculator, calculator.calculations.front());
}

void TFrmPCalc::BtnSaveCloseClick() {
  kv::RecordOutput(this, QStringLiteral("*****物体动能动量计算*****"),
                   kv::RecordFieldLines(this, kv::EnergyCalculator()),
                   kv::NoRecordWindow::Silent);
}

void TFrmPCalc::BtnCloseClick() { close(); }
