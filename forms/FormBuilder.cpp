/*
 * Creates child controls at fixed pixel positions and ties captions, units and fields together for
 * accessibility. The parent passed to each constructor owns the control, so callers need not
 * delete the returned pointers. AddField is the core of the labelled rows: it makes the caption,
 * then the field, then names the field by the caption; AddFields repeats it down a column.
 */
#include "forms/FormBuilder.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "platform/Memo.h"

namespace kv {

namespace {

// Returns the control under its own type, so the callers can create, place and return it in one
// expression.
template <typename Control>
Control* Place(Control* control, const char* name, QRect geometry) {
  if (name) control->setObjectName(QLatin1String(name));
  control->setGeometry(geometry);
  return control;
}

}  // namespace

QLabel* AddLabel(QWidget* parent, const char* name, const QString& text, QRect geometry) {
  return Place(new QLabel(text, parent), name, geometry);
}

QLineEdit* AddEdit(QWidget* parent, const char* name, const QString& text, QRect geometry) {
  return Place(new QLineEdit(text, parent), name, geometry);
}

QPushButton* AddButton(QWidget* parent, const char* name, const QString& text, QRect geometry) {
  return Place(new QPushButton(text, parent), name, geometry);
}

QCheckBox* AddCheck(QWidget* parent, const char* name, const QString& text, QRect geometry, bool checked) {
  auto* check = Place(new QCheckBox(text, parent), name, geometry);
  check->setChecked(checked);
  return check;
}

QGroupBox* AddGroup(QWidget* parent, const char* name, const QString& title, QRect geometry) {
  return Place(new QGroupBox(title, parent), name, geometry);
}

void NameByCaption(QLabel* caption, QWidget* field) {
  caption->setBuddy(field);
  // Trailing marks go one at a time in any order: "d: " loses the space, then the colon, and
  // leaves "d".
  QString name = caption->text();
  while (name.endsWith(u'：') || name.endsWith(u':') || name.endsWith(u' ')) name.chop(1);
  field->setAccessibleName(name);
}

QLabel* AddUnit(QWidget* parent, QWidget* field, const QString& unit, QRect geometry) {
  // Extends the name the field already has, so the caption must have been applied before;
  // NameByCaption called afterwards would drop the unit.
  field->setAccessibleName(field->accessibleName() + u'（' + unit + u'）');
  return AddLabel(parent, nullptr, unit, geometry);
}

QLineEdit* AddField(QWidget* parent, const FieldColumns& columns, int top, const char* captionName,
                    const QString& caption, const char* name, const QString& text) {
  QLabel* label = AddLabel(parent, captionName, caption,
                           QRect(columns.captionLeft, top + columns.captionDrop, columns.captionWidth, columns.captionHeight));
  QLineEdit* field = AddEdit(parent, name, text, QRect(columns.fieldLeft, top, columns.fieldWidth, 21));
  NameByCaption(label, field);
  return field;
}

int AddFields(QWidget* parent, const FieldColumns& columns, int top, int step, std::initializer_list<FieldRow> rows) {
  for (const FieldRow& row : rows) {
    *row.edit = AddField(parent, columns, top, nullptr, row.caption, row.name, row.text);
    // Three rows from top 10 with step 30 lie at 10, 40 and 70, and 100 is returned.
    top += step;
  }
  return top;
}

QPlainTextEdit* AddMemo(QGroupBox* box, QMargins insets) {
  auto* memo = new QPlainTextEdit(box);
  memo->setObjectName(QStringLiteral("Memo"));
  if (QLayout* fill = box->layout()) {
    fill->addWidget(memo);
  } else {
    // Taken from the box's size at this moment, so the box needs its geometry first. A 200×100 box
    // with the default insets gives a memo at (8, 20) of 184×72.
    memo->setGeometry(box->rect().marginsRemoved(insets));
  }
  ConfigureMemo(memo);
  return memo;
}

void SetTabOrder(const std::vector<QWidget*>& order) {
  // Linked front to back, because each call puts the second widget behind the first. A list of
  // none or one does nothing.
  for (size_t i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
}

}  // namespace kv
