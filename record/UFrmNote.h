#pragma once
// The record window: an MDI child whose whole client area is one memo. Calculators append
// their results to it; the user opens, saves and prints it as a code page 936 text file.
#include <QMdiSubWindow>
#include <QString>

#include "forms/RecordSink.h"
#include "platform/Ui.h"

namespace kv {
class TextView;
}

class TFrmNote : public QMdiSubWindow, public kv::RecordWindow {
  Q_OBJECT

 public:
  explicit TFrmNote(QWidget* owner = nullptr);

  kv::TextView* Memo;
  kv::FileDialogRequest OpenDlg;
  kv::FileDialogRequest SaveDlg;
  QString FileName;
  int Tag = 0;

  void OpenFile();
  void SaveFile();
  void SaveFileAs();
  void CloseFile();
  void PrintFile();
  void AppendLine(const QString& item) override;
  void AppendText(const kv::TextStore& item) override;

  // While a file is read into the window it takes no command and no record output.
  bool Loading() const { return loading_; }

  // The memo's lines as they are shown: a long paragraph gives one line per wrapped row.
  QStringList DisplayedLines();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void FormClose();
  bool Load(const QString& path);
  bool WriteTo(const QString& path, bool nameFromDialog);
  bool SaveThroughDialog();

  bool loading_ = false;
};
