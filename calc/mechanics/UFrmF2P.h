#pragma once
#include "forms/CalcDialog.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// P = F × v: power from force and speed (also in metric horsepower), speed from power and
// force, force from power and speed; each calculation adds a block of lines to the memo.
class TFrmF2P : public kv::CalcDialog {
  Q_OBJECT

 public:
  explicit TFrmF2P(QWidget* parent = nullptr);

  QGroupBox* GroupBox1;
  QGroupBox* GroupBox2;
  QLineEdit* EditF;
  QLineEdit* EditV;
  QLineEdit* EditP;
  QPushButton* BtnCalcP;
  QPushButton* BtnCalcV;
  QPushButton* BtnCalcF;
  QCheckBox* ChkClear;
  QPushButton* BtnClear;
  QPlainTextEdit* Memo;
  QPushButton* BtnSaveClose;
  QPushButton* BtnClose;

  void BtnCalcPClick();
  void BtnCalcVClick();
  void BtnCalcFClick();
  void BtnClearClick();
  void BtnSaveCloseClick();

 private:
  // Late auto-clear: only after the inputs converted and the result computed.
  // One of the three calculations of its description, written as one block.
  void Calculate(int index);
};

extern TFrmF2P* FrmF2P;
