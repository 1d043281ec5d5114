#pragma once
// What every calculator and generator dialog shares: one instance for the whole run, shown
// modally and reused with its state; a fixed border; centred; no default button (Enter presses
// nothing); Esc closes only where a dialog asks for it.
#include <QDialog>
#include <QPoint>
#include <optional>

class QAbstractButton;
class QKeyEvent;
class QShowEvent;

namespace kv {

// Shows the one instance modally; its result is ignored.
void ShowModal(QDialog* dialog);

class CalcDialog : public QDialog {
  Q_OBJECT

 public:
  explicit CalcDialog(QWidget* parent = nullptr);

 protected:
  // Call at the end of the constructor, after the controls exist: fixes the size to the
  // designed client size, sets the font, and makes sure no button is a default button.
  void FinishDesign(int clientWidth, int clientHeight);
  // Shown at this screen position instead of centred.
  void SetDesignedPosition(QPoint topLeft) { designedPosition_ = topLeft; }
  // The button that Esc presses (the cancel button); none by default.
  void SetCancelButton(QAbstractButton* button) { cancelButton_ = button; }
  // A close button of the close kind: closes the form without a handler of its own.
  void MakeCloseKind(QAbstractButton* button);

  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  std::optional<QPoint> designedPosition_;
  QAbstractButton* cancelButton_ = nullptr;
};

}  // namespace kv
