#pragma once
// The calculator dialogs build their controls in code at their designed places. Each function
// creates one control as a child of parent, names it, gives it its text and geometry, and
// returns it; controls join the tab order in the order they are created.
#include <QMargins>
#include <QRect>
#include <QString>
#include <initializer_list>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace kv {

// name may be null: a caption nothing refers to stays unnamed.
QLabel* AddLabel(QWidget* parent, const char* name, const QString& text, QRect geometry);
QLineEdit* AddEdit(QWidget* parent, const char* name, const QString& text, QRect geometry);
QPushButton* AddButton(QWidget* parent, const char* name, const QString& text, QRect geometry);
QCheckBox* AddCheck(QWidget* parent, const char* name, const QString& text, QRect geometry, bool checked);
QGroupBox* AddGroup(QWidget* parent, const char* name, const QString& title, QRect geometry);

// A field is announced to screen readers by its caption (and its unit), as they are on screen;
// without one Qt announces it by the title of the box around it, the same for every field of
// the box. The caption becomes the field's label (its buddy) and its name without the closing
// colon: "圆的直径：" names the field "圆的直径".
void NameByCaption(QLabel* caption, QWidget* field);
// A unit after a field ("克"), added to its name: "原子量（克）".
QLabel* AddUnit(QWidget* parent, QWidget* field, const QString& unit, QRect geometry);

// Where a form puts its labelled fields: a caption, then its field (21 pixels high) on the
// same row.
struct FieldColumns {
  int captionLeft;
  int captionWidth;
  int fieldLeft;
  int fieldWidth;
  int captionDrop = 0;  // how far the caption's top lies below the field's
  int captionHeight = 21;
};

// A caption and its field on the row whose field starts at top; the caption first, naming the
// field.
QLineEdit* AddField(QWidget* parent, const FieldColumns& columns, int top, const char* captionName,
                    const QString& caption, const char* name, const QString& text);

struct FieldRow {
  QLineEdit** edit;  // receives the field
  const char* name;
  QString caption;
  QString text;
};

// Fields one below the other, step pixels apart from top on, each with its unnamed caption.
// Returns the top a further row would have.
int AddFields(QWidget* parent, const FieldColumns& columns, int top, int step, std::initializer_list<FieldRow> rows);

// The result memo, named "Memo" and configured as every result memo is, filling the box:
// through the box's layout when it has one, otherwise inside insets.
QPlainTextEdit* AddMemo(QGroupBox* box, QMargins insets = QMargins(8, 20, 8, 8));

// Tab moves through the controls in this order instead of the order of their creation.
void SetTabOrder(const std::vector<QWidget*>& order);

}  // namespace kv
