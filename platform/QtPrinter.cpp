#include "platform/QtPrinter.h"

#include <QFontMetrics>
#include <QPrinterInfo>

#include "core/Errors.h"

namespace kv {

QtPrinterDevice::QtPrinterDevice(std::unique_ptr<QPrinter> printer)
    : printer_(std::move(printer)), font_(QStringLiteral("MS Sans Serif")) {
  font_.setPointSize(8);
}

QtPrinterDevice::~QtPrinterDevice() {
  if (painter_.isActive()) painter_.end();
}

void QtPrinterDevice::setTitle(const QString& title) { printer_->setDocName(title); }

void QtPrinterDevice::beginDoc() {
  if (!painter_.begin(printer_.get())) throw EPrinter(QStringLiteral("Printing in progress"));
  painter_.setFont(QFont(font_, printer_.get()));
}

void QtPrinterDevice::newPage() {
  if (!printer_->newPage()) throw EPrinter(QStringLiteral("Printer error"));
}

void QtPrinterDevice::endDoc() {
  if (painter_.isActive()) painter_.end();
}

void QtPrinterDevice::textOut(int x, int y, const QString& text) {
  // (x, y) is the top-left corner of the text, as on a device context.
  const QFontMetrics metrics(painter_.font(), printer_.get());
  painter_.drawText(x, y + metrics.ascent(), text);
}

int QtPrinterDevice::textHeight(const QString& text) {
  const QFontMetrics metrics(QFont(font_, printer_.get()), printer_.get());
  Q_UNUSED(text);
  return metrics.height();
}

int QtPrinterDevice::physicalPageHeight() {
  // The height of the printable area, not of the paper: the lines are placed from the top of
  // the printable area, and measured against the paper's height the last lines of each page
  // would fall below the printable area and be lost.
  return printer_->pageLayout().paintRectPixels(printer_->resolution()).height();
}

std::unique_ptr<PrinterDevice> MakeDefaultQtPrinter() {
  const QPrinterInfo info = QPrinterInfo::defaultPrinter();
  if (info.isNull()) return nullptr;
  auto printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
  return std::make_unique<QtPrinterDevice>(std::move(printer));
}

std::unique_ptr<PrinterDevice> MakePdfPrinter(const QString& pdfPath) {
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  printer->setOutputFormat(QPrinter::PdfFormat);
  printer->setOutputFileName(pdfPath);
  return std::make_unique<QtPrinterDevice>(std::move(printer));
}

}  // namespace kv
