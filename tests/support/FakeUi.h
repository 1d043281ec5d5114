#pragma once
// Answers and records every modal interaction and outside effect, so tests never block.
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Ui.h"

#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace kvtest {

struct Shown {
  QString text;
  QString caption;
  kv::MsgIcon icon;
  kv::MsgButtons buttons;
  bool topmost;
};

// Records what a printer was asked to do.
struct PrintCall {
  enum Kind { Title, Begin, NewPage, End, Text, Picture } kind;
  int x = 0;  // a Picture: the right and bottom edges of what it drew
  int y = 0;
  QString text;
};

class RecordingPrinter final : public kv::PrinterDevice {
 public:
  // Rows are laid out in the screen's default font, at pageWidth pixels.
  RecordingPrinter(std::vector<PrintCall>* log, int lineHeight, int pageHeight, int pageWidth = 100000)
      : log_(log), lineHeight_(lineHeight), pageHeight_(pageHeight), pageWidth_(pageWidth) {}
  void setTitle(const QString& title) override { log_->push_back({PrintCall::Title, 0, 0, title}); }
  void beginDoc() override { log_->push_back({PrintCall::Begin, 0, 0, {}}); }
  void newPage() override { log_->push_back({PrintCall::NewPage, 0, 0, {}}); }
  void endDoc() override { log_->push_back({PrintCall::End, 0, 0, {}}); }
  void textOut(int x, int y, const QString& text) override { log_->push_back({PrintCall::Text, x, y, text}); }
  int textHeight(const QString&) override { return lineHeight_; }
  int physicalPageHeight() override { return pageHeight_; }
  QFont canvasFont() override { return QFont(); }
  QPaintDevice* canvasDevice() override { return nullptr; }
  int printableWidth() override { return pageWidth_; }
  // Paints on a page-sized picture, kept in pictures.
  void paint(const std::function<void(QPainter&)>& draw) override;

 private:
  std::vector<PrintCall>* log_;
  int lineHeight_;
  int pageHeight_;
  int pageWidth_;
};

// A progress dialog the program opened, and what the program and the "user" did with it.
struct ProgressSeen {
  kv::ProgressRequest request;
  std::vector<int> values;  // every setValue, in order
  QStringList labels;       // every setLabel, in order
  int maximum = 0;          // the request's, or the last setMaximum
  bool shown = false;
  bool canceled = false;
  bool open = true;  // until the program destroys it
  // As a click on its cancel button; a test that cancels a progress without one fails.
  void cancel();
};

class FakeUi final : public kv::UiServices {
 public:
  FakeUi();   // installs itself
  ~FakeUi() override;  // restores the real services

  kv::MsgResult messageBox(const kv::MessageBoxRequest& request) override;
  int choose(const kv::ChoiceRequest& request) override;
  std::optional<QString> openFileName(const kv::FileDialogRequest& request) override;
  std::optional<QString> saveFileName(const kv::FileDialogRequest& request) override;
  std::optional<kv::SaveTextChoice> saveTextFileName(const kv::FileDialogRequest& request,
                                                     kv::TextEncoding offered) override;
  bool shellOpen(const QString& fileOrUrl) override;
  bool startProgram(const QString& program, const QStringList& arguments) override;
  std::unique_ptr<kv::PrinterDevice> defaultPrinter() override;
  std::unique_ptr<kv::Progress> progress(const kv::ProgressRequest& request) override;
  void showModal(QDialog* dialog) override;
  std::optional<int> chooseFromList(const kv::ListChoiceRequest& request) override;

  // Every message box shown, in order.
  std::vector<Shown> boxes;
  // Answers to Yes/No boxes, taken in order; when empty, defaultAnswer.
  std::deque<kv::MsgResult> answers;
  kv::MsgResult defaultAnswer = kv::MsgResult::Yes;
  // Called while a box is "open" (e.g. to check that nothing else happens meanwhile).
  std::function<void(const Shown&)> onBox;

  // Every question with buttons of its own, in order, and the answers, taken in order: a
  // button's index, or nullopt for Esc (the escape button); when empty, the default button.
  std::vector<kv::ChoiceRequest> choices;
  std::deque<std::optional<int>> choiceAnswers;

  // Paths the file dialogs return, in order; nullopt (or an empty queue) cancels.
  std::deque<std::optional<QString>> openAnswers;
  std::deque<std::optional<QString>> saveAnswers;
  std::vector<kv::FileDialogRequest> openRequests;
  std::vector<kv::FileDialogRequest> saveRequests;
  // Save dialogs for a text take their paths from saveAnswers too (and record in saveRequests);
  // the encoding offered in each, and the ones chosen, in order (when empty, the one offered).
  std::vector<kv::TextEncoding> encodingsOffered;
  std::deque<kv::TextEncoding> encodingAnswers;

  std::vector<QString> shellOpened;
  bool shellResult = true;
  // Each program started: the program followed by its arguments.
  std::vector<QStringList> programsStarted;
  bool startResult = true;

  // The printer to hand out; none by default (no printer installed).
  std::function<std::unique_ptr<kv::PrinterDevice>()> printer;
  std::vector<PrintCall> printLog;
  // Installs a RecordingPrinter writing to printLog.
  void useRecordingPrinter(int lineHeight, int pageHeight, int pageWidth = 100000);

  // Progress dialogs, in the order opened. A fake progress never lets events run.
  std::vector<std::shared_ptr<ProgressSeen>> progresses;
  // A progress is shown from its first setValue (as if its run were long); false: never shown,
  // as a run that ends before its minimum duration, so it cannot be cancelled either.
  bool showProgress = true;
  // Called at each setValue of a shown progress, where the real one lets the user act; it may
  // cancel. The program sees the cancel when it next asks wasCanceled.
  std::function<void(ProgressSeen&)> onProgress;
  // Every progress with a cancel button is cancelled at its n-th setValue (1 is the first,
  // which starts its clock); 0 never.
  int cancelAtStep = 0;
  // Progress dialogs made by the real services, still recorded in progresses (request only).
  bool realProgress = false;

  // Lists offered to choose from, and the answers, taken in order; nullopt (or an empty queue)
  // cancels.
  std::vector<kv::ListChoiceRequest> listRequests;
  std::deque<std::optional<int>> listAnswers;

  // The dialogs shown modally, in order; they run for real (see WhenModal).
  std::vector<QDialog*> modals;

  // The texts of all boxes shown, for short assertions.
  QStringList texts() const;
};

}  // namespace kvtest
