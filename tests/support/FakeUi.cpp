#include "support/FakeUi.h"

namespace kvtest {

FakeUi::FakeUi() { kv::SetUi(this); }
FakeUi::~FakeUi() { kv::SetUi(nullptr); }

kv::MsgResult FakeUi::messageBox(const kv::MessageBoxRequest& request) {
  boxes.push_back({request.text, request.caption, request.icon, request.buttons, request.topmost});
  if (onBox) onBox(boxes.back());
  if (request.buttons == kv::MsgButtons::Ok) return kv::MsgResult::Ok;
  if (answers.empty()) return defaultAnswer;
  const kv::MsgResult answer = answers.front();
  answers.pop_front();
  return answer;
}

std::optional<QString> FakeUi::openFileName(const kv::FileDialogRequest& request) {
  openRequests.push_back(request);
  if (openAnswers.empty()) return std::nullopt;
  auto answer = openAnswers.front();
  openAnswers.pop_front();
  return answer;
}

std::optional<QString> FakeUi::saveFileName(const kv::FileDialogRequest& request) {
  saveRequests.push_back(request);
  if (saveAnswers.empty()) return std::nullopt;
  auto answer = saveAnswers.front();
  saveAnswers.pop_front();
  if (answer) return kv::WithDefaultExtension(*answer, request.defaultExt);
  return answer;
}

bool FakeUi::shellOpen(const QString& fileOrUrl) {
  shellOpened.push_back(fileOrUrl);
  return shellResult;
}

std::unique_ptr<kv::PrinterDevice> FakeUi::defaultPrinter() { return printer ? printer() : nullptr; }

void FakeUi::useRecordingPrinter(int lineHeight, int pageHeight) {
  printer = [this, lineHeight, pageHeight] {
    return std::make_unique<RecordingPrinter>(&printLog, lineHeight, pageHeight);
  };
}

QStringList FakeUi::texts() const {
  QStringList out;
  for (const auto& box : boxes) out << box.text;
  return out;
}

}  // namespace kvtest
