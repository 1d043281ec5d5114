#pragma once
#include "forms/CalcDialog.h"

class QGroupBox;
class QLineEdit;
class QPushButton;

// Area of a circle from its radius; the diameter and radius fields follow each other as the
// user types.
class TFrmAreaCircle : public kv::CalcDialog {
  Q_OBJECT

 public:
  explicit TFrmAreaCircle(QWidget* parent = nullptr);

  QGroupBox* GroupBox1;
  QLineEdit* EditD;
  QLineEdit* EditR;
  QLineEdit* EditResult;
  QPushButton* BtnCalcArea;
  QPushButton* BtnCalc;  // the record button
  QPushButton* BitBtn2;

  void BtnCalcAreaClick();
  void EditDChange();
  void EditRChange();
  void BtnCalcClick();
};

extern TFrmAreaCircle* FrmAreaCircle;
