#include "platform/QtFileDialog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QGridLayout>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLayout>
#include <QListView>
#include <QLocale>
#include <QMimeDatabase>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTreeView>

namespace kv {
namespace {

// The file model's columns.
enum Column { kName = 0, kSize = 1, kType = 2, kModified = 3 };

QString SizeText(qint64 bytes) { return QLocale().formattedDataSize(bytes); }
QString DateText(const QDateTime& when) { return QLocale().toString(when, QLocale::ShortFormat); }

// The file model formats sizes and dates by the session's locale (C under C.UTF-8: "4.88 KiB",
// "25 Dec 2026 09:49:13"); these go by the default locale instead, as its file types do.
class LocaleFileDetails final : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;
  QVariant data(const QModelIndex& index, int role) const override {
    auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
    if (role == Qt::DisplayRole && files && (index.column() == kSize || index.column() == kModified)) {
      const QModelIndex source = mapToSource(index);
      if (index.column() == kModified) return DateText(files->lastModified(source));
      return files->isDir(source) ? QString() : SizeText(files->size(source));
    }
    return QIdentityProxyModel::data(index, role);
  }
};

// Qt's save dialog gives the name in its field the extension of the filter selected, which is
// the first one when it opens: "b.log" would come back as "b.txt". The first filter that shows
// the name is selected instead, and the name put back.
void OfferLastName(QFileDialog& dialog, const FileDialogRequest& request) {
  const QFileInfo last(request.initialPath);
  if (request.initialPath.isEmpty() || last.isDir()) return;
  const QString name = last.fileName();
  const QList<FilterEntry> entries = FilterEntries(request.filter);
  const QStringList filters = dialog.nameFilters();
  for (int i = 0; i < entries.size() && i < filters.size(); ++i) {
    if (QDir::match(entries[i].patterns, name)) {
      dialog.selectNameFilter(filters[i]);
      break;
    }
  }
  dialog.selectFile(name);
}

// Qt sizes the columns for English samples ("128.88 GB", "10/29/81 02:02PM") and opens the
// dialog at 600 pixels, where Chinese dates and types are cut. Each column gets the room of its
// widest usual text.
void FitColumns(QTreeView* tree) {
  QHeaderView* header = tree->header();
  const QFontMetrics metrics(tree->font());
  const int margin = 2 * tree->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) +
                     2 * tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 8;
  const auto widest = [&](const QStringList& texts) {
    int width = 0;
    for (const QString& text : texts) width = std::max(width, metrics.horizontalAdvance(text));
    return width + margin;
  };
  const QDateTime late(QDate(2028, 12, 28), QTime(23, 59, 59));
  const QMimeDatabase types;
  const std::pair<int, QStringList> samples[] = {
      {kName, {QString(32, QLatin1Char('x'))}},
      {kSize, {SizeText(Q_INT64_C(1023) * 1024 * 1024 * 1024 + Q_INT64_C(1000) * 1024 * 1024), SizeText(999999)}},
      {kType, {types.mimeTypeForName(QStringLiteral("text/plain")).comment(),
               types.mimeTypeForName(QStringLiteral("application/octet-stream")).comment(),
               QCoreApplication::translate("QAbstractFileIconProvider", "Folder", "All other platforms")}},
      {kModified, {DateText(late)}},
  };
  for (const auto& [column, texts] : samples)
    header->resizeSection(column, std::max({header->sectionSize(column), header->sectionSizeHint(column), widest(texts)}));
}

