#include "forms/RecordOutput.h"

#include <QDialog>
#include <QLineEdit>

#include "forms/RecordSink.h"
#include "platform/Application.h"
#include "platform/Memo.h"

namespace kv {

bool RecordOutput(QDialog* dialog, const QString& header, const QStringList& items, NoRecordWindow variant,
                  const QString& separator) {
  const RecordSink* sink = CurrentRecordSink();
  RecordWindow* note = sink ? sink->FindRecordWindow() : nullptr;
  if (!note) {
    if (variant == NoRecordWindow::Message)
      MessageBox(dialog, QStringLiteral("找不到可以输出文本的记录窗口！请打开或者新建一个记录窗口！"),
                 NoticeCaption(), MsgIcon::Warning);
    return false;
  }
  // One record goes in whole or not at all; the dialog stays open when it could not.
  note->AppendLines(QStringList{header} << items << separator);
  dialog->accept();
  return true;
}

bool RecordMemo(QDialog* dialog, const QString& header, const QPlainTextEdit* memo, NoRecordWindow variant) {
  return RecordOutput(dialog, header, {MemoText(memo)}, variant);
}

bool RecordMemo(QDialog* dialog, const QString& header, const TextView* memo, NoRecordWindow variant) {
  return RecordOutput(dialog, header, {MemoText(memo)}, variant);
}

QString FieldLine(const QString& label, const QLineEdit* field) { return label + field->text(); }

}  // namespace kv
