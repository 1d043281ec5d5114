/*
 * Builds a dialog that computes an ellipse's area from its two axis lengths and adds the result as
 * a line to a memo. The memo is the sole store of results: calculating appends to it, clearing
 * empties it, and saving records whatever it holds at that moment. With the check box on, a new
 * result replaces the old ones; with it off, results pile up.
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
#include "core/formulas/Geometry.h"
#include "platform/Memo.h"

TFrmEll* FrmEll = nullptr;

TFrmEll::TFrmEll(QWidget* parent) : kv::CalcDialog(parent) {
  setObjectName(QStringLiteral("FrmEll"));
  setWindowTitle(QStringLiteral("椭圆面积计算"));

  GroupBox1 = kv::AddGroup(this, "GroupBox1", QStringLiteral("参数区"), {8, 4, 204, 202});
  const kv::FieldColumns columns{12, 80, 92, 100};
  EditA = kv::AddField(GroupBox1, columns, 26, "Label1", QStringLiteral("短轴长度(m):"), "EditA", QStringLiteral("1.0"));
  EditB = kv::AddField(GroupBox1, columns, 58, "Label2", QStringLiteral("长轴长度(m):"), "EditB", QStringLiteral("1.0"));
  BtnCalc = kv::AddButton(GroupBox1, "BtnCalc", QStringLiteral("计算"), {92, 92, 90, 25});
  ChkClear = kv::AddCheck(GroupBox1, "ChkClear", QStringLiteral("自动清除上一次的结果"), {12, 130, 184, 20}, true);
  BtnClear = kv::AddButton(GroupBox1, "BtnClear", QStringLiteral("清除结果"), {12, 166, 90, 25});

  GroupBox2 = kv::AddGroup(this, "GroupBox2", QStringLiteral("结果区"), {220, 4, 264, 202});
  // This memo follows the box's content area, wherever the style puts the box's title.
  auto* fill = new QVBoxLayout(GroupBox2);
  fill->setContentsMargins(6, 4, 6, 6);
  Memo = kv::AddMemo(GroupBox2);

  BtnSave = kv::AddButton(this, "BtnSave", QStringLiteral("保存并退出"), {296, 214, 90, 28});
  BtnClose = kv::AddButton(this, "BtnClose", QStringLiteral("关闭"), {394, 214, 90, 28});

  kv::Connect(BtnCalc, &QPushButton::clicked, this, &TFrmEll::BtnCalcClick);
  kv::Connect(BtnClear, &QPushButton::clicked, this, &TFrmEll::BtnClearClick);
  kv::Connect(BtnSave, &QPushButton::clicked, this, &TFrmEll::BtnSaveClick);
  kv::Connect(BtnClose, &QPushButton::clicked, this, &TFrmEll::BtnCloseClick);

  FinishDesign(492, 251);
}

void TFrmEll::BtnCalcClick() {
  // Fields take full axis lengths, not semi-axes: the defaults of 1.0 and 1.0 describe a circle of
  // diameter 1, with an area of about 0.785.
  const double a = kv::StrToFloat(EditA->text());
  const double b = kv::StrToFloat(EditB->text());
  const double area = kv::EllipseArea(a, b);
  // Late clearing: a failed conversion or calculation leaves the old lines in place.
  if (ChkClear->isChecked()) Memo->clear();
  kv::MemoAddLine(Memo, QStringLiteral("椭圆的面积为(m^2):") + kv::FloatToStr(area));
}

void TFrmEll::BtnClearClick() { Memo->clear(); }

// Leaves out the last argument, so RecordMemo's default for a closed record window applies here.
void TFrmEll::BtnSaveClick() { kv::RecordMemo(this, QStringLiteral("*****椭圆计算*****"), Memo); }

// This button has an ordinary handler of its own, so the constructor does not pass it to
// MakeCloseKind.
void TFrmEll::BtnCloseClick() { close(); }
