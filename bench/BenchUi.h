#pragma once
// Answers the program's dialogs without a screen: file dialogs return the path set here, boxes
// are answered Yes and counted (a benchmark that shows a box measures the wrong thing), and the
// default printer writes a PDF file.
#include <QString>

#include "platform/Ui.h"

namespace kvbench {

// Before the application object: Qt's offscreen platform, no desktop theme, a private runtime
// folder when there is none.
void PrepareOffscreen();

class BenchUi final : public kv::UiServices {
 public:
  BenchUi();   // installs itself
  ~BenchUi() override;

  kv::MsgResult messageBox(const kv::MessageBoxRequest& request) override;
  int choose(const kv::ChoiceRequest& request) override;  // the default button
  std::optional<QString> openFileName(const kv::FileDialogRequest& request) override;
  std::optional<QString> saveFileName(const kv::FileDialogRequest& request) override;
  std::optional<kv::SaveTextChoice> saveTextFileName(const kv::FileDialogRequest& request,
                                                     kv::TextEncoding offered) override;
  bool shellOpen(const QString& fileOrUrl) override;
  bool startProgram(const QString& program, const QStringList& arguments) override;
  std::optional<int> chooseFromList(const kv::ListChoiceRequest& request) override;
  std::unique_ptr<kv::PrinterDevice> defaultPrinter() override;
  // The real ones: a measured run pays for its progress dialog as a user's does.
  std::unique_ptr<kv::Progress> progress(const kv::ProgressRequest& request) override;
  void showModal(QDialog* dialog) override;

  QString openPath;
  QString savePath;
  QString pdfPath;
  int boxes = 0;
  QString lastBox;
};

}  // namespace kvbench
