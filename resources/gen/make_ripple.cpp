// Draws the ripple figure of the capacitor life dialog and writes it as a greyscale JPEG:
//   make_ripple <file.jpg> [scale]
// A scale of 2 draws the same figure with twice the pixels, for screens of device pixel ratio 2.
// Voltage against time: the rectified mains voltage as heavy arches, the capacitor voltage as a
// thin falling line across their crests, Umax and Umin with leader lines, and one period
// t = 1/f(rectifier) between two troughs.
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace {

constexpr int kWidth = 280;
constexpr int kHeight = 129;
constexpr int kQuality = 95;

// Axes: origin, ends.
constexpr double kAxisX = 14.5;
constexpr double kAxisY = 101.5;
constexpr double kAxisTop = 4;
constexpr double kAxisRight = 275;
// Arches: first trough, period, trough and crest heights.
constexpr double kFirstTrough = 58.5;  // on a pixel centre, like the drop lines
constexpr double kPeriod = 50;
constexpr int kArches = 4;
constexpr double kTroughY = 89;
constexpr double kCrestY = 25;
// Capacitor line: its height at the left and right end.
constexpr double kLineLeftX = kAxisX + 2;
constexpr double kLineLeftY = 37;
constexpr double kLineRightX = kFirstTrough + kArches * kPeriod - 6;
constexpr double kLineRightY = 45;

double ArchY(double x) {
  const double phase = std::fmod(x - kFirstTrough, kPeriod) / kPeriod * M_PI;
  return kTroughY - (kTroughY - kCrestY) * std::sin(phase);
}

double LineY(double x) { return kLineLeftY + (kLineRightY - kLineLeftY) * (x - kLineLeftX) / (kLineRightX - kLineLeftX); }

// Where the capacitor line meets the rising side of the first arch.
QPointF UminPoint() {
  double lo = kFirstTrough;
  double hi = kFirstTrough + kPeriod / 2;
  for (int i = 0; i < 60; ++i) {
    const double mid = (lo + hi) / 2;
    (ArchY(mid) > LineY(mid) ? lo : hi) = mid;
  }
  return {lo, LineY(lo)};
}

void Arrow(QPainter& g, QPointF tip, QPointF direction, double length, double halfWidth) {
  const double norm = std::hypot(direction.x(), direction.y());
  const QPointF d = direction / norm;
  const QPointF n(-d.y(), d.x());
  const QPointF base = tip - d * length;
  g.save();
  g.setPen(Qt::NoPen);
  g.setBrush(Qt::black);
  g.drawPolygon(QPolygonF({tip, base + n * halfWidth, base - n * halfWidth}));
  g.restore();
}

// A symbol with a subscript; `anchor` is the baseline's left end. Returns the width drawn.
double Symbol(QPainter& g, QPointF anchor, const QString& main, const QString& sub) {
  QFont mainFont(QStringLiteral("DejaVu Serif"));
  mainFont.setPixelSize(12);
  mainFont.setItalic(true);
  QFont subFont(QStringLiteral("DejaVu Sans"));
  subFont.setPixelSize(8);
  g.setFont(mainFont);
  g.drawText(anchor, main);
  const double mainWidth = QFontMetricsF(mainFont).horizontalAdvance(main);
  g.setFont(subFont);
  if (sub.isEmpty()) return mainWidth;
  g.drawText(anchor + QPointF(mainWidth + 0.5, 3), sub);
  return mainWidth + 0.5 + QFontMetricsF(subFont).horizontalAdvance(sub);
}

QImage Draw(int scale) {
  QImage image(kWidth * scale, kHeight * scale, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter g(&image);
  g.scale(scale, scale);
  g.setRenderHint(QPainter::Antialiasing);
  g.setRenderHint(QPainter::TextAntialiasing);
  const QPen thin(Qt::black, 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);

  // Axes with arrow heads.
  g.setPen(thin);
  g.drawLine(QPointF(kAxisX, kAxisY + 6), QPointF(kAxisX, kAxisTop + 6));
  g.drawLine(QPointF(kAxisX - 6, kAxisY), QPointF(kAxisRight - 6, kAxisY));
  Arrow(g, QPointF(kAxisX, kAxisTop), QPointF(0, -1), 8, 3);
  Arrow(g, QPointF(kAxisRight, kAxisY), QPointF(1, 0), 8, 3);

  // Rectified mains voltage: equal arches meeting in sharp troughs above the time axis.
  QPainterPath arches;
  const double end = kFirstTrough + kArches * kPeriod;
  arches.moveTo(kFirstTrough, kTroughY);
  for (double x = kFirstTrough + 0.5; x <= end; x += 0.5) arches.lineTo(x, ArchY(x));
  g.setPen(QPen(Qt::black, 2.4, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
  g.drawPath(arches);

  // Capacitor voltage.
  g.setPen(thin);
  g.drawLine(QPointF(kLineLeftX, kLineLeftY), QPointF(kLineRightX, kLineRightY));

  // Umax at the crest of the first arch, Umin where the line meets its rising side.
  const QPointF crest(kFirstTrough + kPeriod / 2, kCrestY);
  const QPointF umaxLabel(crest.x() + 16, 13);
  g.drawLine(crest + QPointF(1, -1.5), umaxLabel + QPointF(-1, 0));
  Symbol(g, umaxLabel + QPointF(1, 0), QStringLiteral("U"), QStringLiteral("max"));
  const QPointF umin = UminPoint();
  const QPointF uminLabel(kAxisX + 6, 66);
  const double uminWidth = Symbol(g, uminLabel, QStringLiteral("U"), QStringLiteral("min"));
  g.setPen(thin);
  g.drawLine(uminLabel + QPointF(uminWidth * 0.55, -11), umin + QPointF(-1, 1.5));

  // One period of the rectified voltage between the second and third troughs.
  const double t0 = kFirstTrough + kPeriod;
  const double t1 = t0 + kPeriod;
  const double dropEnd = kAxisY + 16;
  const double arrowY = kAxisY + 11;
  g.drawLine(QPointF(t0, kTroughY + 2), QPointF(t0, dropEnd));
  g.drawLine(QPointF(t1, kTroughY + 2), QPointF(t1, dropEnd));
  g.drawLine(QPointF(t0 + 4, arrowY), QPointF(t1 - 4, arrowY));
  Arrow(g, QPointF(t0 + 0.5, arrowY), QPointF(-1, 0), 6, 2.5);
  Arrow(g, QPointF(t1 - 0.5, arrowY), QPointF(1, 0), 6, 2.5);
  const QPointF label(t1 + 7, arrowY + 4);
  const double periodWidth = Symbol(g, label, QStringLiteral("t = 1/"), QString());
  Symbol(g, label + QPointF(periodWidth, 0), QStringLiteral("f"), QStringLiteral("rectifier"));
  g.end();
  return image.convertToFormat(QImage::Format_Grayscale8);
}

bool WriteJpeg(const QImage& grey, const char* path) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr error;
  cinfo.err = jpeg_std_error(&error);  // the default handler exits: fine for a build tool
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(grey.width());
  cinfo.image_height = static_cast<JDIMENSION>(grey.height());
  cinfo.input_components = 1;
  cinfo.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, kQuality, TRUE);
  cinfo.optimize_coding = TRUE;
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<unsigned char> row(grey.width());
  while (cinfo.next_scanline < cinfo.image_height) {
    const uchar* line = grey.constScanLine(static_cast<int>(cinfo.next_scanline));
    row.assign(line, line + grey.width());
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  FILE* file = std::fopen(path, "wb");
  bool ok = file && std::fwrite(buffer, 1, size, file) == size;
  if (file && std::fclose(file) != 0) ok = false;
  std::free(buffer);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const int scale = argc == 3 ? std::atoi(argv[2]) : 1;
  if ((argc != 2 && argc != 3) || scale < 1 || scale > 4) {
    std::fprintf(stderr, "usage: make_ripple <file.jpg> [scale 1-4]\n");
    return 2;
  }
  if (!WriteJpeg(Draw(scale), argv[1])) {
    std::fprintf(stderr, "make_ripple: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
