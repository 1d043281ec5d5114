#pragma once
// Record output: the dialog's lines, framed by a header line and a separator line, appended to
// the record window that most recently had the keyboard focus; then the dialog closes.
#include <QString>
#include <QStringList>

class QDialog;
class QLineEdit;
class QPlainTextEdit;

namespace kv {

class TextView;

enum class NoRecordWindow { Silent, Message };

inline QString Separator(int equalsSigns = 29) { return QString(equalsSigns, QLatin1Char('=')); }

// Appends header, each item and the separator, then closes the dialog. With no record window,
// returns false at once (Silent) or after the missing-window message (Message); the dialog
// stays open and nothing is appended.
bool RecordOutput(QDialog* dialog, const QString& header, const QStringList& items, NoRecordWindow variant,
                  const QString& separator = Separator());

// A memo dialog's record: header, the memo's whole text as one item, separator.
bool RecordMemo(QDialog* dialog, const QString& header, const QPlainTextEdit* memo,
                NoRecordWindow variant = NoRecordWindow::Silent);
bool RecordMemo(QDialog* dialog, const QString& header, const TextView* memo,
                NoRecordWindow variant = NoRecordWindow::Silent);

// A field line of a record: the label followed directly by the field's text as shown.
QString FieldLine(const QString& label, const QLineEdit* field);

}  // namespace kv
