/*
 * Gives each line edit whose input some calculation reads a context menu entry and an F8 shortcut,
 * both running one shared closure. That closure gathers the texts of the dialog's fields and shows
 * the sweep dialog modally, inside RunHandler. Nothing is read from the fields until then, so the
 * sweep starts from what they hold at that moment.
 */
#include "forms/SweepOffer.h"

#include <QLineEdit>
#include <QMenu>
#include <QShortcut>

#include "core/formulas/Calculator.h"
#include "forms/CalculatorFields.h"
#include "forms/SweepDialog.h"
#include "platform/Application.h"

namespace kv {

namespace {

const char* const kSweepInput = "kvSweepInput";

}  // namespace

std::unique_ptr<QMenu> SweepFieldMenu(QLineEdit* field) {
  std::unique_ptr<QMenu> menu(field->createStandardContextMenu());
  menu->addSeparator();
  QAction* sweep = menu->addAction(QStringLiteral("扫描此项(&W)…"));
  sweep->setObjectName(QLatin1String(kSweepInput));
  sweep->setShortcut(QKeySequence(Qt::Key_F8));
  return menu;
}

void OpenSweep(QWidget* dialog, const Calculator& calculator, int input) {
  std::vector<QString> texts;
  for (const CalcInput& each : calculator.inputs) {
    const QLineEdit* field = InputField(dialog, each);
    // One text per input, in the order of calculator.inputs, because the sweep dialog looks them
    // up by that index; an input without a field still takes its place.
    texts.push_back(field ? field->text() : each.defaultText);
  }
  SweepDialog sweep(calculator, input, std::move(texts), dialog);
  Ui().showModal(&sweep);
}

void OfferSweep(QWidget* dialog, const Calculator& calculator) {
  for (size_t i = 0; i < calculator.inputs.size(); ++i) {
    bool read = false;
    for (const Calculation& calculation : calculator.calculations) read = read || calculation.Reads(static_cast<int>(i));
    QLineEdit* field = InputField(dialog, calculator.inputs[i]);
    if (!read || !field) continue;
    const int input = static_cast<int>(i);
    // The closures outlive this call, so they keep the calculator's address; it must live as long
    // as the fields.
    const Calculator* described = &calculator;
    const auto open = [dialog, described, input] { RunHandler([&] { OpenSweep(dialog, *described, input); }); };
    field->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(field, &QWidget::customContextMenuRequested, field, [field, open](const QPoint& at) {
      const std::unique_ptr<QMenu> menu = SweepFieldMenu(field);
      const QAction* chosen = menu->exec(field->mapToGlobal(at));
      if (chosen && chosen->objectName() == QLatin1String(kSweepInput)) open();
    });
    auto* key = new QShortcut(QKeySequence(Qt::Key_F8), field);
    // Limits F8 to the focused field; with the default window-wide context the fields' shortcuts
    // would be ambiguous.
    key->setContext(Qt::WidgetShortcut);
    QObject::connect(key, &QShortcut::activated, field, open);
  }
}

}  // namespace kv
