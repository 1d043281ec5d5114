#pragma once
#include <memory>

#include "forms/CalcDialog.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kv {
class MemoGenerator;
class TextView;
}

// A given number of lines of a repeated text, a suffix number, a tab and a tail number; suffix
// and tail grow from line to line. All lines of one generation join the memo as one item.
class TFrmGenStr : public kv::CalcDialog {
  Q_OBJECT

 public:
  explicit TFrmGenStr(QWidget* parent = nullptr);
  ~TFrmGenStr() override;

  QGroupBox* GroupBox1;
  QLabel* Label1;
  QLineEdit* EditRep;
  QLabel* Label2;
  QLineEdit* EditStr;
  QLabel* Label3;
  QLineEdit* EditStrInc;
  QLabel* Label4;
  QLineEdit* EditEnd;
  QLabel* Label5;
  QLineEdit* EditEndInc;
  QLabel* Label6;
  QLineEdit* EditCount;
  QPushButton* BtnGen;
  QCheckBox* ChkStrInc;
  QCheckBox* ChkEndInc;
  QCheckBox* ChkAutoClear;
  QGroupBox* GroupBox2;
  kv::TextView* Memo;
  QPushButton* BtnSave;
  QPushButton* BtnClose;

  void BtnGenClick();
  void BtnSaveClick();
  void BtnCloseClick();

 private:
  std::unique_ptr<kv::MemoGenerator> generator_;
};

extern TFrmGenStr* FrmGenStr;
