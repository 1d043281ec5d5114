/*
 * Builds an ellipse dialog that computes an area from two axis fields and writes it as one line to
 * a memo. A calculate click reads and computes first and touches the memo last, so an exception on
 * the way changes nothing on screen. The formula and the labels come from the shared description,
 * and the save button hands the memo to the record output.
 */
#include "calc/geometry/UFrmEll.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "forms/FormBuilder.h"
#include "forms/RecordOutput.h"
#include "platform/Application.h"
#include "core/Conversions.h"
#include "core/formulas/GeometryCalculator.h"
#include "forms/CalculatorFields.h"
#include "forms/SweepOffer.h"
#include "platform/Memo.h"

TFrmEll* FrmEll = nullptr;

TFrmEll::TFrmEll(QWidget* parent) : kv::CalcDialog(parent) {
  setObjectName(QStringLiteral("FrmEll"));
  setWindowTitle(QStringLiteral("椭圆面积计算"));

  GroupBox1 = kv::AddGroup(this, "GroupBox1", QStringLiteral("参数区"), {8, 4, 204, 202});
  const kv::Calculator& calculator = kv::EllipseAreaCalculator();
  const kv::FieldColumns columns{12, 80, 92, 100};
  EditA = kv::AddInputField(GroupBox1, columns, 26, "Label1", calculator.inputs[0]);
  EditB = kv::AddInputField(GroupBox1, columns, 58, "Label2", calculator.inputs[1]);
  BtnCalc = kv::AddButton(GroupBox1, "BtnCalc", QStringLiteral("计算"), {92, 92, 90, 25});
  ChkClear = kv::AddCheck(GroupBox1, "ChkClear", QStringLiteral("自动清除上一次的结果"), {12, 130, 184, 20}, true);
  BtnClear = kv::AddButton(GroupBox1, "BtnClear", QStringLiteral("清除结果"), {12, 166, 90, 25});

  GroupBox2 = kv::AddGroup(this, "GroupBox2", QStringLiteral("结果区"), {220, 4, 264, 202});
  // This memo follows the box's content area, wherever the style puts the box's title.
  auto* fill = new QVBoxLayout(GroupBox2);
  fill->setContentsMargins(6, 4, 6, 6);
  // AddMemo is not handed the layout and can reach it only through GroupBox2, so the layout has to
  // be installed on the box before this call.
  Memo = kv::AddMemo(GroupBox2);

  BtnSave = kv::AddButton(this, "BtnSave", QStringLiteral("保存并退出"), {296, 214, 90, 28});
  BtnClose = kv::AddButton(this, "BtnClose", QStringLiteral("关闭"), {394, 214, 90, 28});

  kv::Connect(BtnCalc, &QPushButton::clicked, this, &TFrmEll::BtnCalcClick);
  kv::Connect(BtnClear, &QPushButton::clicked, this, &TFrmEll::BtnClearClick);
  kv::Connect(BtnSave, &QPushButton::clicked, this, &TFrmEll::BtnSaveClick);
  kv::Connect(BtnClose, &QPushButton::clicked, this, &TFrmEll::BtnCloseClick);
  kv::OfferSweep(this, calculator);

  FinishDesign(492, 251);
}

void TFrmEll::BtnCalcClick() {
  const kv::Calculator& calculator = kv::EllipseAreaCalculator();
  const kv::Calculation& area = calculator.calculations.front();
  const std::vector<long double> results = area.compute(kv::ReadInputs(this, calculator, area));
  // Late clearing: a failed conversion or calculation leaves the old lines in place.
  if (ChkClear->isChecked()) Memo->clear();
  // Adds one line per click: with ChkClear off, the areas of successive ellipses collect below
  // each other. The description must supply at least one output.
  kv::MemoAddLine(Memo, area.outputs[0].label + kv::FloatToStr(results[0]));
}

void TFrmEll::BtnClearClick() { Memo->clear(); }

void TFrmEll::BtnSaveClick() { kv::RecordMemo(this, QStringLiteral("*****椭圆计算*****"), Memo); }

// Does the work that MakeCloseKind is used for in the other dialogs here. QWidget::close sends a
// close event first, so the dialog can still refuse.
void TFrmEll::BtnCloseClick() { close(); }
