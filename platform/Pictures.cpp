#include "platform/Pictures.h"

#include <QPainter>
#include <QPainterPath>

namespace kv {
namespace {

QPixmap Canvas(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  return pixmap;
}

QPixmap DrawOpen() {
  QPixmap p = Canvas(16);
  QPainter g(&p);
  g.setPen(QColor(120, 80, 0));
  g.setBrush(QColor(240, 200, 80));
  g.drawRect(1, 4, 12, 9);
  g.setBrush(QColor(255, 225, 120));
  QPolygon flap({QPoint(3, 7), QPoint(15, 7), QPoint(13, 13), QPoint(1, 13)});
  g.drawPolygon(flap);
  return p;
}

QPixmap DrawSave() {
  QPixmap p = Canvas(16);
  QPainter g(&p);
  g.setPen(QColor(20, 40, 110));
  g.setBrush(QColor(60, 90, 180));
  g.drawRect(1, 1, 13, 13);
  g.setBrush(Qt::white);
  g.drawRect(4, 2, 7, 5);
  g.setBrush(QColor(200, 200, 210));
  g.drawRect(4, 10, 7, 4);
  return p;
}

QPixmap DrawFile() {
  QPixmap p = Canvas(16);
  QPainter g(&p);
  g.setPen(QColor(90, 90, 90));
  g.setBrush(Qt::white);
  g.drawPolygon(QPolygon({QPoint(3, 1), QPoint(10, 1), QPoint(13, 4), QPoint(13, 14), QPoint(3, 14)}));
  g.setPen(QColor(70, 110, 200));
  for (int y = 5; y <= 11; y += 2) g.drawLine(5, y, 11, y);
  return p;
}

QPixmap DrawRound(const QColor& fill, const QString& mark) {
  QPixmap p = Canvas(16);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  g.setPen(fill.darker(150));
  g.setBrush(fill);
  g.drawEllipse(QRectF(1, 1, 14, 14));
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(11);
  font.setBold(true);
  g.setFont(font);
  g.setPen(Qt::white);
  g.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, mark);
  return p;
}

QIcon DrawProgramIcon() {
  QIcon icon;
  for (int size : {16, 32, 48, 64, 128, 256}) {
    QPixmap p = Canvas(size);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.scale(size / 32.0, size / 32.0);
    g.setPen(QPen(QColor(20, 50, 120), 1.5));
    g.setBrush(QColor(235, 240, 250));
    g.drawRoundedRect(QRectF(3, 2, 26, 28), 3, 3);
    g.setBrush(QColor(40, 90, 170));
    g.drawRect(QRectF(6, 5, 20, 7));
    g.setBrush(QColor(200, 60, 40));
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 3; ++col) g.drawRect(QRectF(7 + col * 7, 15 + row * 5, 4, 3));
    g.end();
    icon.addPixmap(p);
  }
  return icon;
}

QIcon DrawNoteIcon() {
  QPixmap p = Canvas(32);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  g.setPen(QColor(90, 90, 90));
  g.setBrush(QColor(255, 252, 220));
  g.drawRect(QRectF(6, 2, 20, 28));
  g.setPen(QPen(QColor(60, 100, 190), 1.5));
  for (int y = 8; y <= 24; y += 4) g.drawLine(QPointF(9, y), QPointF(23, y));
  g.end();
  return QIcon(p);
}

QIcon DrawCloseGlyph() {
  QPixmap p = Canvas(16);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  g.setPen(QPen(QColor(190, 30, 30), 2.2, Qt::SolidLine, Qt::RoundCap));
  g.drawLine(QPointF(4, 4), QPointF(12, 12));
  g.drawLine(QPointF(12, 4), QPointF(4, 12));
  g.end();
  return QIcon(p);
}

}  // namespace

QIcon LstMainPicture(int index) {
  switch (index) {
    case 0: return QIcon(DrawOpen());
    case 1: return QIcon(DrawSave());
    case 2: return QIcon(DrawFile());
    case 3: return QIcon(DrawRound(QColor(40, 120, 220), QStringLiteral("i")));
    case 4: return QIcon(DrawRound(QColor(210, 40, 40), QStringLiteral("!")));
    default: return QIcon();
  }
}

QIcon ProgramIcon() {
  // Drawn once: six antialiased sizes cost a noticeable part of start-up. Never freed, so it
  // does not outlive the application object in a static destructor.
  static const QIcon* const drawn = new QIcon(DrawProgramIcon());
  return *drawn;
}



// Drawn once each, like the program icon: every record window and close button shares them.
QIcon NoteIcon() {
  static const QIcon* const drawn = new QIcon(DrawNoteIcon());
  return *drawn;
}

QIcon CloseGlyph() {
  static const QIcon* const drawn = new QIcon(DrawCloseGlyph());
  return *drawn;
}

}  // namespace kv
