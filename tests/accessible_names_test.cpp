// What a screen reader announces in every calculator and generator dialog, asked through Qt's
// accessibility interfaces as the platform's bridge asks them: each field by the caption shown
// before it (or above it) and the unit shown after it, each button and check box by its caption.
// The caption a field should have is found by where the labels stand on screen.
#include <QAccessible>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/Dialogs.h"
#include "support/AppFixture.h"

using kvtest::AppTest;

namespace {

bool RowsOverlap(const QRect& a, const QRect& b) { return a.top() <= b.bottom() && b.top() <= a.bottom(); }
bool ColumnsOverlap(const QRect& a, const QRect& b) { return a.left() <= b.right() && b.left() <= a.right(); }

QList<QLabel*> TextLabels(QWidget* parent) {
  QList<QLabel*> labels;
  for (QLabel* label : parent->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
    if (!label->text().isEmpty()) labels << label;
  return labels;
}

// The label nearest before the field on its row, or else the nearest above it.
QLabel* CaptionOnScreen(QLineEdit* field) {
  const QRect at = field->geometry();
  QLabel* before = nullptr;
  QLabel* above = nullptr;
  for (QLabel* label : TextLabels(field->parentWidget())) {
    const QRect l = label->geometry();
    if (l.center().x() < at.left() && RowsOverlap(l, at) && (!before || l.right() > before->geometry().right()))
      before = label;
    if (l.bottom() < at.top() && ColumnsOverlap(l, at) && (!above || l.bottom() > above->geometry().bottom()))
      above = label;
  }
  return before ? before : above;
}

// A label just after the field on its row that is no other field's caption.
QLabel* UnitOnScreen(QLineEdit* field, const QList<QLineEdit*>& fields) {
  const QRect at = field->geometry();
  for (QLabel* label : TextLabels(field->parentWidget())) {
    const QRect l = label->geometry();
    if (l.center().x() <= at.right() || l.left() - at.right() > 12 || !RowsOverlap(l, at)) continue;
    const bool captionOfAnother = std::any_of(fields.begin(), fields.end(), [&](QLineEdit* other) {
      return other != field && CaptionOnScreen(other) == label;
    });
    if (!captionOfAnother) return label;
  }
  return nullptr;
}

QString Bare(QString caption) {
  caption.remove(u'&');
  while (caption.endsWith(u'：') || caption.endsWith(u':')) caption.chop(1);
  return caption;
}

QString AccessibleName(QWidget* widget) {
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
  return iface ? iface->text(QAccessible::Name) : QStringLiteral("<no interface>");
}

}  // namespace

class AccessibleNamesTest : public AppTest {};

TEST_F(AccessibleNamesTest, FieldsAreNamedByTheirCaptionAndUnitAndButtonsByTheirCaption) {
  for (const kv::DialogRow& row : kv::DialogTable()) {
    QDialog* dialog = row.instance();
    ASSERT_NE(dialog, nullptr) << row.className;
    SCOPED_TRACE(dialog->windowTitle().toStdString());
    QStringList boxTitles;
    for (QGroupBox* box : dialog->findChildren<QGroupBox*>()) boxTitles << box->title();
    const QList<QLineEdit*> fields = dialog->findChildren<QLineEdit*>();
    EXPECT_FALSE(fields.isEmpty());
    QStringList names;
    for (QLineEdit* field : fields) {
      SCOPED_TRACE(field->objectName().toStdString());
      QLabel* caption = CaptionOnScreen(field);
      ASSERT_NE(caption, nullptr) << "no caption on screen";
      QLabel* unit = UnitOnScreen(field, fields);
      const QString expected = Bare(caption->text()) + (unit ? u'（' + unit->text() + u'）' : QString());
      const QString name = AccessibleName(field);
      EXPECT_EQ(name, expected);
      EXPECT_FALSE(boxTitles.contains(name));
      names << name;
      // The caption is the field's label too, which a screen reader offers to go to.
      QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(field);
      ASSERT_NE(iface, nullptr);
      bool labelled = false;
      for (const auto& [other, relation] : iface->relations(QAccessible::Label))
        labelled = labelled || other->object() == caption;
      EXPECT_TRUE(labelled) << "the caption is not the field's label";
    }
    names.removeDuplicates();
    EXPECT_EQ(names.size(), fields.size()) << "two fields of one dialog share a name";

    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
      SCOPED_TRACE(button->objectName().toStdString());
      EXPECT_FALSE(button->text().isEmpty());
      EXPECT_EQ(AccessibleName(button), QString(button->text()).remove(u'&'));
    }
  }
}

// Fields whose caption stands above them or whose unit stands after them, and the four fields of
// one box that Qt alone would all announce by the box's title.
TEST_F(AccessibleNamesTest, NamesAsAScreenReaderSaysThem) {
  struct Case {
    const char* dialog;
    const char* field;
    QString name;
  };
  const Case cases[] = {
      {"FrmMa", "EditA", QStringLiteral("原子量（克）")},
      {"FrmMa", "EditN0", QStringLiteral("阿伏伽德罗常数")},
      {"FrmPCalc", "EditM", QStringLiteral("物体质量（kg）")},
      {"FrmPCalc", "EditV", QStringLiteral("物体速度（m/s）")},
      {"FrmPCalc", "EditE", QStringLiteral("物体动能（J）")},
      {"FrmPCalc", "EditP", QStringLiteral("物体动量(kgm/s)")},
      {"FrmGenStrs", "EditBegNum", QStringLiteral("初始数字")},
      {"FrmGenStr", "EditCount", QStringLiteral("总共的个数")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dialog) + " " + c.field);
    QDialog* dialog = kvtest::FindDialog(c.dialog);
    ASSERT_NE(dialog, nullptr);
    auto* field = dialog->findChild<QLineEdit*>(QLatin1String(c.field));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(AccessibleName(field), c.name);
  }
}
