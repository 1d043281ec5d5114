#pragma once
// The fourteen calculator and generator dialogs, one row each in start-up order. The rows feed
// the creation at start-up, the menu items' connections and the tests: a new dialog is a row,
// its menu item and its handler.
#include <span>

#include "calc/atomic/UFrmAtomR.h"
#include "calc/atomic/UFrmLuAtom.h"
#include "calc/atomic/UFrmMa.h"
#include "calc/atomic/UFrmNCalc.h"
#include "calc/electronics/UFrmCLife.h"
#include "calc/geometry/UAreaCircle.h"
#include "calc/geometry/UAreaRetangle.h"
#include "calc/geometry/UFrmEll.h"
#include "calc/mechanics/UFrmF2P.h"
#include "calc/mechanics/UFrmFMa.h"
#include "calc/mechanics/UFrmRound.h"
#include "calc/mechanics/UPCalc.h"
#include "textgen/UFrmAGenStr.h"
#include "textgen/UFrmGenStrs.h"

class QAction;
class QDialog;
class QWidget;
class TFrmMain;

namespace kv {

struct DialogRow {
  const char* className;
  QAction* TFrmMain::*menuItem;   // the menu item that shows the dialog
  void (TFrmMain::*handler)();    // that item's handler
  QDialog* (*create)(QWidget* owner);  // creates the global instance and returns it
  QDialog* (*instance)();
  void (*forget)();  // the instance was destroyed with its owner
};

std::span<const DialogRow> DialogTable();

// The dialog that the menu item with this handler shows, or nullptr.
QDialog* DialogOf(void (TFrmMain::*handler)());

}  // namespace kv
