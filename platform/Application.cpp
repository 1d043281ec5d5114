#include "platform/Application.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <new>

#include "core/Errors.h"
#include "core/MathLib.h"
#include "platform/QtTranslationGaps.h"

namespace kv {
namespace {
QString& TitleStore() {
  static QString title = QStringLiteral("Kelvora");
  return title;
}
QString& ExeStore() {
  static QString path;
  return path;
}
}  // namespace

QString ApplicationTitle() { return TitleStore(); }
void SetApplicationTitle(const QString& title) {
  TitleStore() = title;
  QCoreApplication::setApplicationName(title);
}

QString ExeFileName() {
  if (ExeStore().isEmpty() && QCoreApplication::instance())
    return QCoreApplication::applicationFilePath();
  return ExeStore();
}
void SetExeFileName(const QString& path) { ExeStore() = path; }

QString ErrorBoxText(const QString& message) {
  if (message.isEmpty() || message.back() <= QLatin1Char('.')) return message;
  return message + QLatin1Char('.');
}

void ShowErrorBox(const QString& message) {
  MessageBox(nullptr, ErrorBoxText(message), ApplicationTitle(), MsgIcon::Error);
}

void ShowException(const std::exception& error) {
  if (auto* own = dynamic_cast<const Exception*>(&error)) {
    ShowErrorBox(own->message());
  } else if (dynamic_cast<const std::bad_alloc*>(&error)) {
    ShowErrorBox(QStringLiteral("Out of memory"));
  } else {
    ShowErrorBox(QString::fromLocal8Bit(error.what()));
  }
}

namespace {
class MathErrorBox final : public MathErrorReporter {
 public:
  void Report(const QString& text) override {
    MessageBoxRequest request;
    request.text = text;
    request.caption = QFileInfo(ExeFileName()).fileName();
    request.icon = MsgIcon::Error;
    request.topmost = true;
    Ui().messageBox(request);
  }
};
}  // namespace

void InstallMathErrorBox() {
  static MathErrorBox box;
  SetMathErrorReporter(&box);
}

bool InstallTranslations() {
  // Qt's windows format sizes, dates and file types by the default locale: Chinese, whatever
  // locale the session runs in, as the rest of the interface.
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
  // Owned by the application, so it lives exactly as long as the texts it translates.
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (!translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(translator)) {
    delete translator;
    return false;
  }
  // Asked before Qt's own, for the few texts that one lacks.
  QCoreApplication::installTranslator(new QtTranslationGaps(QCoreApplication::instance()));
  return true;
}

MsgResult MessageBox(QWidget* parent, const QString& text, const QString& caption, MsgIcon icon,
                     MsgButtons buttons) {
  MessageBoxRequest request;
  request.parent = parent;
  request.text = text;
  request.caption = caption;
  request.icon = icon;
  request.buttons = buttons;
  return Ui().messageBox(request);
}

}  // namespace kv
