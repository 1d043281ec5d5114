#pragma once
#include <QFont>
#include <QPainter>
#include <QPrinter>
#include <memory>

#include "platform/Ui.h"

namespace kv {

// The printer object on a QPrinter: device units of the printer, the printable area's top-left
// corner as origin, 8-point "MS Sans Serif" as the canvas font.
class QtPrinterDevice final : public PrinterDevice {
 public:
  explicit QtPrinterDevice(std::unique_ptr<QPrinter> printer);
  ~QtPrinterDevice() override;
  void setTitle(const QString& title) override;
  void beginDoc() override;
  void newPage() override;
  void endDoc() override;
  void textOut(int x, int y, const QString& text) override;
  int textHeight(const QString& text) override;
  int physicalPageHeight() override;

 private:
  std::unique_ptr<QPrinter> printer_;
  QPainter painter_;
  QFont font_;
};

// The system's default printer, or nullptr when none is installed.
std::unique_ptr<PrinterDevice> MakeDefaultQtPrinter();
// A printer that writes a PDF file (tests, and no spooler needed).
std::unique_ptr<PrinterDevice> MakePdfPrinter(const QString& pdfPath);

}  // namespace kv
