#include "platform/Pictures.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOption>

#include <map>
#include <tuple>

namespace kv {
namespace {

// Every picture below draws on a square grid of grid × grid units; the engine maps the grid
// onto the pixels asked for, so a 2× screen gets twice the pixels drawn, never a blown-up copy.
class DrawnIconEngine final : public QIconEngine {
 public:
  DrawnIconEngine(Drawing draw, int grid) : draw_(draw), grid_(grid) {}

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return scaledPixmap(size, mode, state, 1.0);
  }
  // `size` is in device pixels; the result says how many of them make one logical pixel.
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
    if (size.isEmpty()) return QPixmap();
    QPixmap& drawn = drawn_[{size.width(), size.height(), mode}];
    if (drawn.isNull()) {
      drawn = Render(size);
      if (mode != QIcon::Normal) {
        QStyleOption option;
        option.palette = QGuiApplication::palette();
        drawn = QApplication::style()->generatedIconPixmap(mode, drawn, &option);
      }
    }
    QPixmap result = drawn;
    result.setDevicePixelRatio(scale > 0 ? scale : 1.0);
    return result;
  }
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    painter->drawPixmap(rect, scaledPixmap(rect.size() * ratio, mode, state, ratio));
  }
  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {QSize(grid_, grid_)}; }
  QIconEngine* clone() const override { return new DrawnIconEngine(draw_, grid_); }

  QPixmap Render(const QSize& size) const {
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter g(&pixmap);
    g.scale(qreal(size.width()) / grid_, qreal(size.height()) / grid_);
    draw_(g);
    return pixmap;
  }

 private:
  Drawing draw_;
  int grid_;
  // Drawn when first asked for: menus and buttons ask again on every paint.
  std::map<std::tuple<int, int, QIcon::Mode>, QPixmap> drawn_;
};

void DrawOpen(QPainter& g) {
  g.setPen(QColor(120, 80, 0));
  g.setBrush(QColor(240, 200, 80));
  g.drawRect(1, 4, 12, 9);
  g.setBrush(QColor(255, 225, 120));
  QPolygon flap({QPoint(3, 7), QPoint(15, 7), QPoint(13, 13), QPoint(1, 13)});
  g.drawPolygon(flap);
}

void DrawSave(QPainter& g) {
  g.setPen(QColor(20, 40, 110));
  g.setBrush(QColor(60, 90, 180));
  g.drawRect(1, 1, 13, 13);
  g.setBrush(Qt::white);
  g.drawRect(4, 2, 7, 5);
  g.setBrush(QColor(200, 200, 210));
  g.drawRect(4, 10, 7, 4);
}

void DrawFile(QPainter& g) {
  g.setPen(QColor(90, 90, 90));
  g.setBrush(Qt::white);
  g.drawPolygon(QPolygon({QPoint(3, 1), QPoint(10, 1), QPoint(13, 4), QPoint(13, 14), QPoint(3, 14)}));
  g.setPen(QColor(70, 110, 200));
  for (int y = 5; y <= 11; y += 2) g.drawLine(5, y, 11, y);
}

enum class Mark { Information, Error };

// The mark is drawn, not written: a letter would load a face of its own at start-up.
void DrawRound(QPainter& g, const QColor& fill, Mark mark) {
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
}

void DrawInformation(QPainter& g) { DrawRound(g, QColor(40, 120, 220), Mark::Information); }
void DrawError(QPainter& g) { DrawRound(g, QColor(210, 40, 40), Mark::Error); }

void DrawNote(QPainter& g) {
  g.setRenderHint(QPainter::Antialiasing);
  g.setPen(QColor(90, 90, 90));
  g.setBrush(QColor(255, 252, 220));
  g.drawRect(QRectF(6, 2, 20, 28));
  g.setPen(QPen(QColor(60, 100, 190), 1.5));
  for (int y = 8; y <= 24; y += 4) g.drawLine(QPointF(9, y), QPointF(23, y));
}

void DrawClose(QPainter& g) {
  g.setRenderHint(QPainter::Antialiasing);
  g.setPen(QPen(QColor(190, 30, 30), 2.2, Qt::SolidLine, Qt::RoundCap));
  g.drawLine(QPointF(4, 4), QPointF(12, 12));
  g.drawLine(QPointF(12, 4), QPointF(4, 12));
}

void DrawProgram(QPainter& g) {
  g.setRenderHint(QPainter::Antialiasing);
  g.setPen(QPen(QColor(20, 50, 120), 1.5));
  g.setBrush(QColor(235, 240, 250));
  g.drawRoundedRect(QRectF(3, 2, 26, 28), 3, 3);
  g.setBrush(QColor(40, 90, 170));
  g.drawRect(QRectF(6, 5, 20, 7));
  g.setBrush(QColor(200, 60, 40));
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) g.drawRect(QRectF(7 + col * 7, 15 + row * 5, 4, 3));
}

constexpr int kProgramGrid = 32;
constexpr int kProgramIconSizes[] = {16, 32, 48, 64, 128, 256};

// The sizes the desktop's icon files hold; any other size is drawn as asked.
class ProgramIconEngine final : public QIconEngine {
 public:
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return drawn_.pixmap(size, mode, state);
  }
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
    return drawn_.scaledPixmap(size, mode, state, scale);
  }
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    drawn_.paint(painter, rect, mode, state);
  }
  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
    QList<QSize> sizes;
    for (int size : kProgramIconSizes) sizes << QSize(size, size);
    return sizes;
  }
  QIconEngine* clone() const override { return new ProgramIconEngine; }

 private:
  DrawnIconEngine drawn_{DrawProgram, kProgramGrid};
};

}  // namespace

QIcon DrawnIcon(Drawing draw, int grid) { return QIcon(new DrawnIconEngine(draw, grid)); }

QIcon LstMainPicture(int index) {
  static constexpr Drawing kDrawings[kLstMainCount] = {DrawOpen, DrawSave, DrawFile, DrawInformation, DrawError};
  return index >= 0 && index < kLstMainCount ? DrawnIcon(kDrawings[index], 16) : QIcon();
}

QIcon DrawProgramIcon() {
  const DrawnIconEngine engine(DrawProgram, kProgramGrid);
  QIcon icon;
  for (int size : kProgramIconSizes) icon.addPixmap(engine.Render(QSize(size, size)));
  return icon;
}

QIcon ProgramIcon() { return QIcon(new ProgramIconEngine); }

// Made once each, and never freed, so that no picture outlives the application object in a
// static destructor: every record window and close button shares them.
QIcon NoteIcon() {
  static const QIcon* const drawn = new QIcon(DrawnIcon(DrawNote, 32));
  return *drawn;
}

QIcon CloseGlyph() {
  static const QIcon* const drawn = new QIcon(DrawnIcon(DrawClose, 16));
  return *drawn;
}

}  // namespace kv
