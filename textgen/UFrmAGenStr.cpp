#include "textgen/UFrmAGenStr.h"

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
#include "textgen/GenLines.h"
#include "textgen/MemoGeneration.h"

TFrmGenStr* FrmGenStr = nullptr;

namespace {

template <class Widget>
Widget* Named(Widget* widget, const char* name, QRect geometry) {
  widget->setObjectName(QLatin1String(name));
  widget->setGeometry(geometry);
  return widget;
}

}  // namespace

TFrmGenStr::TFrmGenStr(QWidget* parent) : kv::CalcDialog(parent) {
  setObjectName(QStringLiteral("FrmGenStr"));
  setWindowTitle(QStringLiteral("高级产生字符串组"));

  GroupBox1 = Named(new QGroupBox(QStringLiteral("参数区"), this), "GroupBox1", {2, 3, 321, 329});
  struct Row {
    QLabel** label;
    const char* labelName;
    const char* caption;
    QLineEdit** edit;
    const char* editName;
    const char* text;
  };
  const Row rows[] = {
      {&Label1, "Label1", "重复的字符串：", &EditRep, "EditRep", "#define PORT"},
      {&Label2, "Label2", "起始字符串后缀：", &EditStr, "EditStr", "0"},
      {&Label3, "Label3", "后缀增加值：", &EditStrInc, "EditStrInc", "1"},
      {&Label4, "Label4", "尾部产生数字：", &EditEnd, "EditEnd", "0"},
      {&Label5, "Label5", "尾部数字增加值：", &EditEndInc, "EditEndInc", "1"},
      {&Label6, "Label6", "总共的个数：", &EditCount, "EditCount", "10"},
  };
  int y = 28;
  for (const Row& row : rows) {
    *row.label =
        Named(new QLabel(QString::fromUtf8(row.caption), GroupBox1), row.labelName, {12, y + 3, 104, 16});
    *row.edit = Named(new QLineEdit(QString::fromUtf8(row.text), GroupBox1), row.editName, {118, y, 120, 21});
    y += 32;
  }
  BtnGen =
      Named(new QPushButton(QStringLiteral("产生>>"), GroupBox1), "BtnGen", {246, 28 + 4 * 32 - 4, 66, 29});
  ChkStrInc =
      Named(new QCheckBox(QStringLiteral("使用字符串后缀"), GroupBox1), "ChkStrInc", {12, 226, 200, 20});
  ChkEndInc =
      Named(new QCheckBox(QStringLiteral("使用尾部数字"), GroupBox1), "ChkEndInc", {12, 254, 200, 20});
  ChkAutoClear =
      Named(new QCheckBox(QStringLiteral("自动清空结果区"), GroupBox1), "ChkAutoClear", {12, 282, 200, 20});
  for (QCheckBox* check : {ChkStrInc, ChkEndInc, ChkAutoClear}) check->setChecked(true);

  GroupBox2 = Named(new QGroupBox(QStringLiteral("结果区"), this), "GroupBox2", {326, 3, 361, 329});
  Memo = Named(new QPlainTextEdit(GroupBox2), "Memo", {8, 20, 345, 301});
  kv::ConfigureMemo(Memo);

  BtnSave = Named(new QPushButton(QStringLiteral("产生并保存"), this), "BtnSave", {468, 335, 105, 30});
  BtnClose = Named(new QPushButton(QStringLiteral("退出"), this), "BtnClose", {582, 335, 105, 30});

  QWidget* const order[] = {EditRep,   EditStr,   EditStrInc,   EditEnd, EditEndInc, BtnGen,  EditCount,
                            ChkStrInc, ChkEndInc, ChkAutoClear, Memo,    BtnSave,    BtnClose};
  for (size_t i = 1; i < std::size(order); ++i) QWidget::setTabOrder(order[i - 1], order[i]);

  generator_ = std::make_unique<kv::MemoGenerator>(this, Memo);

  kv::Connect(BtnGen, &QPushButton::clicked, this, &TFrmGenStr::BtnGenClick);
  kv::Connect(BtnSave, &QPushButton::clicked, this, &TFrmGenStr::BtnSaveClick);
  kv::Connect(BtnClose, &QPushButton::clicked, this, &TFrmGenStr::BtnCloseClick);

  SetCancelButton(BtnClose);
  FinishDesign(689, 367);
}

TFrmGenStr::~TFrmGenStr() = default;

void TFrmGenStr::BtnGenClick() {
  kv::StringGroupLines::Params params;
  params.repeated = EditRep->text();
  params.suffix = kv::StrToInt(EditStr->text());
  params.suffixInc = kv::StrToInt(EditStrInc->text());
  params.tail = kv::StrToInt(EditEnd->text());
  params.tailInc = kv::StrToInt(EditEndInc->text());
  params.count = kv::StrToInt(EditCount->text());
  params.growSuffix = ChkStrInc->isChecked();
  params.growTail = ChkEndInc->isChecked();
  kv::StringGroupLines lines(std::move(params));
  // The memo is emptied only now, after every field has converted, and only once the block
  // is complete.
  generator_->Run(lines, kv::MemoJoin::OneBlock, ChkAutoClear->isChecked());
}

void TFrmGenStr::BtnSaveClick() {
  kv::RecordMemo(this, QStringLiteral("*****高级字符串自动产生结果*****"), Memo, kv::NoRecordWindow::Silent);
}

void TFrmGenStr::BtnCloseClick() { close(); }
