/*
 * Ties each form class to its global instance pointer, its menu item and its handler in one
 * constant table. The Row template makes a row's three functions from the class and the address of
 * the pointer, so a row's only changeable state is that global. DialogOf searches the same table
 * by handler.
 */
#include "app/Dialogs.h"

#include "app/UMain.h"

namespace kv {
namespace {

template <class Form, Form** Instance>
constexpr DialogRow Row(const char* className, QAction* TFrmMain::*menuItem, void (TFrmMain::*handler)()) {
  // The lambdas capture nothing, so they convert to the plain function pointers of DialogRow. The
  // last one clears the global without deleting, because the form goes with its owner.
  return {className, menuItem, handler, [](QWidget* owner) -> QDialog* { return *Instance = new Form(owner); },
          []() -> QDialog* { return *Instance; }, [] { *Instance = nullptr; }};
}

const DialogRow kDialogs[] = {
    Row<TFrmAreaRetangle, &FrmAreaRetangle>("TFrmAreaRetangle", &TFrmMain::MnuAreaRetangle,
                                            &TFrmMain::MnuAreaRetangleClick),
    Row<TFrmAreaCircle, &FrmAreaCircle>("TFrmAreaCircle", &TFrmMain::MnuCircle, &TFrmMain::MnuCircleClick),
    Row<TFrmPCalc, &FrmPCalc>("TFrmPCalc", &TFrmMain::MnuEP, &TFrmMain::MnuEPClick),
    Row<TFrmFMa, &FrmFMa>("TFrmFMa", &TFrmMain::MnuFMa, &TFrmMain::MnuFMaClick),
    Row<TFrmGenStrs, &FrmGenStrs>("TFrmGenStrs", &TFrmMain::MnuGenStrs, &TFrmMain::MnuGenStrsClick),
    Row<TFrmNCalc, &FrmNCalc>("TFrmNCalc", &TFrmMain::MnuNCalc, &TFrmMain::MnuNCalcClick),
    Row<TFrmAtomR, &FrmAtomR>("TFrmAtomR", &TFrmMain::MnuAtomCoreR, &TFrmMain::MnuAtomCoreRClick),
    Row<TFrmLuAtom, &FrmLuAtom>("TFrmLuAtom", &TFrmMain::MnuLuAtom, &TFrmMain::MnuLuAtomClick),
    Row<TFrmCLife, &FrmCLife>("TFrmCLife", &TFrmMain::MnuCLife, &TFrmMain::MnuCLifeClick),
    Row<TFrmMa, &FrmMa>("TFrmMa", &TFrmMain::MnuMA, &TFrmMain::MnuMAClick),
    Row<TFrmRound, &FrmRound>("TFrmRound", &TFrmMain::MnuRound, &TFrmMain::MnuRoundClick),
    Row<TFrmF2P, &FrmF2P>("TFrmF2P", &TFrmMain::MnuF2P, &TFrmMain::MnuF2PClick),
    Row<TFrmEll, &FrmEll>("TFrmEll", &TFrmMain::MnuEllipseCalc, &TFrmMain::MnuEllipseCalcClick),
    Row<TFrmGenStr, &FrmGenStr>("TFrmGenStr", &TFrmMain::MnuStr, &TFrmMain::MnuStrClick),
};

}  // namespace

std::span<const DialogRow> DialogTable() { return kDialogs; }

QDialog* DialogOf(void (TFrmMain::*handler)()) {
  // The result can also be null for a handler that is listed, once forget has cleared its
  // instance.
  for (const DialogRow& row : kDialogs)
    if (row.handler == handler) return row.instance();
  return nullptr;
}

}  // namespace kv
