#pragma once
#include "forms/CalcDialog.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// A mass turning on a reference circle (a thin ring) at a given speed, driven with a given
// power, with a fixed peripheral acceleration of 13 m/s²: speeds, torques, forces, inertia,
// energy, written as a block of lines into the memo.
class TFrmRound : public kv::CalcDialog {
  Q_OBJECT

 public:
  explicit TFrmRound(QWidget* parent = nullptr);

  QGroupBox* GroupBox1;
  QGroupBox* GroupBox2;
  QLineEdit* EditRound;
  QLineEdit* EditM;
  QLineEdit* EditD;
  QLineEdit* EditP;
  QLineEdit* EditG;
  QPushButton* BtnClear;
  QPushButton* BtnCalc;
  QCheckBox* ChkClear;
  QPlainTextEdit* Memo;
  QPushButton* BitBtn1;
  QPushButton* BitBtn2;

  void BtnCalcClick();
  void BtnClearClick();
  void BitBtn1Click();
};

extern TFrmRound* FrmRound;
