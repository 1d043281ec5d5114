#include "platform/Background.h"

#include <QCoreApplication>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "platform/Application.h"
#include "platform/Ui.h"

namespace kv {

void RunInBackground(QWidget* owner, const QString& label, const std::function<void()>& work,
                     const std::atomic<int>* permille) {
  std::mutex mutex;
  std::condition_variable ended;
  bool finished = false;
  std::exception_ptr error;
  std::thread worker([&] {
    try {
      work();
    } catch (...) {
      error = std::current_exception();
    }
    std::lock_guard lock(mutex);
    finished = true;
    ended.notify_all();
  });

  ProgressRequest request;
  request.owner = owner;
  request.caption = NoticeCaption();
  request.label = label;
  request.maximum = permille ? 1000 : 0;  // without a measure of how far it is: a busy bar
  request.minimumDurationMs = 300;
  request.resetAtMaximum = false;
  std::unique_ptr<Progress> progress;
  try {
    progress = Ui().progress(request);
    const auto value = [permille] { return permille ? std::min(999, permille->load()) : 0; };
    progress->setValue(value());
    for (;;) {
      {
        std::unique_lock lock(mutex);
        if (ended.wait_for(lock, std::chrono::milliseconds(20), [&] { return finished; })) break;
      }
      // Painting goes on until the dialog is due, input waiting for it; once it is shown it is
      // modal, and events run whether or not its value moved (a dialog's own setValue lets them
      // run only when it does). What runs meanwhile cannot reach into the work: it reads a
      // snapshot of the text, the record window it saves is in its saving command (commands
      // and record output given to it wait in its line, a close is refused), and no input
      // reaches anything else until the modal dialog is up.
      QCoreApplication::processEvents(progress->isShown() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
      progress->setValue(value());
    }
  } catch (...) {
    worker.join();
    throw;
  }
  worker.join();
  progress.reset();
  if (error) std::rethrow_exception(error);
}

}  // namespace kv
