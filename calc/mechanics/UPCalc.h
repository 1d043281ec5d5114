#pragma once
#include "forms/CalcDialog.h"

class QGroupBox;
class QLineEdit;
class QPushButton;

// Kinetic energy (shown as m × v²) and momentum of a body from its mass and speed.
class TFrmPCalc : public kv::CalcDialog {
  Q_OBJECT

 public:
  explicit TFrmPCalc(QWidget* parent = nullptr);

  QGroupBox* GroupBox1;
  QLineEdit* EditM;
  QLineEdit* EditV;
  QLineEdit* EditE;
  QLineEdit* EditP;
  QPushButton* BtnCalc;
  QPushButton* BtnSaveClose;
  QPushButton* BtnClose;

  void BtnCalcClick();
  void BtnSaveCloseClick();
  void BtnCloseClick();
};

extern TFrmPCalc* FrmPCalc;
