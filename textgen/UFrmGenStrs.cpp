#include "textgen/UFrmGenStrs.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <iterator>

#include "calc/common/RecordOutput.h"
#include "platform/Application.h"
#include "platform/Conversions.h"
#include "platform/Memo.h"
#include "platform/TextFile.h"
#include "textgen/GenLines.h"
#include "textgen/MemoGeneration.h"

TFrmGenStrs* FrmGenStrs = nullptr;

namespace {

template <class Widget>
Widget* Named(Widget* widget, const char* name, QRect geometry) {
  widget->setObjectName(QLatin1String(name));
  widget->setGeometry(geometry);
  return widget;
}

}  // namespace

TFrmGenStrs::TFrmGenStrs(QWidget* parent) : kv::CalcDialog(parent) {
  setObjectName(QStringLiteral("FrmGenStrs"));
  setWindowTitle(QStringLiteral("产生指定的字符串集合"));

  GroupBox1 = Named(new QGroupBox(QStringLiteral("参数设置"), this), "GroupBox1", {3, 3, 265, 337});
  Label1 = Named(new QLabel(QStringLiteral("固定字符串头："), GroupBox1), "Label1", {12, 33, 88, 16});
  EditHeader = Named(new QLineEdit(QStringLiteral("PUSH R"), GroupBox1), "EditHeader", {102, 30, 150, 21});
  Label2 = Named(new QLabel(QStringLiteral("初始数字："), GroupBox1), "Label2", {12, 73, 88, 16});
  EditBegNum = Named(new QLineEdit(QStringLiteral("0"), GroupBox1), "EditBegNum", {102, 70, 150, 21});
  Label3 = Named(new QLabel(QStringLiteral("结束数字："), GroupBox1), "Label3", {12, 113, 88, 16});
  EditEndNum = Named(new QLineEdit(QStringLiteral("16"), GroupBox1), "EditEndNum", {102, 110, 150, 21});
  ChkRe = Named(new QCheckBox(QStringLiteral("逆序产生字符串集合"), GroupBox1), "ChkRe", {12, 156, 140, 20});
  BtnGen = Named(new QPushButton(QStringLiteral("产生字符串集"), GroupBox1), "BtnGen", {160, 151, 92, 30});
  BtnClear = Named(new QPushButton(QStringLiteral("清空显示区"), GroupBox1), "BtnClear", {12, 295, 110, 30});
  BtnSave = Named(new QPushButton(QStringLiteral("保存文件"), GroupBox1), "BtnSave", {142, 295, 110, 30});

  GroupBox2 = Named(new QGroupBox(QStringLiteral("结果区"), this), "GroupBox2", {271, 3, 313, 337});
  Memo = Named(new QPlainTextEdit(GroupBox2), "Memo", {8, 20, 297, 309});
  kv::ConfigureMemo(Memo);

  BtnSaveClose =
      Named(new QPushButton(QStringLiteral("保存结果并退出"), this), "BtnSaveClose", {351, 342, 120, 30});
  BtnClose = Named(new QPushButton(QStringLiteral("关闭"), this), "BtnClose", {479, 342, 105, 30});

  SaveDlg.parent = this;
  SaveDlg.defaultExt = QStringLiteral("txt");
  SaveDlg.filter = QStringLiteral("文本文件(*.txt)|*.txt|所有文件(*.*)|*.*");

  QWidget* const order[] = {EditHeader, EditBegNum, EditEndNum, ChkRe,        BtnGen,
                            BtnClear,   BtnSave,    Memo,       BtnSaveClose, BtnClose};
  for (size_t i = 1; i < std::size(order); ++i) QWidget::setTabOrder(order[i - 1], order[i]);

  generator_ = std::make_unique<kv::MemoGenerator>(this, Memo);

  kv::Connect(BtnGen, &QPushButton::clicked, this, &TFrmGenStrs::BtnGenClick);
  kv::Connect(BtnClear, &QPushButton::clicked, this, &TFrmGenStrs::BtnClearClick);
  kv::Connect(BtnSave, &QPushButton::clicked, this, &TFrmGenStrs::BtnSaveClick);
  kv::Connect(BtnSaveClose, &QPushButton::clicked, this, &TFrmGenStrs::BtnSaveCloseClick);
  kv::Connect(BtnClose, &QPushButton::clicked, this, &TFrmGenStrs::BtnCloseClick);

  FinishDesign(587, 374);
}

TFrmGenStrs::~TFrmGenStrs() = default;

void TFrmGenStrs::BtnGenClick() {
  const int first = kv::TruncToInt32(kv::StrToFloat(EditBegNum->text()));
  const int last = kv::TruncToInt32(kv::StrToFloat(EditEndNum->text()));
  kv::NumberSetLines lines(EditHeader->text(), first, last, ChkRe->isChecked());
  generator_->Run(lines, kv::MemoJoin::EachLine, false);
}

void TFrmGenStrs::BtnClearClick() { Memo->clear(); }

void TFrmGenStrs::BtnSaveClick() {
  SaveDlg.parent = this;
  const std::optional<QString> chosen = kv::Ui().saveFileName(SaveDlg);
  if (!chosen) return;
  SaveDlg.initialPath = *chosen;
  kv::SaveTextFile(this, *chosen, kv::MemoText(Memo));
}

void TFrmGenStrs::BtnSaveCloseClick() {
  kv::RecordMemo(this, QStringLiteral("*****产生指定的字符串集合*****"), Memo, kv::NoRecordWindow::Silent);
}

void TFrmGenStrs::BtnCloseClick() { close(); }
