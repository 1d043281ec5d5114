#pragma once
// What the dialogs reach of the main window, registered by the application at start-up: the
// record window that takes record output, and the information panes.
#include <QString>
#include <QStringList>

#include "core/text/TextStore.h"

namespace kv {

class RecordWindow {
 public:
  virtual ~RecordWindow() = default;
  // Adds one item at the end by the memo's line rule (platform/Memo.h).
  virtual void AppendLine(const QString& item) = 0;
  // Adds the items as AppendLine one after the other would: all of them, or none and an error
  // (EOutOfMemory) when memory runs out.
  virtual void AppendLines(const QStringList& items) = 0;
  // A record whose body is a store's whole text: header, the text and separator as AppendLines
  // adds them; a window may take the store's chunks instead of a copy.
  virtual void AppendRecord(const QString& header, const TextStore& body, const QString& separator) {
    AppendLines({header, body.text(), separator});
  }
};

class RecordSink {
 public:
  virtual ~RecordSink() = default;
  // The record window that most recently had the keyboard focus, or nullptr.
  virtual RecordWindow* FindRecordWindow() const = 0;
  // Adds a line to the error information pane.
  virtual void AddErrorInfo(const QString& line) = 0;
  // Adds a line to the general information pane.
  virtual void AddInfo(const QString& line) = 0;
};

// nullptr (no main window): record output finds no window, error information goes nowhere.
// The caller keeps ownership.
void SetRecordSink(RecordSink* sink);
RecordSink* CurrentRecordSink();

}  // namespace kv
