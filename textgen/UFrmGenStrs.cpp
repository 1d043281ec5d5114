/*
 * Builds a dialog that writes a header followed by each number of a range into a memo, then saves
 * or records what the memo holds. BtnGen makes a NumberSetLines source from the fields and has the
 * MemoGenerator append its lines. The memo's text is the state the other buttons share: BtnClear
 * empties it, BtnSave writes it to a chosen file and BtnSaveClose hands it to RecordMemo.
 */
#include "textgen/UFrmGenStrs.h"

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
#include "forms/SaveText.h"
#include "core/GenLines.h"
#include "textgen/MemoGeneration.h"

TFrmGenStrs* FrmGenStrs = nullptr;

TFrmGenStrs::TFrmGenStrs(QWidget* parent) : kv::CalcDialog(parent) {
  setObjectName(QStringLiteral("FrmGenStrs"));
  setWindowTitle(QStringLiteral("产生指定的字符串集合"));

  GroupBox1 = kv::AddGroup(this, "GroupBox1", QStringLiteral("参数设置"), {3, 3, 265, 337});
  Label1 = kv::AddLabel(GroupBox1, "Label1", QStringLiteral("固定字符串头："), {12, 33, 88, 16});
  EditHeader = kv::AddEdit(GroupBox1, "EditHeader", QStringLiteral("PUSH R"), {102, 30, 150, 21});
  Label2 = kv::AddLabel(GroupBox1, "Label2", QStringLiteral("初始数字："), {12, 73, 88, 16});
  EditBegNum = kv::AddEdit(GroupBox1, "EditBegNum", QStringLiteral("0"), {102, 70, 150, 21});
  Label3 = kv::AddLabel(GroupBox1, "Label3", QStringLiteral("结束数字："), {12, 113, 88, 16});
  EditEndNum = kv::AddEdit(GroupBox1, "EditEndNum", QStringLiteral("16"), {102, 110, 150, 21});
  kv::NameByCaption(Label1, EditHeader);
  kv::NameByCaption(Label2, EditBegNum);
  kv::NameByCaption(Label3, EditEndNum);
  ChkRe = kv::AddCheck(GroupBox1, "ChkRe", QStringLiteral("逆序产生字符串集合"), {12, 156, 140, 20}, false);
  BtnGen = kv::AddButton(GroupBox1, "BtnGen", QStringLiteral("产生字符串集"), {160, 151, 92, 30});
  BtnClear = kv::AddButton(GroupBox1, "BtnClear", QStringLiteral("清空显示区"), {12, 295, 110, 30});
  BtnSave = kv::AddButton(GroupBox1, "BtnSave", QStringLiteral("保存文件"), {142, 295, 110, 30});

  GroupBox2 = kv::AddGroup(this, "GroupBox2", QStringLiteral("结果区"), {271, 3, 313, 337});
  Memo = kv::AddResultMemo(GroupBox2);

  BtnSaveClose =
      kv::AddButton(this, "BtnSaveClose", QStringLiteral("保存结果并退出"), {351, 342, 120, 30});
  BtnClose = kv::AddButton(this, "BtnClose", QStringLiteral("关闭"), {479, 342, 105, 30});

  SaveDlg = kv::TextFileDialog(this);

  kv::SetTabOrder({EditHeader, EditBegNum, EditEndNum, ChkRe, BtnGen, BtnClear, BtnSave, Memo, BtnSaveClose,
                   BtnClose});

  generator_ = std::make_unique<kv::MemoGenerator>(this, Memo);

  kv::Connect(BtnGen, &QPushButton::clicked, this, &TFrmGenStrs::BtnGenClick);
  kv::Connect(BtnClear, &QPushButton::clicked, this, &TFrmGenStrs::BtnClearClick);
  kv::Connect(BtnSave, &QPushButton::clicked, this, &TFrmGenStrs::BtnSaveClick);
  kv::Connect(BtnSaveClose, &QPushButton::clicked, this, &TFrmGenStrs::BtnSaveCloseClick);
  kv::Connect(BtnClose, &QPushButton::clicked, this, &TFrmGenStrs::BtnCloseClick);

  FinishDesign(587, 374);
}

// The unique_ptr member can be destroyed only where MemoGenerator is a complete type, which it is
// here and not in the header.
TFrmGenStrs::~TFrmGenStrs() = default;

// The bounds are read as floating point and then cut to integers, so 2.9 counts as 2. With the
// defaults 0 and 16 both ends count, and an empty memo gets 17 lines, each followed by a break.
// The next run then finds the memo at a line start and simply goes on; after text without a final
// break, each new line brings its break in front.
void TFrmGenStrs::BtnGenClick() {
  const int first = kv::TruncToInt32(kv::StrToFloat(EditBegNum->text()));
  const int last = kv::TruncToInt32(kv::StrToFloat(EditEndNum->text()));
  kv::NumberSetLines lines(EditHeader->text(), first, last, ChkRe->isChecked());
  generator_->Run(lines, kv::MemoJoin::EachLine, false);
}

void TFrmGenStrs::BtnClearClick() { Memo->clear(); }

// Without a chosen name nothing is written. The snapshot is taken after the choice, so the file
// gets the text as it stands then, not as it was at the click.
void TFrmGenStrs::BtnSaveClick() {
  const std::optional<QString> chosen = kv::ChooseSaveName(SaveDlg, this);
  if (!chosen) return;
  kv::SaveTextFile(this, *chosen, Memo->store().snapshot());
}

void TFrmGenStrs::BtnSaveCloseClick() {
  kv::RecordMemo(this, QStringLiteral("*****产生指定的字符串集合*****"), Memo, kv::NoRecordWindow::Silent);
}

void TFrmGenStrs::BtnCloseClick() { close(); }
