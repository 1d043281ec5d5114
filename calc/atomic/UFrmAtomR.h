#pragma once
#include "forms/CalcDialog.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// Radius, volume and nucleon densities of a nucleus from its mass number (r = 1.2e-15 m · A^(1/3)).
class TFrmAtomR : public kv::CalcDialog {
  Q_OBJECT

 public:
  explicit TFrmAtomR(QWidget* parent = nullptr);

  QGroupBox* GroupBox1;
  QGroupBox* GroupBox2;
  QLineEdit* EditName;
  QLineEdit* EditM;
  QPushButton* BtnCalc;
  QPushButton* BtnClear;
  QCheckBox* ChkAutoClear;
  QPlainTextEdit* Memo;
  QPushButton* BtnSaveClose;
  QPushButton* BitBtn2;

  void BtnCalcClick();
  void BtnClearClick();
  void BtnSaveCloseClick();
};

extern TFrmAtomR* FrmAtomR;
