#include "forms/RecordOutput.h"

#include <QDialog>
#include <QLineEdit>

#include "forms/RecordSink.h"
#include "platform/Application.h"
#include "platform/Memo.h"
#include "platform/TextView.h"

namespace kv {

namespace {

// What add puts into the record window, then the dialog closes; with no record window, false
// after the message the variant asks for.
template <class Add>
bool Record(QDialog* dialog, Add add, NoRecordWindow variant) {
  const RecordSink* sink = CurrentRecordSink();
  RecordWindow* note = sink ? sink->FindRecordWindow() : nullptr;
  if (!note) {
    if (variant == NoRecordWindow::Message)
      MessageBox(dialog, QStringLiteral("找不到可以输出文本的记录窗口！请打开或者新建一个记录窗口！"),
                 NoticeCaption(), MsgIcon::Warning);
    return false;
  }
  // One record goes in whole or not at all; the dialog stays open when it could not.
  add(*note);
  dialog->accept();
  return true;
}

}  // namespace

bool RecordOutput(QDialog* dialog, const QString& header, const QStringList& items, NoRecordWindow variant,
                  const QString& separator) {
  return Record(
      dialog, [&](RecordWindow& note) { note.AppendLines(QStringList{header} << items << separator); }, variant);
}

bool RecordMemo(QDialog* dialog, const QString& header, const QPlainTextEdit* memo, NoRecordWindow variant) {
  return RecordOutput(dialog, header, {MemoText(memo)}, variant);
}

// The memo's text goes in as its store's chunks, without a copy of a large text.
bool RecordMemo(QDialog* dialog, const QString& header, const TextView* memo, NoRecordWindow variant) {
  return Record(
      dialog, [&](RecordWindow& note) { note.AppendRecord(header, memo->store(), Separator()); }, variant);
}

QString FieldLine(const QString& label, const QLineEdit* field) { return label + field->text(); }

}  // namespace kv
