// Renders the README's sweep pictures: the capacitor dialog after one calculation, and beside
// it the sweep dialog over its surface temperature and over its capacitance (life and ripple
// current), as a person sees them:
//   sweep_pictures <folder>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>

#include "app/Startup.h"
#include "calc/electronics/UFrmCLife.h"
#include "core/formulas/ElectronicsCalculator.h"
#include "forms/PlotWidget.h"
#include "forms/SweepDialog.h"
#include "platform/Fonts.h"

namespace {

std::vector<QString> FieldTexts() {
  std::vector<QString> texts;
  for (const kv::CalcInput& input : kv::CapacitorLifeCalculator().inputs)
    texts.push_back(FrmCLife->findChild<QLineEdit*>(input.field)->text());
  return texts;
}

bool Save(QWidget* window, const QString& path) {
  window->show();
  QApplication::processEvents();
  const bool saved = window->grab().save(path);
  window->hide();
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc < 2) return 2;
  const QString folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(folder);
  kv::InstallFonts();
  kv::CreateForms();
  FrmCLife->BtnCalc->click();
  int failures = Save(FrmCLife, folder + "/sweep-capacitor-dialog.png") ? 0 : 1;

  const kv::Calculator& calc = kv::CapacitorLifeCalculator();
  {
    kv::SweepDialog sweep(calc, calc.InputIndex("EditTa"), FieldTexts());
    sweep.resize(1100, 560);
    sweep.Plot->setCurrent(50);
    if (!Save(&sweep, folder + "/sweep-life-temperature.png")) ++failures;
  }
  {
    kv::SweepDialog sweep(calc, calc.InputIndex("EditC"), FieldTexts());
    sweep.resize(1100, 560);
    sweep.OutputList->item(9)->setCheckState(Qt::Checked);  // the ripple current
    sweep.Plot->setCurrent(70);
    if (!Save(&sweep, folder + "/sweep-life-ripple.png")) ++failures;
  }
  kv::DestroyForms();
  return failures;
}
