#pragma once
#include "core/formulas/AtomicCalculator.h"
#include "forms/CalcDialog.h"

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

  // The largest chain-reaction table one calculation writes (three memo lines per level).
  // Measured offscreen at this bound: about 1.2 s to write, 70 MB more for the process, and
  // under a second for the record output; scrolling and typing in the memo stay immediate.
  static constexpr int kMaxLevels = kv::kMaxNeutronLevels;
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
