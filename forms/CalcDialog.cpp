/*
 * Fits a fixed-size dialog to the primary screen and keeps its whole window there. A subclass
 * calls FinishDesign first, since FitToScreen does nothing without the scroll frame made there.
 * setVisible then fits the client size before the window appears, showEvent places it, and event
 * repeats both when the frame allowance has changed since the last fit. FitToScreen stores the
 * allowance it used in fittedFrame_, and that comparison ends the cycle once the frame settles.
 */
#include "forms/CalcDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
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
  // Push buttons in a QDialog are auto-default unless told otherwise. The search is recursive, so
  // it reaches buttons inside the scroll frame, but a button added after this call is not covered.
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
      // The key is accepted even with no cancel button, because passing it on would let QDialog
      // reject the dialog.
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
  fittedFrame_ = FrameAllowance();
  // With 1366×728 available and a frame of 16×39, the client area may take 1350×689.
  const QSize room = available.size() - fittedFrame_;
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scrollFrame_);
  setFixedSize(FittedClientSize(designedSize_, room, bar));
}

std::optional<QMargins> CalcDialog::KnownFrame() {
  if (const std::optional<QMargins> now = ReportedFrame(this)) {
    ownFrame_ = now;
    // Width and height grow separately: 16×39 followed by 17×38 gives 17×39.
    ownExtent_ = ownExtent_.expandedTo(FrameExtent(*now));
  }
  return ownFrame_ ? ownFrame_ : OwnOrOwnersFrame(this);
}

QSize CalcDialog::FrameAllowance() {
  const std::optional<QMargins> frame = KnownFrame();
  if (!frame) return {0, 0};
  return ownFrame_ ? ownExtent_ : FrameExtent(*frame);
}

void CalcDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  PlaceOnScreen();
}

bool CalcDialog::event(QEvent* event) {
  const bool handled = QDialog::event(event);
  // What Qt knows of the frame is only sure once the window manager has activated the window.
  const bool frameMayBeKnown = event->type() == QEvent::Move || event->type() == QEvent::WindowActivate;
  if (frameMayBeKnown && isVisible() && FrameAllowance() != fittedFrame_) {
    // FitToScreen updates fittedFrame_, so the move event that placing causes finds the allowance
    // unchanged and stops here.
    const QSize before = size();
    FitToScreen();
    if (size() != before) PlaceOnScreen();
  }
  return handled;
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
  // Margins are added to keep the whole window on the screen, then taken off again: a frame corner
  // at (0, 0) with margins of 8 left and 31 top puts the client area at (8, 31).
  const QMargins margins = KnownFrame().value_or(QMargins());
  const QPoint frameCorner = KeptOnScreen(client.marginsAdded(margins), available);
  PlaceClientArea(this, frameCorner + QPoint(margins.left(), margins.top()));
}

}  // namespace kv
