/*
 * Draws a print job as a PDF in memory and, once it is complete, passes the bytes and the title to
 * a delivery function, which submits them to a CUPS queue or writes them to a file. A job runs
 * beginDoc, then drawing with newPage between pages, then endDoc, which alone delivers. The
 * measuring calls build their font on the PDF writer, not the painter, so they also answer before
 * beginDoc.
 */
#include "platform/QtPrinter.h"

#include <QFile>
#include <QFontMetrics>
#include <QPrinter>
#include <QPrinterInfo>

#include <cups/cups.h>
#include <dlfcn.h>

#include <type_traits>

#include "core/Errors.h"

namespace kv {

QtPrinterDevice::QtPrinterDevice(const QPageLayout& layout, int resolution, DeliverDocument deliver)
    : layout_(layout), resolution_(resolution), deliver_(std::move(deliver)), font_(QStringLiteral("MS Sans Serif")) {
  font_.setPointSize(8);
  // Opened before the writer is made on it. The header declares buffer_, writer_ and painter_ in
  // this order, so destruction in reverse never leaves one without what it writes to.
  buffer_.open(QIODevice::WriteOnly);
  writer_ = std::make_unique<QPdfWriter>(&buffer_);
  writer_->setResolution(resolution_);
  writer_->setPageLayout(layout_);
  writer_->setCreator(QStringLiteral("Kelvora"));
}

// An abandoned document goes nowhere.
QtPrinterDevice::~QtPrinterDevice() {
  if (painter_.isActive()) painter_.end();
}

void QtPrinterDevice::setTitle(const QString& title) {
  title_ = title;
  writer_->setTitle(title);
}

void QtPrinterDevice::beginDoc() {
  // QPainter::begin fails while the painter is still active, so a second beginDoc without an
  // endDoc between them throws here.
  if (!painter_.begin(writer_.get())) throw EPrinter(QStringLiteral("Printing in progress"));
  // Built on the writer, the font's points turn into the writer's units: 8 points at 1200 dots per
  // inch are 8 / 72 * 1200, about 133 units.
  painter_.setFont(QFont(font_, writer_.get()));
}

void QtPrinterDevice::newPage() {
  if (!writer_->newPage()) throw EPrinter(QStringLiteral("Printer error"));
}

void QtPrinterDevice::endDoc() {
  // end() completes the PDF in buffer_, so it must come before data() is read; without a beginDoc
  // the first test throws and nothing is delivered.
  if (!painter_.isActive() || !painter_.end() || !buffer_.isOpen()) throw EPrinter(QStringLiteral("Printer error"));
  deliver_(buffer_.data(), title_);
}

void QtPrinterDevice::textOut(int x, int y, const QString& text) {
  // (x, y) is the top-left corner of the text, as on a device context.
  const QFontMetrics metrics(painter_.font(), writer_.get());
  // drawText takes the baseline: with y = 100 and an ascent of 120 it lies at 220.
  painter_.drawText(x, y + metrics.ascent(), text);
}

int QtPrinterDevice::textHeight(const QString& text) {
  const QFontMetrics metrics(QFont(font_, writer_.get()), writer_.get());
  Q_UNUSED(text);
  return metrics.height();
}

int QtPrinterDevice::physicalPageHeight() {
  // The height of the printable area, not of the paper: the lines are placed from the top of
  // the printable area, and measured against the paper's height the last lines of each page
  // would fall below the printable area and be lost.
  return layout_.paintRectPixels(resolution_).height();
}

QFont QtPrinterDevice::canvasFont() { return QFont(font_, writer_.get()); }

QPaintDevice* QtPrinterDevice::canvasDevice() { return writer_.get(); }

int QtPrinterDevice::printableWidth() { return layout_.paintRectPixels(resolution_).width(); }

void QtPrinterDevice::paint(const std::function<void(QPainter&)>& draw) {
  // textOut measures with the painter's current font, so whatever font, pen or transform draw sets
  // is undone before the next text.
  painter_.save();
  draw(painter_);
  painter_.restore();
}

namespace {

// The CUPS library, loaded when a job is handed over: linked to the program it would be loaded,
// with all it needs, at every start.
struct CupsLibrary {
  decltype(&::cupsLastErrorString) cupsLastErrorString = nullptr;
  decltype(&::cupsCancelJob2) cupsCancelJob2 = nullptr;
  decltype(&::cupsGetNamedDest) cupsGetNamedDest = nullptr;
  decltype(&::cupsAddOption) cupsAddOption = nullptr;
  decltype(&::cupsFreeDests) cupsFreeDests = nullptr;
  decltype(&::cupsFreeOptions) cupsFreeOptions = nullptr;
  decltype(&::cupsCreateJob) cupsCreateJob = nullptr;
  decltype(&::cupsStartDocument) cupsStartDocument = nullptr;
  decltype(&::cupsWriteRequestData) cupsWriteRequestData = nullptr;
  decltype(&::cupsFinishDocument) cupsFinishDocument = nullptr;
  bool loaded = false;
};

const CupsLibrary& Cups() {
  // Filled at the first call only, and a failed load is remembered too. The handle is never
  // closed, so the pointers stay valid.
  static const CupsLibrary library = [] {
    CupsLibrary l;
    void* handle = ::dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!handle) return l;
    auto load = [handle](auto& function, const char* name) {
      function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(handle, name));
      return function != nullptr;
    };
    // The chain stops at the first missing function and leaves the later pointers null, so loaded
    // has to be tested before any call through them.
    l.loaded = load(l.cupsLastErrorString, "cupsLastErrorString") && load(l.cupsCancelJob2, "cupsCancelJob2") &&
               load(l.cupsGetNamedDest, "cupsGetNamedDest") && load(l.cupsAddOption, "cupsAddOption") &&
               load(l.cupsFreeDests, "cupsFreeDests") && load(l.cupsFreeOptions, "cupsFreeOptions") &&
               load(l.cupsCreateJob, "cupsCreateJob") && load(l.cupsStartDocument, "cupsStartDocument") &&
               load(l.cupsWriteRequestData, "cupsWriteRequestData") &&
               load(l.cupsFinishDocument, "cupsFinishDocument");
    return l;
  }();
  return library;
}

