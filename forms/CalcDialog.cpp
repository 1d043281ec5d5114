#include "forms/CalcDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMoveEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>

#include "forms/ScrollFit.h"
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

namespace {

QRect AvailableArea() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

}  // namespace

void CalcDialog::FinishDesign(int clientWidth, int clientHeight) {
  designedSize_ = QSize(clientWidth, clientHeight);
  scrollFrame_ = PutInScrollFrame(this, designedSize_);
  setFixedSize(designedSize_);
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

void CalcDialog::setVisible(bool visible) {
  if (visible && !isVisible()) FitToScreen();
  QDialog::setVisible(visible);
}

void CalcDialog::FitToScreen() {
  const QRect available = AvailableArea();
  if (!scrollFrame_ || available.isEmpty()) return;
  fittedFrame_ = FrameMargins(this);
  const QSize room = available.size().shrunkBy(fittedFrame_);
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scrollFrame_);
  setFixedSize(FittedClientSize(designedSize_, room, bar));
}

void CalcDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  PlaceOnScreen();
}

void CalcDialog::moveEvent(QMoveEvent* event) {
  QDialog::moveEvent(event);
  if (!isVisible() || FrameMargins(this) == fittedFrame_) return;
  const QSize before = size();
  FitToScreen();
  if (size() != before) PlaceOnScreen();
}

void CalcDialog::PlaceOnScreen() {
  const QRect available = AvailableArea();
  if (available.isEmpty()) return;
  // The client area where it was designed, or centred; the whole window then kept on the screen.
  QRect client(QPoint(), size());
  if (designedPosition_)
    client.moveTopLeft(*designedPosition_);
  else
    client.moveCenter(available.center());
  const QMargins margins = FrameMargins(this);
  const QPoint frameCorner = KeptOnScreen(client.marginsAdded(margins), available);
  PlaceClientArea(this, frameCorner + QPoint(margins.left(), margins.top()));
}

}  // namespace kv
