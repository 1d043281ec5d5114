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
