#pragma once
// Work that may take long (writing a large file) runs on a worker thread while the window keeps
// painting; a progress dialog without a cancel button appears when it takes long, since a write
// that has begun must be finished or undone by the work itself.
#include <QString>

#include <functional>

class QWidget;

namespace kv {

// Returns when work has finished; rethrows what it threw. work must not touch widgets.
void RunInBackground(QWidget* owner, const QString& label, const std::function<void()>& work);

}  // namespace kv
