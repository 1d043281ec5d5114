#pragma once
#include <memory>

#include "forms/CalcDialog.h"
#include "platform/Ui.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kv {
class MemoGenerator;
class TextView;
}

// A numbered set of lines: the header followed by every number from the start number to the
// end number, counting up or down; each generation adds to what the memo holds.
class TFrmGenStrs : public kv::CalcDialog {
  Q_OBJECT

 public:
  explicit TFrmGenStrs(QWidget* parent = nullptr);
  ~TFrmGenStrs() override;

  QGroupBox* GroupBox1;
  QLabel* Label1;
  QLineEdit* EditHeader;
  QLabel* Label2;
  QLineEdit* EditBegNum;
  QLabel* Label3;
  QLineEdit* EditEndNum;
  QCheckBox* ChkRe;
  QPushButton* BtnGen;
  QPushButton* BtnClear;
  QPushButton* BtnSave;
  QGroupBox* GroupBox2;
  kv::TextView* Memo;
  QPushButton* BtnSaveClose;
  QPushButton* BtnClose;
  // One dialog object for every save, so that it offers the name chosen last.
  kv::FileDialogRequest SaveDlg;

  void BtnGenClick();
  void BtnClearClick();
  void BtnSaveClick();
  void BtnSaveCloseClick();
  void BtnCloseClick();

 private:
  std::unique_ptr<kv::MemoGenerator> generator_;
};

extern TFrmGenStrs* FrmGenStrs;
