#include "platform/Background.h"

#include <QCoreApplication>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "platform/Application.h"
#include "platform/Ui.h"

namespace kv {

void RunInBackground(QWidget* owner, const QString& label, const std::function<void()>& work) {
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
  request.maximum = 0;  // no measure of how far it is: a busy bar
  request.minimumDurationMs = 300;
  request.resetAtMaximum = false;
  std::unique_ptr<Progress> progress;
  try {
    progress = Ui().progress(request);
    progress->setValue(0);
    for (;;) {
      {
        std::unique_lock lock(mutex);
        if (ended.wait_for(lock, std::chrono::milliseconds(20), [&] { return finished; })) break;
      }
      // Painting goes on until the dialog is due; input waits for it, as the dialog is modal.
      if (!progress->isShown()) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
      progress->setValue(0);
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
