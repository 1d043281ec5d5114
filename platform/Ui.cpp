/*
 * Carries out the requests of UiServices with Qt: a message box or file dialog is built on the
 * stack from its request, run by exec(), and turned back into a plain result once it closes.
 * Callers go through Ui(), which gives the object installed by SetUi or else the one Qt object
 * that QtUi() makes. Filters in the pipe form pass FilterEntries and QtFilterFromPipes on their
 * way into a file dialog, and a saved path passes WithDefaultExtension on its way out. Progress
 * differs in that its dialog outlives the call and belongs to the caller.
 */
#include "platform/Ui.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QUrl>

#include "platform/ListChoiceDialog.h"
#include "platform/QtFileDialog.h"
#include "platform/QtPrinter.h"

namespace kv {
namespace {

// The switch has no default, so a compiler can warn when a new MsgIcon lacks a case.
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

class QtProgress final : public Progress {
 public:
  explicit QtProgress(const ProgressRequest& request) : dialog_(request.owner) {
    dialog_.setObjectName(request.objectName);
    dialog_.setWindowTitle(request.caption);
    dialog_.setLabelText(request.label);
    if (request.cancelText.isEmpty())
      dialog_.setCancelButton(nullptr);
    else
      dialog_.setCancelButtonText(request.cancelText);
    dialog_.setWindowModality(Qt::ApplicationModal);
    // Qt closes the dialog automatically only as part of a reset, so the two settings go together.
    dialog_.setAutoReset(request.resetAtMaximum);
    dialog_.setAutoClose(request.resetAtMaximum);
    dialog_.setMinimumDuration(request.minimumDurationMs);
    dialog_.setRange(0, request.maximum);
    // The bar belongs to dialog_ and lives as long as it does. A null bar_ means that setValue
    // goes to the dialog each time.
    if (!request.letsEventsRun) bar_ = dialog_.findChild<QProgressBar*>();
  }
  // Once a modal dialog is shown, its own setValue runs the events: its bar is set instead.
  void setValue(int value) override {
    // Until the dialog is visible the value has to go through it, since its setValue judges from
    // the time taken whether to show it.
    if (bar_ && dialog_.isVisible())
      bar_->setValue(value);
    else
      dialog_.setValue(value);
  }
  void setLabel(const QString& label) override { dialog_.setLabelText(label); }
  void setMaximum(int maximum) override { dialog_.setMaximum(maximum); }
  bool wasCanceled() const override { return dialog_.wasCanceled(); }
  bool isShown() const override { return dialog_.isVisible(); }

 private:
  QProgressDialog dialog_;
  QProgressBar* bar_ = nullptr;
};

class QtUiServices final : public UiServices {
 public:
  MsgResult messageBox(const MessageBoxRequest& request) override {
    // With neither a parent nor an active window the box simply has no parent.
    QWidget* parent = request.parent ? request.parent : QApplication::activeWindow();
    QMessageBox box(ToQt(request.icon), request.caption, request.text, QMessageBox::NoButton, parent);
    // A text the user typed (a field in a conversion error) is shown as typed, never as markup.
    box.setTextFormat(Qt::PlainText);
    // Standard buttons: their labels come from Qt's translation, and Enter and Esc keep their roles.
    if (request.buttons == MsgButtons::YesNo) {
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      box.setDefaultButton(QMessageBox::Yes);
      box.setEscapeButton(QMessageBox::No);
    } else {
      box.setStandardButtons(QMessageBox::Ok);
    }
    // Set before exec(), because changing the flags of a shown window hides it.
    if (request.topmost) box.setWindowFlag(Qt::WindowStaysOnTopHint);
    const int answer = box.exec();
    if (request.buttons == MsgButtons::YesNo) return answer == QMessageBox::Yes ? MsgResult::Yes : MsgResult::No;
    return MsgResult::Ok;
  }

