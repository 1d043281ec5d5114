#pragma once
#include "forms/CalcDialog.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The mass of one atom in grams: the atomic weight divided by Avogadro's number.
class TFrmMa : public kv::CalcDialog {
  Q_OBJECT

 public:
  explicit TFrmMa(QWidget* parent = nullptr);

  QGroupBox* GroupBox1;
  QGroupBox* GroupBox2;
  QLineEdit* EditA;
  QLineEdit* EditN0;
  QPushButton* BtnCalc;
  QPushButton* BitBtn1;
  QCheckBox* ChkAutoClear;
  QPlainTextEdit* Memo;
  QPushButton* BtnSaveClose;
  QPushButton* BtnClose;

  void BtnCalcClick();
  void BitBtn1Click();
  void BtnSaveCloseClick();
};

extern TFrmMa* FrmMa;
