#include "support/AppFixture.h"

#include <QDialog>
#include <QPlainTextEdit>

#include "platform/Memo.h"

namespace kvtest {

QString AppTest::RecordText(TFrmNote* note) {
  if (!note) note = FrmMain->RecordWindows().value(0);
  return note ? kv::MemoText(note->Memo) : QString();
}

void WhenModal(std::function<void(QWidget* modal)> act) {
  auto* timer = new QTimer(qApp);
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    timer->stop();
    timer->deleteLater();
    act(modal);
    if (modal->isVisible())
      if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
  });
  timer->start();
}

void CloseAllRecordWindows() {
  for (TFrmNote* note : FrmMain->RecordWindows()) note->CloseFile();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QDialog* FindDialog(const char* name) {
  for (QWidget* widget : QApplication::allWidgets())
    if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->objectName() == QLatin1String(name))
      return dialog;
  return nullptr;
}

}  // namespace kvtest
