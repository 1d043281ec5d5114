#pragma once
// Where a sweep starts: every field of a dialog that one of its calculations reads gets
// 扫描此项(&W)… in its context menu, and F8, which open the sweep dialog over that field with
// the dialog's other fields as they stand. The fields themselves stay as they are.
#include <memory>

class QLineEdit;
class QMenu;
class QWidget;

namespace kv {

struct Calculator;

void OfferSweep(QWidget* dialog, const Calculator& calculator);

// The field's own context menu with the sweep item below it.
std::unique_ptr<QMenu> SweepFieldMenu(QLineEdit* field);

// Shows the sweep dialog over the given input modally; returns when it closes.
void OpenSweep(QWidget* dialog, const Calculator& calculator, int input);

}  // namespace kv
