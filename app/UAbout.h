/*
 * Declares the About dialog, whose child widgets belong to it through Qt's parent ownership, and
 * the global pointer to its instance.
 */
#pragma once
#include <QDialog>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;

class TAboutBox : public QDialog {
  Q_OBJECT

 public:
  explicit TAboutBox(QWidget* parent = nullptr);

  QFrame* Panel1;
  QLabel* ProgramIcon;
  QLabel* ProductName;
  QLabel* Version;
  QLabel* Copyright;
  QLabel* Comments;
  QPlainTextEdit* Memo1;
  QPushButton* OKButton;

 protected:
  void showEvent(QShowEvent* event) override;
};

extern TAboutBox* AboutBox;
