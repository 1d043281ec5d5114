#include "platform/Ui.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include "platform/QtPrinter.h"

namespace kv {
namespace {

QMessageBox::Icon ToQt(MsgIcon icon) {
  switch (icon) {
    case MsgIcon::Information: return QMessageBox::Information;
    case MsgIcon::Warning: return QMessageBox::Warning;
    case MsgIcon::Error: return QMessageBox::Critical;
    case MsgIcon::Question: return QMessageBox::Question;
    case MsgIcon::None: break;
  }
  return QMessageBox::NoIcon;
}

class QtUiServices final : public UiServices {
 public:
  MsgResult messageBox(const MessageBoxRequest& request) override {
    QWidget* parent = request.parent ? request.parent : QApplication::activeWindow();
    QMessageBox box(ToQt(request.icon), request.caption, request.text, QMessageBox::NoButton, parent);
    QAbstractButton* yes = nullptr;
    if (request.buttons == MsgButtons::YesNo) {
      yes = box.addButton(QStringLiteral("是(&Y)"), QMessageBox::YesRole);
      box.setDefaultButton(qobject_cast<QPushButton*>(yes));
      box.setEscapeButton(box.addButton(QStringLiteral("否(&N)"), QMessageBox::NoRole));
    } else {
      box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    }
    if (request.topmost) box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
    if (request.buttons == MsgButtons::YesNo) return box.clickedButton() == yes ? MsgResult::Yes : MsgResult::No;
    return MsgResult::Ok;
  }

  std::optional<QString> openFileName(const FileDialogRequest& request) override {
    const QString path = QFileDialog::getOpenFileName(request.parent, request.title, request.initialPath,
                                                      QtFilterFromPipes(request.filter));
    if (path.isEmpty()) return std::nullopt;
    return path;
  }

  std::optional<QString> saveFileName(const FileDialogRequest& request) override {
    QFileDialog dialog(request.parent, request.title, request.initialPath, QtFilterFromPipes(request.filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setDefaultSuffix(request.defaultExt);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return WithDefaultExtension(dialog.selectedFiles().front(), request.defaultExt);
  }

  bool shellOpen(const QString& fileOrUrl) override {
    const QUrl url = QUrl::fromUserInput(fileOrUrl, QString(), QUrl::AssumeLocalFile);
    return QDesktopServices::openUrl(url);
  }

  std::unique_ptr<PrinterDevice> defaultPrinter() override { return MakeDefaultQtPrinter(); }
};

UiServices* g_override = nullptr;

}  // namespace

UiServices& Ui() {
  static QtUiServices real;
  return g_override ? *g_override : real;
}

void SetUi(UiServices* services) { g_override = services; }

QString QtFilterFromPipes(const QString& pipes) {
  const QStringList parts = pipes.split(QLatin1Char('|'));
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString description = parts[i];
    QString patterns = parts[i + 1];
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    // Qt reads the patterns from the last parentheses of each entry.
    if (!description.contains(QLatin1Char('('))) description += QStringLiteral(" (%1)").arg(patterns);
    else description = description.left(description.lastIndexOf(QLatin1Char('('))) +
                       QStringLiteral("(%1)").arg(patterns);
    filters << description;
  }
  return filters.join(QStringLiteral(";;"));
}

QString WithDefaultExtension(const QString& path, const QString& defaultExt) {
  if (defaultExt.isEmpty() || path.isEmpty()) return path;
  if (!QFileInfo(path).fileName().contains(QLatin1Char('.'))) return path + QLatin1Char('.') + defaultExt;
  return path;
}

}  // namespace kv
