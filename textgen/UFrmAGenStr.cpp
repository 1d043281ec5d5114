/*
 * Builds a dialog that generates a block of numbered lines from six fields and two switches.
 * BtnGen turns the fields into a StringGroupLines source, which the MemoGenerator draws on line by
 * line to fill Memo; BtnSave passes the memo to RecordMemo. Only the widgets carry anything over
 * between clicks, so each generation reads its fields afresh. The generator keeps the Memo pointer
 * it is given, so the memo has to be created first.
 */
#include "textgen/UFrmAGenStr.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <iterator>

#include "forms/FormBuilder.h"
#include "forms/RecordOutput.h"
#include "platform/Application.h"
#include "core/Conversions.h"
#include "platform/Memo.h"
#include "platform/TextView.h"
#include "core/GenLines.h"
#include "textgen/MemoGeneration.h"

TFrmGenStr* FrmGenStr = nullptr;

TFrmGenStr::TFrmGenStr(QWidget* parent) : kv::CalcDialog(parent) {
  setObjectName(QStringLiteral("FrmGenStr"));
  setWindowTitle(QStringLiteral("高级产生字符串组"));

  GroupBox1 = kv::AddGroup(this, "GroupBox1", QStringLiteral("参数区"), {2, 3, 321, 329});
  struct Row {
    QLabel** label;
    const char* labelName;
    const char* caption;
    QLineEdit** edit;
    const char* editName;
    const char* text;
  };
  // Each row holds the addresses of two members, which stay unset until the loop below writes
  // through them, so code that uses these labels or fields must come after it. The rows run down
  // the box in this order, from y = 28 to 188.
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
        kv::AddLabel(GroupBox1, row.labelName, QString::fromUtf8(row.caption), {12, y + 3, 104, 16});
    *row.edit = kv::AddEdit(GroupBox1, row.editName, QString::fromUtf8(row.text), {118, y, 120, 21});
    kv::NameByCaption(*row.label, *row.edit);
    y += 32;
  }
  // The sum puts the button at y = 152, level with the middle of the fifth field; the tab order
  // visits it there too, before EditCount.
  BtnGen =
      kv::AddButton(GroupBox1, "BtnGen", QStringLiteral("产生>>"), {246, 28 + 4 * 32 - 4, 66, 29});
  ChkStrInc =
      kv::AddCheck(GroupBox1, "ChkStrInc", QStringLiteral("使用字符串后缀"), {12, 226, 200, 20}, true);
  ChkEndInc =
      kv::AddCheck(GroupBox1, "ChkEndInc", QStringLiteral("使用尾部数字"), {12, 254, 200, 20}, true);
  ChkAutoClear =
      kv::AddCheck(GroupBox1, "ChkAutoClear", QStringLiteral("自动清空结果区"), {12, 282, 200, 20}, true);

  GroupBox2 = kv::AddGroup(this, "GroupBox2", QStringLiteral("结果区"), {326, 3, 361, 329});
  Memo = kv::AddResultMemo(GroupBox2);

  BtnSave = kv::AddButton(this, "BtnSave", QStringLiteral("产生并保存"), {468, 335, 105, 30});
  BtnClose = kv::AddButton(this, "BtnClose", QStringLiteral("退出"), {582, 335, 105, 30});

  kv::SetTabOrder({EditRep, EditStr, EditStrInc, EditEnd, EditEndInc, BtnGen, EditCount, ChkStrInc, ChkEndInc,
                   ChkAutoClear, Memo, BtnSave, BtnClose});

  generator_ = std::make_unique<kv::MemoGenerator>(this, Memo);

  kv::Connect(BtnGen, &QPushButton::clicked, this, &TFrmGenStr::BtnGenClick);
  kv::Connect(BtnSave, &QPushButton::clicked, this, &TFrmGenStr::BtnSaveClick);
  kv::Connect(BtnClose, &QPushButton::clicked, this, &TFrmGenStr::BtnCloseClick);

  SetCancelButton(BtnClose);
  FinishDesign(689, 367);
}

// Defined here because the header only declares MemoGenerator, and unique_ptr needs the whole type
// to delete it.
TFrmGenStr::~TFrmGenStr() = default;

// Ten lines put into a cleared memo make eleven breaks, one after each line and one to close the
// block; after text without a final break, that extra one goes in front instead. Run itself
// reports a refusal or want of memory, so its outcome is not used.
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