  int choose(const ChoiceRequest& request) override {
    QWidget* parent = request.parent ? request.parent : QApplication::activeWindow();
    QMessageBox box(ToQt(request.icon), request.caption, request.text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    QList<QPushButton*> buttons;
    // The list keeps the order of the request, which the returned index refers to, wherever the
    // box places the buttons.
    for (const QString& text : request.buttons) buttons << box.addButton(text, QMessageBox::ActionRole);
    // This has to come before the calls of front() below, which need at least one button.
    if (buttons.isEmpty()) return -1;
    // An index out of range falls back to the first button: with three buttons, 5 selects button
    // 0.
    box.setDefaultButton(buttons.value(request.defaultButton, buttons.front()));
    box.setEscapeButton(buttons.value(request.escapeButton, buttons.front()));
    box.exec();
    // When no button of the list was clicked, indexOf gives -1 and the request's escapeButton is
    // returned.
    const int chosen = int(buttons.indexOf(qobject_cast<QPushButton*>(box.clickedButton())));
    return chosen >= 0 ? chosen : request.escapeButton;
  }

  std::optional<QString> openFileName(const FileDialogRequest& request) override {
    QFileDialog dialog(request.parent, request.title, request.initialPath, QtFilterFromPipes(request.filter));
    // A name that does not exist is the program's to refuse, with its own message.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    PrepareFileDialog(dialog, request);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return OpenNameWithDefaultExtension(dialog.selectedFiles().front(), request.defaultExt);
  }

  std::optional<QString> saveFileName(const FileDialogRequest& request) override {
    QFileDialog dialog(request.parent, request.title, request.initialPath, QtFilterFromPipes(request.filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The path of an existing file comes back without a question, so asking before it is replaced
    // is up to the caller.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setDefaultSuffix(request.defaultExt);
    PrepareFileDialog(dialog, request);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    // Covers a name that comes back without the suffix. Nothing is added twice: "notes.txt"
    // already holds a dot and stays.
    return WithDefaultExtension(dialog.selectedFiles().front(), request.defaultExt);
  }

  std::optional<SaveTextChoice> saveTextFileName(const FileDialogRequest& request, TextEncoding offered) override {
    QFileDialog dialog(request.parent, request.title, request.initialPath, QtFilterFromPipes(request.filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    // The platform's own dialog takes no row of the program's.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setDefaultSuffix(request.defaultExt);
    PrepareFileDialog(dialog, request);
    OfferEncodings(dialog, offered);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return SaveTextChoice{WithDefaultExtension(dialog.selectedFiles().front(), request.defaultExt), ChosenEncoding(dialog, offered)};
  }

  bool shellOpen(const QString& fileOrUrl) override {
    // Text without a scheme is taken as a local file, even if it looks like a host name; text with
    // one, such as http, stays a web address.
    const QUrl url = QUrl::fromUserInput(fileOrUrl, QString(), QUrl::AssumeLocalFile);
    return QDesktopServices::openUrl(url);
  }

  bool startProgram(const QString& program, const QStringList& arguments) override {
    return QProcess::startDetached(program, arguments);
  }

  std::unique_ptr<PrinterDevice> defaultPrinter() override { return MakeDefaultQtPrinter(); }

  std::unique_ptr<Progress> progress(const ProgressRequest& request) override {
    return std::make_unique<QtProgress>(request);
  }

  std::optional<int> chooseFromList(const ListChoiceRequest& request) override {
    return RunListChoice(request);
  }

  void showModal(QDialog* dialog) override {
    dialog->setWindowModality(Qt::ApplicationModal);
    // Read before exec(), since the dialog itself becomes the active window while it runs.
    QWidget* owner = QApplication::activeWindow();
    dialog->exec();
    // The dialog must still exist after exec(), because its parent is read here.
    if (!owner) owner = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    if (owner && owner->isVisible()) owner->activateWindow();
  }
};

// Not owned: it has to be set back to nullptr before the installed object is destroyed, as Ui()
// would still hand it out.
UiServices* g_override = nullptr;

}  // namespace

UiServices& QtUi() {
  // Made on the first call and kept until the program ends; it holds no state between calls.
  static QtUiServices real;
  return real;
}

// Decided at each call, so a reference kept from earlier does not follow a later SetUi.
UiServices& Ui() { return g_override ? *g_override : QtUi(); }

void SetUi(UiServices* services) { g_override = services; }

QList<FilterEntry> FilterEntries(const QString& pipes) {
  // Empty parts are kept, since dropping one would pair descriptions with the wrong patterns.
  const QStringList parts = pipes.split(QLatin1Char('|'));
  QList<FilterEntry> entries;
  // Takes whole pairs only: "A|*.a;*.b|B" has three parts, so A gets two patterns and B, with none
  // after it, is left out. An empty filter gives no entries.
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& pattern : patterns) {
      pattern = pattern.trimmed();
      if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");
    }
    entries.push_back({parts[i], patterns});
  }
  return entries;
}

// Both values go in through one arg() call, so a "%2" inside a description is not replaced by the
// patterns.
QString QtFilterFromPipes(const QString& pipes) {
  QStringList filters;
  // Qt reads the patterns from the last parentheses of each entry.
  for (const FilterEntry& entry : FilterEntries(pipes))
    filters << QStringLiteral("%1 (%2)").arg(entry.description, entry.patterns.join(QLatin1Char(' ')));
  return filters.join(QStringLiteral(";;"));
}

QString WithDefaultExtension(const QString& path, const QString& defaultExt) {
  if (defaultExt.isEmpty() || path.isEmpty()) return path;
  // Only the last part of the path is looked at, and a dot anywhere in it counts as an extension.
  // With "txt", "data.old/report" becomes "data.old/report.txt", while "v1.2" stays as it is.
  if (!QFileInfo(path).fileName().contains(QLatin1Char('.'))) return path + QLatin1Char('.') + defaultExt;
  return path;
}

}  // namespace kv
