#pragma once
#include "forms/CalcDialog.h"

class QGroupBox;
class QLineEdit;
class QPushButton;

// F = m × a: each row's button computes its own quantity from the other two rows.
class TFrmFMa : public kv::CalcDialog {
  Q_OBJECT

 public:
  explicit TFrmFMa(QWidget* parent = nullptr);

  QGroupBox* GroupBox1;
  QLineEdit* EditF;
  QLineEdit* EditM;
  QLineEdit* EditA;
  QPushButton* BtnF;
  QPushButton* BtnCalcM;
  QPushButton* BtnCalcA;
  QPushButton* BtnSaveClose;
  QPushButton* BtnClose;

  void BtnCalcAClick();
  void BtnFClick();
  void BtnCalcMClick();
  void BtnSaveCloseClick();
  void BtnCloseClick();
};

extern TFrmFMa* FrmFMa;
