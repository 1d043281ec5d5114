/*
 * Stands in for the user interface while a test runs: a request is recorded in a list the test can
 * read, then answered from the front of a queue the test filled beforehand. An exhausted queue
 * falls back to a default or to cancelling. Progress reports share one ProgressSeen between the
 * program's object and the test's list, so the test can still read it after the program destroys
 * its end. Modal dialogs are recorded but really run by Qt.
 */
#include "support/FakeUi.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPicture>

namespace kvtest {

// Registers a plain pointer to this object, so it has to outlive whatever the program still asks
// of it.
FakeUi::FakeUi() { kv::SetUi(this); }
FakeUi::~FakeUi() { kv::SetUi(nullptr); }

kv::MsgResult FakeUi::messageBox(const kv::MessageBoxRequest& request) {
  boxes.push_back({request.text, request.caption, request.icon, request.buttons, request.topmost});
  // Runs before the queue is read, so the callback can still queue the answer to this very box.
  if (onBox) onBox(boxes.back());
  // A box with just OK takes nothing from the queue: one queued answer survives it and goes to the
  // next question.
  if (request.buttons == kv::MsgButtons::Ok) return kv::MsgResult::Ok;
  if (answers.empty()) return defaultAnswer;
  const kv::MsgResult answer = answers.front();
  answers.pop_front();
  return answer;
}

int FakeUi::choose(const kv::ChoiceRequest& request) {
  choices.push_back(request);
  if (choiceAnswers.empty()) return request.defaultButton;
  // A queued nullopt means Escape, whereas an empty queue means the default button.
  const std::optional<int> answer = choiceAnswers.front();
  choiceAnswers.pop_front();
  return answer.value_or(request.escapeButton);
}

namespace {
// An empty path stands for a cancelled dialog.
QString TakeAnswer(std::deque<std::optional<QString>>& answers) {
  if (answers.empty()) return QString();
  const QString path = answers.front().value_or(QString());
  answers.pop_front();
  return path;
}
}  // namespace

std::optional<QString> FakeUi::openFileName(const kv::FileDialogRequest& request) {
  openRequests.push_back(request);
  const QString path = TakeAnswer(openAnswers);
  if (path.isEmpty()) return std::nullopt;
  return path;
}

std::optional<QString> FakeUi::saveFileName(const kv::FileDialogRequest& request) {
  saveRequests.push_back(request);
  const QString path = TakeAnswer(saveAnswers);
  if (path.isEmpty()) return std::nullopt;
  return kv::WithDefaultExtension(path, request.defaultExt);
}

std::optional<kv::SaveTextChoice> FakeUi::saveTextFileName(const kv::FileDialogRequest& request,
                                                           kv::TextEncoding offered) {
  encodingsOffered.push_back(offered);
  const std::optional<QString> path = saveFileName(request);
  kv::TextEncoding chosen = offered;
  // Taken even when the path was cancelled, so both queues advance together, one entry per dialog.
  if (!encodingAnswers.empty()) {
    chosen = encodingAnswers.front();
    encodingAnswers.pop_front();
  }
  if (!path) return std::nullopt;
  return kv::SaveTextChoice{*path, chosen};
}

bool FakeUi::shellOpen(const QString& fileOrUrl) {
  shellOpened.push_back(fileOrUrl);
  return shellResult;
}

bool FakeUi::startProgram(const QString& program, const QStringList& arguments) {
  programsStarted.push_back(QStringList{program} + arguments);
  return startResult;
}

std::unique_ptr<kv::PrinterDevice> FakeUi::defaultPrinter() { return printer ? printer() : nullptr; }

void ProgressSeen::cancel() {
  // A user could not press a missing button, so the test fails and canceled stays unset.
  if (request.cancelText.isEmpty()) {
    ADD_FAILURE() << "cancelled a progress without a cancel button: " << request.label.toStdString();
    return;
  }
  canceled = true;
}

namespace {
class FakeProgress final : public kv::Progress {
 public:
  FakeProgress(FakeUi& ui, std::shared_ptr<ProgressSeen> seen) : ui_(ui), seen_(std::move(seen)) {}
  ~FakeProgress() override { seen_->open = false; }
  void setValue(int value) override {
    seen_->values.push_back(value);
    if (!ui_.showProgress) return;
    seen_->shown = true;
    // Counts calls, not values: with cancelAtStep 3 and values 0, 10, 20, the cancel comes at 20.
    // If 20 is also a resetting maximum, it is forgotten again below.
    if (ui_.cancelAtStep > 0 && int(seen_->values.size()) == ui_.cancelAtStep &&
        !seen_->request.cancelText.isEmpty())
      seen_->canceled = true;
    if (ui_.onProgress) ui_.onProgress(*seen_);
    // As the real dialog: reaching the maximum resets it, which forgets a cancel.
    if (seen_->request.resetAtMaximum && value >= seen_->maximum) seen_->canceled = false;
  }
  void setLabel(const QString& label) override { seen_->labels << label; }
  void setMaximum(int maximum) override { seen_->maximum = maximum; }
  bool wasCanceled() const override { return seen_->canceled; }
  bool isShown() const override { return seen_->shown; }

 private:
  FakeUi& ui_;
  std::shared_ptr<ProgressSeen> seen_;
};
}  // namespace

std::unique_ptr<kv::Progress> FakeUi::progress(const kv::ProgressRequest& request) {
  auto seen = std::make_shared<ProgressSeen>();
  seen->request = request;
  seen->maximum = request.maximum;
  // With realProgress this entry keeps just the request and its maximum, as Qt's progress does not
  // update it.
  progresses.push_back(seen);
  if (realProgress) return kv::QtUi().progress(request);
  return std::make_unique<FakeProgress>(*this, seen);
}

void FakeUi::showModal(QDialog* dialog) {
  modals.push_back(dialog);
  kv::QtUi().showModal(dialog);
}

std::optional<int> FakeUi::chooseFromList(const kv::ListChoiceRequest& request) {
  listRequests.push_back(request);
  if (listAnswers.empty()) return std::nullopt;
  const std::optional<int> answer = listAnswers.front();
  listAnswers.pop_front();
  return answer;
}

void RecordingPrinter::paint(const std::function<void(QPainter&)>& draw) {
  QPicture picture;
  {
    // The inner block ends the painter, completing the recording before its bounds are read.
    QPainter painter(&picture);
    draw(painter);
  }
  const QRect drawn = picture.boundingRect();
  // QRect's right and bottom are inclusive: a width of 100 from x 0 gives 99.
  log_->push_back({PrintCall::Picture, drawn.right(), drawn.bottom(), {}});
}

void FakeUi::useRecordingPrinter(int lineHeight, int pageHeight, int pageWidth) {
  // Each request builds a new printer, but all append to the same printLog.
  printer = [this, lineHeight, pageHeight, pageWidth] {
    return std::make_unique<RecordingPrinter>(&printLog, lineHeight, pageHeight, pageWidth);
  };
}

QStringList FakeUi::texts() const {
  QStringList out;
  for (const auto& box : boxes) out << box.text;
  return out;
}

}  // namespace kvtest
