#pragma once
#include "forms/CalcDialog.h"

class QGroupBox;
class QLineEdit;
class QPushButton;

// Area of a rectangle from its length and width, shown in a result field.
class TFrmAreaRetangle : public kv::CalcDialog {
  Q_OBJECT

 public:
  explicit TFrmAreaRetangle(QWidget* parent = nullptr);

  QGroupBox* GroupBox1;
  QLineEdit* EditLen;
  QLineEdit* EditWidth;
  QLineEdit* EditArea;
  QPushButton* BtnCalc;
  QPushButton* BitBtn1;
  QPushButton* BitBtn2;

  void BtnCalcClick();
  void BitBtn1Click();
};

extern TFrmAreaRetangle* FrmAreaRetangle;
