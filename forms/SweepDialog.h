#pragma once
// 参数扫描: one field of a calculator taken over a range, the dialog's other fields as they
// stand, every point computed exactly as the dialog computes it; the results as a table and a
// plot side by side, and from there into the record window, the clipboard, a CSV file, a
// picture or the printer.
#include <QDialog>
#include <memory>
#include <vector>

#include "core/formulas/Sweep.h"
#include "forms/Plot.h"

class QCheckBox;
class QComboBox;
class QImage;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableView;

namespace kv {

class PlotWidget;
class SweepTable;
class SweepTableModel;

class SweepDialog : public QDialog {
  Q_OBJECT

 public:
  // texts: the dialog's field texts, indexed as calculator.inputs. The first calculation that
  // reads the swept field is chosen, with its last output, and computed at once.
  SweepDialog(const Calculator& calculator, int swept, std::vector<QString> texts, QWidget* parent = nullptr);
  ~SweepDialog() override;

  QComboBox* CalcBox;
  QLineEdit* EditFrom;
  QLineEdit* EditTo;
  QSpinBox* SpinCount;
  QRadioButton* RadioLinear;
  QRadioButton* RadioLog;
  QCheckBox* ChkLogY;
  QListWidget* OutputList;
  QPushButton* BtnRun;
  QTableView* Table;
  PlotWidget* Plot;
  QLabel* Status;
  QPushButton* BtnRecord;
  QPushButton* BtnCopy;
  QPushButton* BtnCsv;
  QPushButton* BtnPicture;
  QPushButton* BtnPrint;
  QPushButton* BtnClose;

  // Reads the range and computes every point (on a worker with a progress dialog when there
  // are many); a range that cannot be swept says why in Status and leaves no points.
  void Recompute();
  const std::vector<SweepPoint>& points() const;
  const Calculation& calculation() const;
  // The chosen outputs, as indexes into calculation().outputs.
  std::vector<int> chosenOutputs() const;
  const SweepTable& table() const;
  // The plot as it is shown, drawn at the given size and pixel ratio.
  QImage PlotImage(QSize size, qreal ratio) const;

  void RecordClick();
  void CopyClick();
  void CsvClick();
  void PictureClick();
  void PrintClick();

 private:
  void FillOutputs();
  void ShowResults();
  std::vector<SweepPoint> Compute(const std::vector<double>& values, bool* canceled);
  QStringList DescriptionLines() const;

  const Calculator& calculator_;
  int swept_;
  std::vector<QString> texts_;
  std::vector<int> calculations_;  // the calculations offered, by index into calculator_.calculations
  std::shared_ptr<const std::vector<SweepPoint>> points_;
  SweepRange range_;
  SweepTableModel* model_;
  QString csvPath_;
  QString picturePath_;
};

// A button's caption without its mnemonic: "计算(&M)" -> "计算".
QString WithoutMnemonic(const QString& caption);

}  // namespace kv
