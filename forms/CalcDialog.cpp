#include "forms/CalcDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>

#include "platform/Fonts.h"
#include "platform/Pictures.h"
#include "platform/ScreenPlacement.h"
#include "platform/Ui.h"

namespace kv {

void ShowModal(QDialog* dialog) { Ui().showModal(dialog); }

CalcDialog::CalcDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint) {
  setFont(SongFont(12));
  setSizeGripEnabled(false);
}

void CalcDialog::FinishDesign(int clientWidth, int clientHeight) {
  setFixedSize(clientWidth, clientHeight);
  for (QPushButton* button : findChildren<QPushButton*>()) {
    button->setAutoDefault(false);
    button->setDefault(false);
  }
}

void CalcDialog::MakeCloseKind(QAbstractButton* button) {
  button->setIcon(CloseGlyph());
  connect(button, &QAbstractButton::clicked, this, &QDialog::reject);
}

void CalcDialog::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
      if (cancelButton_) cancelButton_->click();
      event->accept();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // No default button: Enter presses nothing.
      event->accept();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

void CalcDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (designedPosition_)
    PlaceClientArea(this, *designedPosition_);
  else
    CentreClientArea(this);
}

}  // namespace kv
