#include "platform/Pictures.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <iterator>
#include <map>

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

enum class Mark { Information, Error };

// The mark is drawn, not written: a letter would load a face of its own at start-up.
QPixmap DrawRound(const QColor& fill, Mark mark) {
  QPixmap p = Canvas(16);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  g.setPen(fill.darker(150));
  g.setBrush(fill);
  g.drawEllipse(QRectF(1, 1, 14, 14));
  g.setPen(Qt::NoPen);
  g.setBrush(Qt::white);
  if (mark == Mark::Information) {
    g.drawEllipse(QRectF(6.7, 3.2, 2.6, 2.6));
    g.drawRoundedRect(QRectF(6.8, 6.6, 2.4, 6.2), 0.8, 0.8);
  } else {
    g.drawRoundedRect(QRectF(6.8, 3.2, 2.4, 6.4), 0.8, 0.8);
    g.drawEllipse(QRectF(6.7, 10.4, 2.6, 2.6));
  }
  return p;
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
    case 3: return QIcon(DrawRound(QColor(40, 120, 220), Mark::Information));
    case 4: return QIcon(DrawRound(QColor(210, 40, 40), Mark::Error));
    default: return QIcon();
  }
}

namespace {

constexpr int kProgramIconSizes[] = {16, 32, 48, 64, 128, 256};

QPixmap DrawProgramIconAt(int size) {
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
  return p;
}

// Draws each size of the program icon when it is first asked for: all six at start-up cost a
// twentieth of it, and most runs need one or two.
class ProgramIconEngine final : public QIconEngine {
 public:
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
    int chosen = kProgramIconSizes[std::size(kProgramIconSizes) - 1];
    for (int candidate : kProgramIconSizes) {
      if (candidate >= std::max(size.width(), size.height())) {
        chosen = candidate;
        break;
      }
    }
    QPixmap& drawn = Drawn()[chosen];
    if (drawn.isNull()) drawn = DrawProgramIconAt(chosen);
    QPixmap result = drawn.size() == size ? drawn : drawn.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (mode != QIcon::Normal) {
      QStyleOption option;
      option.palette = QGuiApplication::palette();
      result = QApplication::style()->generatedIconPixmap(mode, result, &option);
    }
    return result;
  }
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
  }
  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
    QList<QSize> sizes;
    for (int size : kProgramIconSizes) sizes << QSize(size, size);
    return sizes;
  }
  QIconEngine* clone() const override { return new ProgramIconEngine; }

 private:
  static std::map<int, QPixmap>& Drawn() {
    static auto* const drawn = new std::map<int, QPixmap>;  // never freed: see NoteIcon
    return *drawn;
  }
};

}  // namespace

QIcon DrawProgramIcon() {
  QIcon icon;
  for (int size : kProgramIconSizes) icon.addPixmap(DrawProgramIconAt(size));
  return icon;
}

QIcon ProgramIcon() { return QIcon(new ProgramIconEngine); }

// Drawn once each, and never freed, so that no picture outlives the application object in a
// static destructor: every record window and close button shares them.
QIcon NoteIcon() {
  static const QIcon* const drawn = new QIcon(DrawNoteIcon());
  return *drawn;
}

QIcon CloseGlyph() {
  static const QIcon* const drawn = new QIcon(DrawCloseGlyph());
  return *drawn;
}

}  // namespace kv
