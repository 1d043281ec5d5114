/*
 * Shows a modal dialog in which typed text narrows a list of strings, and gives back the index of
 * the entry chosen, or nothing when the user cancels. Typing hides the rows that don't match and
 * moves the current row to a visible one; each such change also decides whether OK can be pressed.
 * Rows are hidden rather than removed, so a row number stays an index into the request's items
 * throughout.
 */
#include "platform/ListChoiceDialog.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv {
namespace {

class ListChoiceDialog final : public QDialog {
 public:
  explicit ListChoiceDialog(const ListChoiceRequest& request) : QDialog(request.parent) {
    setObjectName(request.objectName);
    setWindowTitle(request.caption);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(request.label, this);
    filter_ = new QLineEdit(this);
    filter_->setObjectName(QStringLiteral("EditFilter"));
    filter_->setClearButtonEnabled(true);
    label->setBuddy(filter_);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("LstItems"));
    list_->setUniformItemSizes(true);  // thousands of entries lay out at once
    list_->addItems(request.items);
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(label);
    layout->addWidget(filter_);
    layout->addWidget(list_);
    layout->addWidget(buttons_);
    resize(fontMetrics().averageCharWidth() * 70, fontMetrics().height() * 24);

    connect(filter_, &QLineEdit::textChanged, this, &ListChoiceDialog::Narrow);
    connect(list_, &QListWidget::currentRowChanged, this, &ListChoiceDialog::NoteCurrent);
    connect(list_, &QListWidget::itemActivated, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    filter_->installEventFilter(this);
    // Comes after the connections, so NoteCurrent hears of the row; an index out of range opens
    // the dialog with no current entry.
    if (request.current >= 0 && request.current < list_->count()) list_->setCurrentRow(request.current);
    // Without a starting row no signal has fired, and OK would stay enabled with nothing to
    // choose.
    NoteCurrent();
    filter_->setFocus();
  }

  // The entry chosen, as an index into the request's items.
  std::optional<int> Chosen() const {
    const int row = list_->currentRow();
    if (row < 0 || list_->item(row)->isHidden()) return std::nullopt;
    return row;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == filter_ && event->type() == QEvent::KeyPress) {
      switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
          // The list gets the key directly while the focus stays in the field; returning true
          // keeps the field from handling it as well.
          QCoreApplication::sendEvent(list_, event);
          return true;
        default:
          break;
      }
    }
    return QDialog::eventFilter(watched, event);
  }

 private:
  // Shows the entries holding the typed text (any case); the current entry stays if it is one
  // of them, else the first of them becomes current.
  void Narrow(const QString& text) {
    QListWidgetItem* first = nullptr;
    for (int row = 0; row < list_->count(); ++row) {
      QListWidgetItem* item = list_->item(row);
      const bool shown = item->text().contains(text, Qt::CaseInsensitive);
      item->setHidden(!shown);
      if (shown && !first) first = item;
    }
    QListWidgetItem* current = list_->currentItem();
    // With "Iron", "Zinc", "Tin" and Iron current, typing "in" hides Iron and makes Zinc current.
    // When nothing matches, first is null, which leaves no current entry and disables OK.
    if (!current || current->isHidden()) list_->setCurrentItem(first);
    if (list_->currentItem()) list_->scrollToItem(list_->currentItem());
    NoteCurrent();
  }

  void NoteCurrent() { buttons_->button(QDialogButtonBox::Ok)->setEnabled(Chosen().has_value()); }

  QLineEdit* filter_;
  QListWidget* list_;
  QDialogButtonBox* buttons_;
};

}  // namespace

std::optional<int> RunListChoice(const ListChoiceRequest& request) {
  ListChoiceDialog dialog(request);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  // The widgets still exist after exec returns, so the row can be read here.
  return dialog.Chosen();
}

}  // namespace kv
