#pragma once
#include "calc/common/CalcDialog.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// Cross-sections of an atom, its nucleus and a neutron, the atom count of a mass, and a
// level-by-level chain-reaction table.
class TFrmNCalc : public kv::CalcDialog {
  Q_OBJECT

 public:
  explicit TFrmNCalc(QWidget* parent = nullptr);

  // The largest chain-reaction table a calculation writes: three memo lines per level keep
  // the memo near 60 MB and a couple of hundred MB of layout at this bound.
  static constexpr int kMaxLevels = 200000;
  // A calculation expected to run longer than this shows a progress dialog that can cancel it.
  static constexpr int kProgressAfterMs = 500;

  QGroupBox* GroupBox1;
  QGroupBox* GroupBox2;
  QLineEdit* EditName;
  QLineEdit* EditR;
  QLineEdit* EditRc;
  QLineEdit* EditRn;
  QLineEdit* EditCoreRatio;
  QLineEdit* EditNNum;
  QLineEdit* EditLevelNum;
  QLineEdit* EditM;
  QLineEdit* EditAtom;
  QLineEdit* EditInitN;
  QLineEdit* EditAutoShot;
  QCheckBox* ChkAutoDel;
  QPushButton* BtnClear;
  QPushButton* BtnCalc;
  QPlainTextEdit* Memo;
  QPushButton* BtnSave;
  QPushButton* BtnClose;

  void BtnCalcClick();
  void BtnClearClick();
  void BtnSaveClick();

 private:
  bool RefuseLevelCount();
  void WriteLevels(double n0, double s, double p, double k, double levelCount);
};

extern TFrmNCalc* FrmNCalc;
