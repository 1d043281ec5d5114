/*
 * Builds a dialog with force, mass and acceleration in three rows, where a row's button overwrites
 * its own field with the value that follows from the other two. The fields are both input and
 * output, so one result feeds the next calculation through its displayed text. The record button
 * passes on the three texts as they stand, whether typed or calculated.
 */
#include "calc/mechanics/UFrmFMa.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include "forms/FormBuilder.h"
#include "forms/RecordOutput.h"
#include "core/formulas/Mechanics.h"
#include "core/formulas/Upycalc.h"
#include "platform/Application.h"
#include "core/Conversions.h"

TFrmFMa* FrmFMa = nullptr;

TFrmFMa::TFrmFMa(QWidget* parent) : kv::CalcDialog(parent) {
  setObjectName(QStringLiteral("FrmFMa"));
  setWindowTitle(QStringLiteral("力与加速度计算"));

  GroupBox1 = kv::AddGroup(this, "GroupBox1", QStringLiteral("力与加速度计算"), {8, 4, 356, 116});
  // Each row: a caption and its field, and the button that calculates that field.
  const kv::FieldColumns columns{10, 134, 144, 110};
  EditF = kv::AddField(GroupBox1, columns, 24, "Label1", QStringLiteral("力的大小（N）："), "EditF", QStringLiteral("1.0"));
  BtnF = kv::AddButton(GroupBox1, "BtnF", QStringLiteral("计算力"), {262, 22, 84, 25});
  EditM = kv::AddField(GroupBox1, columns, 55, "Label2", QStringLiteral("质量的大小（kg）："), "EditM",
                       QStringLiteral("1.0"));
  BtnCalcM = kv::AddButton(GroupBox1, "BtnCalcM", QStringLiteral("计算质量"), {262, 53, 84, 25});
  // The dash is not a number: until an acceleration is typed or calculated, the force and mass
  // buttons throw EConvertError and change nothing.
  EditA = kv::AddField(GroupBox1, columns, 86, "Label3", QStringLiteral("加速度大小（m/s^2）："), "EditA",
                       QStringLiteral("-"));
  BtnCalcA = kv::AddButton(GroupBox1, "BtnCalcA", QStringLiteral("计算加速度"), {262, 84, 84, 25});

  BtnSaveClose = kv::AddButton(this, "BtnSaveClose", QStringLiteral("保存并退出"), {174, 128, 90, 25});
  BtnClose = kv::AddButton(this, "BtnClose", QStringLiteral("退出"), {274, 128, 90, 25});

  kv::Connect(BtnCalcA, &QPushButton::clicked, this, &TFrmFMa::BtnCalcAClick);
  kv::Connect(BtnF, &QPushButton::clicked, this, &TFrmFMa::BtnFClick);
  kv::Connect(BtnCalcM, &QPushButton::clicked, this, &TFrmFMa::BtnCalcMClick);
  kv::Connect(BtnSaveClose, &QPushButton::clicked, this, &TFrmFMa::BtnSaveCloseClick);
  kv::Connect(BtnClose, &QPushButton::clicked, this, &TFrmFMa::BtnCloseClick);

  FinishDesign(372, 160);
}

void TFrmFMa::BtnCalcAClick() {
  const double f = kv::StrToFloat(EditF->text());
  const double m = kv::StrToFloat(EditM->text());
  // 10 N on 4 kg shows 2.5. Only 15 significant digits survive in the text: 1 N on 3 kg shows
  // 0.333333333333333, and calculating the force back from that gives 0.999999999999999.
  EditA->setText(kv::FloatToStr(kv::Acceleration(f, m)));
}

void TFrmFMa::BtnFClick() {
  const double m = kv::StrToFloat(EditM->text());
  const double a = kv::StrToFloat(EditA->text());
  // The inverse of the acceleration step: 4 kg at 2.5 m/s^2 puts 10 into the force field,
  // replacing what was typed there.
  EditF->setText(kv::FloatToStr(CalcForce(m, a)));
}

void TFrmFMa::BtnCalcMClick() {
  const double f = kv::StrToFloat(EditF->text());
  const double a = kv::StrToFloat(EditA->text());
  // Needs a force and an acceleration that both convert; the old mass text is not read, so it may
  // be anything.
  EditM->setText(kv::FloatToStr(CalcMass(f, a)));
}

void TFrmFMa::BtnSaveCloseClick() {
  // Mass comes first in the record although the form shows force first.
  kv::RecordOutput(this, QStringLiteral("*****物体力与加速度计算*****"),
                   {kv::FieldLine(QStringLiteral("物体的质量（kg）："), EditM),
                    kv::FieldLine(QStringLiteral("物体的力（N）："), EditF),
                    kv::FieldLine(QStringLiteral("物体的加速度（m/s^2）："), EditA)},
                   kv::NoRecordWindow::Silent);
}

void TFrmFMa::BtnCloseClick() { close(); }