// When the dialog is shown, before it reaches the screen: as wide as its places need to show
// every name and its list to show every column beside a vertical scroll bar, as far as the
// screen allows. Only then are its parts laid out, so that their shares of the width are known.
class WidenToContents final : public QObject {
 public:
  WidenToContents(QFileDialog* dialog, QTreeView* tree) : QObject(dialog), dialog_(dialog), tree_(tree) {
    places_ = dialog->findChild<QListView*>(QStringLiteral("sidebar"));
    splitter_ = dialog->findChild<QSplitter*>(QStringLiteral("splitter"));
    dialog->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == dialog_ && event->type() == QEvent::Show && dialog_->layout()) Widen();
    return QObject::eventFilter(watched, event);
  }

 private:
  int scrollBar() const { return tree_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tree_); }

  void Relayout() {
    dialog_->layout()->invalidate();
    dialog_->layout()->activate();
  }

  void Widen() {
    Relayout();
    const int listNeeds = tree_->header()->length() + 2 * tree_->frameWidth() + scrollBar();
    int placesNeed = 0;
    if (places_ && splitter_ && splitter_->count() == 2)
      placesNeed = static_cast<QAbstractItemView*>(places_)->sizeHintForColumn(0) + 2 * places_->frameWidth() + scrollBar();
    const int missing = std::max(0, listNeeds - tree_->width()) + std::max(0, placesNeed - (places_ ? places_->width() : 0));
    const QScreen* screen = dialog_->screen();
    const int most = screen ? screen->availableGeometry().width() * 95 / 100 : dialog_->width();
    if (missing > 0 && dialog_->width() < most) {
      dialog_->resize(std::min(most, dialog_->width() + missing), dialog_->height());
      Relayout();
    }
    if (placesNeed > 0 && placesNeed > places_->width()) {
      const int total = splitter_->sizes().value(0) + splitter_->sizes().value(1);
      splitter_->setSizes({placesNeed, std::max(0, total - placesNeed)});
    }
  }

  QFileDialog* dialog_;
  QTreeView* tree_;
  QListView* places_;
  QSplitter* splitter_;
};

}  // namespace

void PrepareFileDialog(QFileDialog& dialog, const FileDialogRequest& request) {
  // Qt's own dialog titles itself "打开" or "另存为" when asked for no title, but hands the
  // platform's dialog (GTK's) no title at all: it is given Qt's title here.
  if (request.title.isEmpty()) {
    const bool save = dialog.acceptMode() == QFileDialog::AcceptSave;
    dialog.setWindowTitle(QCoreApplication::translate("QFileDialog", save ? "Save As" : "Open"));
  }
  if (dialog.acceptMode() == QFileDialog::AcceptSave) OfferLastName(dialog, request);
  auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  if (!tree) return;  // the platform's own dialog
  dialog.setProxyModel(new LocaleFileDetails(&dialog));
  FitColumns(tree);
  new WidenToContents(&dialog, tree);
}

namespace {

constexpr TextEncoding kEncodings[] = {TextEncoding::Cp936, TextEncoding::Utf8, TextEncoding::Utf8WithBom};

QString EncodingName(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Cp936: return QStringLiteral("GBK(代码页936)");
    case TextEncoding::Utf8: return QStringLiteral("UTF-8");
    case TextEncoding::Utf8WithBom: return QStringLiteral("UTF-8，带字节顺序标记(BOM)");
  }
  return {};
}

}  // namespace

void OfferEncodings(QFileDialog& dialog, TextEncoding offered) {
  auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
  if (!grid) return;
  auto* choice = new QComboBox(&dialog);
  choice->setObjectName(QStringLiteral("encoding"));
  for (const TextEncoding encoding : kEncodings) {
    choice->addItem(EncodingName(encoding), int(encoding));
    if (encoding == offered) choice->setCurrentIndex(choice->count() - 1);
  }
  auto* label = new QLabel(QStringLiteral("编码(&E):"), &dialog);
  label->setBuddy(choice);
  choice->setAccessibleName(QStringLiteral("编码"));
  // Below the file type, in the columns of its label and its box.
  const int row = grid->rowCount();
  grid->addWidget(label, row, 0);
  grid->addWidget(choice, row, 1);
  if (auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) QWidget::setTabOrder(types, choice);
}

TextEncoding ChosenEncoding(const QFileDialog& dialog, TextEncoding offered) {
  const auto* choice = dialog.findChild<QComboBox*>(QStringLiteral("encoding"));
  return choice ? TextEncoding(choice->currentData().toInt()) : offered;
}

QString OpenNameWithDefaultExtension(const QString& path, const QString& defaultExt) {
  if (path.isEmpty() || QFileInfo::exists(path)) return path;
  return WithDefaultExtension(path, defaultExt);
}

}  // namespace kv