// Hands the document to the CUPS queue, checking every step; a refusal cancels the job.
void SubmitToQueue(const QString& printer, const QByteArray& pdf, const QString& title) {
  const CupsLibrary& cups = Cups();
  if (!cups.loaded) throw EPrinter(QStringLiteral("Printer %1 cannot be reached: the CUPS library is missing").arg(printer));
  const QByteArray name = printer.toLocal8Bit();
  const QByteArray jobTitle = title.toUtf8();
  // Always throws, so nothing after a call to it runs. The reason is fetched before the cancel
  // request, which could replace it; job 0 means there is no job to cancel.
  auto refused = [&](int job) {
    QString reason = QString::fromUtf8(cups.cupsLastErrorString()).trimmed();
    while (reason.endsWith(u'.')) reason.chop(1);
    if (job > 0) cups.cupsCancelJob2(CUPS_HTTP_DEFAULT, name.constData(), job, 0);
    throw EPrinter(QStringLiteral("Printer %1 did not accept the job: %2").arg(printer, reason));
  };
  cups_option_t* options = nullptr;
  int optionCount = 0;
  // The options are copied because dest is freed before the job is created. cupsAddOption may move
  // the array and returns the new count, so both are carried along; without a dest the job has no
  // options.
  if (cups_dest_t* dest = cups.cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.constData(), nullptr)) {
    for (int i = 0; i < dest->num_options; ++i)
      optionCount = cups.cupsAddOption(dest->options[i].name, dest->options[i].value, optionCount, &options);
    cups.cupsFreeDests(1, dest);
  }
  struct FreeOptions {
    // References, so that the final array and count are freed, also when refused throws.
    int& count;
    cups_option_t*& options;
    ~FreeOptions() { Cups().cupsFreeOptions(count, options); }
  } freeOptions{optionCount, options};

  const int job = cups.cupsCreateJob(CUPS_HTTP_DEFAULT, name.constData(), jobTitle.constData(), optionCount, options);
  if (job <= 0) refused(0);
  if (cups.cupsStartDocument(CUPS_HTTP_DEFAULT, name.constData(), job, jobTitle.constData(), CUPS_FORMAT_PDF, 1) !=
      HTTP_STATUS_CONTINUE)
    refused(job);
  for (qsizetype done = 0; done < pdf.size();) {
    // At most 65536 bytes a piece: 150000 bytes go as 65536, 65536 and 18928.
    const size_t piece = size_t(std::min<qsizetype>(pdf.size() - done, qsizetype(1) << 16));
    if (cups.cupsWriteRequestData(CUPS_HTTP_DEFAULT, pdf.constData() + done, piece) != HTTP_STATUS_CONTINUE) {
      cups.cupsFinishDocument(CUPS_HTTP_DEFAULT, name.constData());
      refused(job);
    }
    done += qsizetype(piece);
  }
  // The queue can still refuse a document after taking all its bytes; its answer comes with this
  // call.
  if (cups.cupsFinishDocument(CUPS_HTTP_DEFAULT, name.constData()) != IPP_STATUS_OK) refused(job);
}

}  // namespace

std::unique_ptr<PrinterDevice> MakeDefaultQtPrinter() {
  const QPrinterInfo info = QPrinterInfo::defaultPrinter();
  if (info.isNull()) return nullptr;
  // Only for the printer's page layout and resolution.
  const QPrinter printer(info, QPrinter::HighResolution);
  const QString name = info.printerName();
  return std::make_unique<QtPrinterDevice>(printer.pageLayout(), printer.resolution(),
                                           [name](const QByteArray& pdf, const QString& title) {
                                             SubmitToQueue(name, pdf, title);
                                           });
}

std::unique_ptr<PrinterDevice> MakePdfPrinter(const QString& pdfPath) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  return std::make_unique<QtPrinterDevice>(printer.pageLayout(), printer.resolution(),
                                           [pdfPath](const QByteArray& pdf, const QString&) {
                                             QFile file(pdfPath);
                                             // Opened only at delivery, so an abandoned document
                                             // leaves an existing file as it was.
                                             if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                                               throw EFCreateError(pdfPath);
                                             // write may only have filled QFile's buffer; flush
                                             // brings a full disk's error out here, where it can
                                             // still be thrown.
                                             if (file.write(pdf) != pdf.size() || !file.flush()) throw EWriteError();
                                           });
}

}  // namespace kv
