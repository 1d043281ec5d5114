#include "support/AppFixture.h"

#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QRegion>
#include <QStyle>

#include <algorithm>

#include "platform/Memo.h"
#include "support/Wait.h"

namespace kvtest {

QString AppTest::RecordText(TFrmNote* note) {
  if (!note) note = FrmMain->RecordWindows().value(0);
  return note ? kv::MemoText(note->Memo) : QString();
}

bool AppTest::ReadsEnded(int timeoutMs) {
  return WaitFor(
      [] {
        const QList<TFrmNote*> notes = FrmMain->RecordWindows();
        return std::none_of(notes.begin(), notes.end(), [](TFrmNote* note) { return note->Loading(); });
      },
      timeoutMs);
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

QStringList TitleBarsOutOfSight(int inSight) {
  QList<QMdiSubWindow*> stacking = FrmMain->MdiClient->subWindowList(QMdiArea::StackingOrder);
  const QRect client = FrmMain->MdiClient->viewport()->rect();
  QStringList hidden;
  for (int i = 0; i < stacking.size(); ++i) {
    const QRect frame = stacking[i]->geometry();
    const int titleHeight = stacking[i]->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, stacking[i]);
    QRegion title(QRect(frame.topLeft(), QSize(inSight, titleHeight)));
    for (int above = i + 1; above < stacking.size(); ++above) title -= stacking[above]->geometry();
    if (title.boundingRect() != QRect(frame.topLeft(), QSize(inSight, titleHeight)) || !client.contains(frame))
      hidden << QStringLiteral("%1: %2,%3 %4x%5").arg(i).arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
  }
  return hidden;
}

QDialog* FindDialog(const char* name) {
  for (QWidget* widget : QApplication::allWidgets())
    if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->objectName() == QLatin1String(name))
      return dialog;
  return nullptr;
}

}  // namespace kvtest
