#pragma once
#include <QBuffer>
#include <QFont>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <functional>
#include <memory>

#include "platform/Ui.h"

namespace kv {

// What becomes of a finished document: its PDF and the job's title. Throws EPrinter.
using DeliverDocument = std::function<void(const QByteArray& pdf, const QString& title)>;

// The printer object: pages of the printer's layout in its device units, the printable area's
// top-left corner as origin, 8-point "MS Sans Serif" as the canvas font. The document is drawn
// in memory and handed over only when complete, so that nothing half-drawn is ever printed and
// no temporary file (nor a full temporary folder) stands between the program and the spooler.
class QtPrinterDevice final : public PrinterDevice {
 public:
  QtPrinterDevice(const QPageLayout& layout, int resolution, DeliverDocument deliver);
  ~QtPrinterDevice() override;
  void setTitle(const QString& title) override;
  void beginDoc() override;
  void newPage() override;
  void endDoc() override;
  void textOut(int x, int y, const QString& text) override;
  int textHeight(const QString& text) override;
  int physicalPageHeight() override;
  QFont canvasFont() override;
  QPaintDevice* canvasDevice() override;
  int printableWidth() override;
  void paint(const std::function<void(QPainter&)>& draw) override;

 private:
  QPageLayout layout_;
  int resolution_;
  DeliverDocument deliver_;
  QString title_;
  QBuffer buffer_;
  std::unique_ptr<QPdfWriter> writer_;
  QPainter painter_;
  QFont font_;
};

// The system's default printer, or nullptr when none is installed. The job goes to its CUPS
// queue with the destination's default options; a queue that refuses it is an EPrinter that
// names the printer.
std::unique_ptr<PrinterDevice> MakeDefaultQtPrinter();
// A printer that writes a PDF file (tests, and no spooler needed).
std::unique_ptr<PrinterDevice> MakePdfPrinter(const QString& pdfPath);

}  // namespace kv
