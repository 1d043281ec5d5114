#pragma once
// Work that may take long (writing a large file) runs on a worker thread while the window keeps
// painting; a progress dialog without a cancel button appears when it takes long, since a write
// that has begun must be finished or undone by the work itself.
#include <QString>

#include <atomic>
#include <functional>

class QWidget;

namespace kv {

// Returns when work has finished; rethrows what it threw. work must not touch widgets, nor read
// anything the window's thread may change meanwhile (a text store's snapshot, never the store).
// Where permille is given, the work counts in it how far it is (0 to 1000) and the dialog shows
// it; otherwise the dialog shows a busy bar.
void RunInBackground(QWidget* owner, const QString& label, const std::function<void()>& work,
                     const std::atomic<int>* permille = nullptr);

}  // namespace kv
