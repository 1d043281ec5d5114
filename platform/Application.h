#pragma once
// The application object: its title, the program file's name, the application error box, and
// the boundary where errors raised in a handler are caught and shown.
#include <QObject>
#include <QString>
#include <exception>
#include <utility>

#include "platform/Ui.h"

namespace kv {

// The captions of the program's own checks.
inline QString NoticeCaption() { return QStringLiteral("系统提示"); }
inline QString NoticeInfoCaption() { return QStringLiteral("系统提示信息"); }

QString ApplicationTitle();
void SetApplicationTitle(const QString& title);

// Full path of the program file; tests may point it elsewhere.
QString ExeFileName();
void SetExeFileName(const QString& path);

// The message with a full stop appended unless it is empty or ends in a character that sorts
// at or below ".".
QString ErrorBoxText(const QString& message);
// The application error box: that text, the application title, error icon, OK.
void ShowErrorBox(const QString& message);
void ShowException(const std::exception& error);

// Runs one handler: any error it raises is shown in the application error box and the
// program goes on. No exception crosses Qt's event dispatch.
template <class Fn>
void RunHandler(Fn&& handler) {
  try {
    std::forward<Fn>(handler)();
  } catch (const std::exception& error) {
    ShowException(error);
  } catch (...) {
    ShowErrorBox(QStringLiteral("Unknown error"));
  }
}

// Connects a signal to a handler method without arguments, through RunHandler.
template <class Sender, class Signal, class Receiver>
QMetaObject::Connection Connect(Sender* sender, Signal signal, Receiver* receiver,
                                void (Receiver::*handler)()) {
  return QObject::connect(sender, signal, receiver,
                          [receiver, handler] { RunHandler([&] { (receiver->*handler)(); }); });
}

// Makes the mathematics library (core/MathLib.h) show its errors in its own box: the text,
// the program file's name as caption, error icon, OK, in front of every window.
void InstallMathErrorBox();

// Installs Qt's own Simplified-Chinese texts (standard buttons, file dialogs), completed where
// they lack a few, on the running application, and makes Chinese the default locale; false
// when the system has no such translation.
bool InstallTranslations();

// Message box shorthand through Ui().
MsgResult MessageBox(QWidget* parent, const QString& text, const QString& caption, MsgIcon icon,
                     MsgButtons buttons = MsgButtons::Ok);

}  // namespace kv
