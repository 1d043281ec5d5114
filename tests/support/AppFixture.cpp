#include "support/AppFixture.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QRegion>
#include <QStyle>

#include <algorithm>
#include <memory>

#include "platform/Memo.h"
#include "support/Wait.h"

namespace kvtest {

QString AppTest::RecordText(TFrmNote* note) {
  // With no record window open, value(0) is null and the result an empty string.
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

TFrmNote* AppTest::OpenThroughMenu(const QString& path) {
  ui.openAnswers = {path};
  FrmMain->MnuOpen->trigger();
  EXPECT_TRUE(ReadsEnded());
  return FrmMain->ActiveRecordWindow();
}

void WhenModal(std::function<void(QWidget* modal)> act) {
  auto* timer = new QTimer(qApp);
  timer->setInterval(5);
  // The dialog is acted on once the window system has made it active, so that keys and the focus
  // are its own: a busy machine may deliver the activation some turns of the event loop after the
  // dialog shows. One never made active is acted on after a while all the same, so that its test
  // fails on what it checks rather than hangs.
  auto waited = std::make_shared<QElapsedTimer>();
  QObject::connect(timer, &QTimer::timeout, timer, [timer, act, waited] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    if (!waited->isValid()) waited->start();
    if (QApplication::activeWindow() != modal && waited->elapsed() < 10000) return;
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
    // Stacking order ends with the topmost window, so only later entries can cover this one.
    for (int above = i + 1; above < stacking.size(); ++above) title -= stacking[above]->geometry();
    // Only the bounding box counts: of a 100x20 title at 0,0, a large window at 30,10 leaves an L
    // whose box is still 100x20, but one at 0,10 leaves 100x10.
    if (title.boundingRect() != QRect(frame.topLeft(), QSize(inSight, titleHeight)) || !client.contains(frame))
      hidden << QStringLiteral("%1: %2,%3 %4x%5").arg(i).arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
  }
  return hidden;
}

QDialog* FindDialog(const char* name) {
  // Hidden widgets are included, so a dialog is found before it is shown.
  for (QWidget* widget : QApplication::allWidgets())
    if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->objectName() == QLatin1String(name))
      return dialog;
  return nullptr;
}

}  // namespace kvtest
