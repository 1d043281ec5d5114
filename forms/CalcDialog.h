#pragma once
// What every calculator and generator dialog shares: one instance for the whole run, shown
// modally and reused with its state; a fixed border; centred; no default button (Enter presses
// nothing); Esc closes only where a dialog asks for it. On a screen too small for the design the
// controls scroll inside a frame that fits (forms/ScrollFit.h), and a dialog shown at its
// designed position is moved only as far as it takes to stay on the screen.
#include <QDialog>
#include <QSize>
#include <QPoint>
#include <QMargins>
#include <optional>

class QAbstractButton;
class QKeyEvent;
class QScrollArea;
class QShowEvent;

namespace kv {

// Shows the one instance modally; its result is ignored.
void ShowModal(QDialog* dialog);

class CalcDialog : public QDialog {
  Q_OBJECT

 public:
  explicit CalcDialog(QWidget* parent = nullptr);

 protected:
  // Call at the end of the constructor, after the controls exist: puts them in the scroll frame,
  // fixes the size to the designed client size, and makes sure no button is a default button.
  void FinishDesign(int clientWidth, int clientHeight);
  // Shown at this screen position instead of centred.
  void SetDesignedPosition(QPoint topLeft) { designedPosition_ = topLeft; }
  // The button that Esc presses (the cancel button); none by default.
  void SetCancelButton(QAbstractButton* button) { cancelButton_ = button; }
  // A close button of the close kind: closes the form without a handler of its own.
  void MakeCloseKind(QAbstractButton* button);

  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // A dialog shown for the first time is fitted to the frame of the window it belongs to, which
  // a maximised main window shows without borders: once the window manager has framed it, it is
  // fitted and placed again by its own frame, as the window system reports it drawn.
  bool event(QEvent* event) override;

 public:
  // Before the dialog appears: the frame's size for the screen it appears on.
  void setVisible(bool visible) override;

 private:
  void FitToScreen();
  void PlaceOnScreen();
  // The frame to allow for: the dialog's own as last reported (kept while it is hidden between
  // showings), else its owner's, else none.
  std::optional<QMargins> KnownFrame();
  // The room to leave for the frame: of the dialog's own, the largest extent reported, so that
  // a pixel of rounding at a fractional scale, which varies with the dialog's size, cannot make
  // fitting and placing chase each other.
  QSize FrameAllowance();

  QSize designedSize_;
  std::optional<QMargins> ownFrame_;  // the sides of the dialog's frame as last reported
  QSize ownExtent_{0, 0};             // the largest extent of the dialog's frame reported
  QSize fittedFrame_{0, 0};  // the frame extent FitToScreen allowed for
  QScrollArea* scrollFrame_ = nullptr;
  std::optional<QPoint> designedPosition_;
  QAbstractButton* cancelButton_ = nullptr;
};

}  // namespace kv
