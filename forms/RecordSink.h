#pragma once
// What the dialogs reach of the main window, registered by the application at start-up: the
// record window that takes record output, and the error pane.
#include <QString>

#include "core/text/TextStore.h"

namespace kv {

class RecordWindow {
 public:
  virtual ~RecordWindow() = default;
  // Adds one item at the end by the memo's line rule (platform/Memo.h).
  virtual void AppendLine(const QString& item) = 0;
  // A store's whole text as one such item; a window may take its chunks without a copy.
  virtual void AppendText(const TextStore& item) { AppendLine(item.text()); }
};

class RecordSink {
 public:
  virtual ~RecordSink() = default;
  // The record window that most recently had the keyboard focus, or nullptr.
  virtual RecordWindow* FindRecordWindow() const = 0;
  // Adds a line to the error information pane.
  virtual void AddErrorInfo(const QString& line) = 0;
};

// nullptr (no main window): record output finds no window, error information goes nowhere.
// The caller keeps ownership.
void SetRecordSink(RecordSink* sink);
RecordSink* CurrentRecordSink();

}  // namespace kv
