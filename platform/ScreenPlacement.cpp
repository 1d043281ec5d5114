/*
 * Positions a window with setGeometry, whose rectangle is the client area without the frame; the
 * size stays as it is, and centring does nothing without a primary screen.
 */
#include "platform/ScreenPlacement.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

namespace kv {

void PlaceClientArea(QWidget* window, QPoint topLeft) { window->setGeometry(QRect(topLeft, window->size())); }

void CentreClientArea(QWidget* window) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect client(QPoint(), window->size());
  client.moveCenter(screen->availableGeometry().center());
  PlaceClientArea(window, client.topLeft());
}

}  // namespace kv
