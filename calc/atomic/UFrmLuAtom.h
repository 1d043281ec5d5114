/*
 * Declares a dialog whose constructor creates the widgets once and whose click handlers then share
 * them: edit texts are the input, and Memo holds the results as text until it is cleared or
 * recorded.
 */
#pragma once
#include "forms/CalcDialog.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// Head-on Rutherford scattering: closest approach, Coulomb energy there and kinetic energy.
class TFrmLuAtom : public kv::CalcDialog {
  Q_OBJECT

 public:
  explicit TFrmLuAtom(QWidget* parent = nullptr);

  QGroupBox* GroupBox1;
  QGroupBox* GroupBox2;
  QLineEdit* EditV;
  QLineEdit* EditQ;
  QLineEdit* EditLiziM;
  QLineEdit* EditCoreQ;
  QPushButton* BitBtn4;
  QPushButton* BtnCalc;
  QCheckBox* ChkAutoClear;
  QPlainTextEdit* Memo;
  QPushButton* BitBtn1;
  QPushButton* BitBtn2;

  void BtnCalcClick();
  void BitBtn4Click();
  void BitBtn1Click();
};

extern TFrmLuAtom* FrmLuAtom;
