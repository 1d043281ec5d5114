#include "forms/SweepPrint.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

#include "forms/SweepTable.h"
#include "platform/Fonts.h"
#include "platform/Ui.h"

namespace kv {

namespace {

// The page is laid out in units of a screen pixel, 800 of them across, and scaled to the
// printer's units: the plot and the table look on paper as they do on the screen.
constexpr double kPageUnits = 800;
constexpr double kRow = 17;

}  // namespace

void PrintSweep(PrinterDevice& printer, const QString& title, const QStringList& description, const PlotData& plot,
                const SweepTable& table) {
  printer.setTitle(title);
  printer.beginDoc();
  const double scale = printer.printableWidth() / kPageUnits;
  const double pageHeight = printer.physicalPageHeight() / scale;
  const QFont font = SongFont(12);
  const QFontMetricsF metrics(font);

  std::vector<double> columnLeft;
  double left = 0;
  for (int c = 0; c < table.columnCount(); ++c) {
    columnLeft.push_back(left);
    double widest = metrics.horizontalAdvance(table.headings()[c]);
    for (int r = 0; r < std::min(table.rowCount(), 200); ++r)
      widest = std::max(widest, metrics.horizontalAdvance(table.cell(r, c)));
    left += widest + 16;
  }

  int row = -1;  // -1: the headings
  bool firstPage = true;
  while (firstPage || row < table.rowCount()) {
    if (!firstPage) printer.newPage();
    const int before = row;
    printer.paint([&](QPainter& painter) {
      painter.scale(scale, scale);
      painter.setFont(font);
      painter.setPen(Qt::black);
      double y = 0;
      if (firstPage) {
        QStringList head = description;
        head.prepend(title);
        for (const QString& line : head) {
          painter.drawText(QRectF(0, y, kPageUnits, kRow), Qt::AlignLeft | Qt::AlignVCenter, line);
          y += kRow;
        }
        y += kRow / 2;
        const QRectF area(0, y, kPageUnits, kPageUnits * 0.55);
        PaintPlot(painter, plot, FramePlot(plot, area, font, painter.device()), font, -1);
        y = area.bottom() + kRow;
      }
      for (int r = row; r < table.rowCount() && y + kRow <= pageHeight; ++r, y += kRow) {
        const QStringList cells = r < 0 ? table.headings() : table.row(r);
        for (int c = 0; c < cells.size(); ++c)
          painter.drawText(QRectF(columnLeft[c], y, kPageUnits * 4, kRow), Qt::AlignLeft | Qt::AlignVCenter, cells[c]);
        row = r + 1;
      }
    });
    if (!firstPage && row == before) break;  // a page too short for a single row
    firstPage = false;
  }
  printer.endDoc();
}

}  // namespace kv
