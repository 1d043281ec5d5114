#pragma once
#include "forms/CalcDialog.h"

class QByteArray;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// Smoothing capacitor after a rectifier: the smallest capacitance for a given ripple, the
// charge and discharge currents, the ripple current, the core temperature and the expected life
// (doubling for every 10 degrees below the maximum operating temperature).
class TFrmCLife : public kv::CalcDialog {
  Q_OBJECT

 public:
  explicit TFrmCLife(QWidget* parent = nullptr);

  // Shows the ripple figure from JPEG data; when it cannot be decoded, the dialog shows no
  // picture and the main window's error pane says why. Returns whether a picture is shown.
  // `scale` is how many of the picture's pixels make one pixel of the dialog.
  bool LoadRippleFigure(const QByteArray& jpeg, int scale = 1);

  QGroupBox* GroupBox1;
  QLabel* Image1;
  QLineEdit* EditP;
  QLineEdit* EditMaxV;
  QLineEdit* EditMinV;
  QLineEdit* EditFrecit;
  QLineEdit* EditFMain;
  QLineEdit* EditC;
  QLineEdit* EditRESR;
  QLineEdit* EditTa;
  QLineEdit* EditRth;
  QLineEdit* EditTMax;
  QLineEdit* EditLo;
  QPushButton* BtnCalc;
  QPushButton* BtnClear;
  QCheckBox* ChkAutoClear;
  QGroupBox* GroupBox2;
  QPlainTextEdit* Memo;
  QPushButton* BitBtn1;
  QPushButton* BtnClose;

  void BtnCalcClick();
  void BtnClearClick();
  void BitBtn1Click();
};

extern TFrmCLife* FrmCLife;
