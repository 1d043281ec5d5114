#pragma once
#include "forms/CalcDialog.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// Area of an ellipse from the full lengths of its two axes, appended to a result memo.
class TFrmEll : public kv::CalcDialog {
  Q_OBJECT

 public:
  explicit TFrmEll(QWidget* parent = nullptr);

  QGroupBox* GroupBox1;
  QLineEdit* EditA;
  QLineEdit* EditB;
  QPushButton* BtnCalc;
  QCheckBox* ChkClear;
  QPushButton* BtnClear;
  QGroupBox* GroupBox2;
  QPlainTextEdit* Memo;
  QPushButton* BtnSave;
  QPushButton* BtnClose;

  void BtnCalcClick();
  void BtnClearClick();
  void BtnSaveClick();
  void BtnCloseClick();
};

extern TFrmEll* FrmEll;
