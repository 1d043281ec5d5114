// In-process figures. Every figure "X" is registered as "X:kelvora" beside one or more floors
// "X:<floor>" measured in the same run; bench/report.py pairs them into ratios.
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unicode/ucnv.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "BenchMain.h"
#include "BenchUi.h"
#include "Corpus.h"
#include "core/Conversions.h"
#include "platform/Fonts.h"
#include "platform/Memo.h"
#include "platform/TextView.h"
#include "core/Cp936.h"
#include "platform/QtPrinter.h"
#include "platform/TextFile.h"
#include "app/Startup.h"
#include "app/UMain.h"
#include "record/UFrmNote.h"
#include "textgen/UFrmAGenStr.h"
#include "textgen/UFrmGenStrs.h"
#include "core/GenLines.h"
#include "platform/TextView.h"
#include "core/text/TextCapacity.h"
#include "textgen/MemoGeneration.h"

// Times text conversion, number formatting, record windows, printing, saving and text generation
// beside simpler ways of doing comparable work. The runner gets RegisterAll, which only stores
// closures, so the corpora, windows and files are made when a figure first needs them. Many of
// them then stay in function statics, shared by later figures and by repeated calls of the same
// one, so a window may already hold text added by an earlier call. Heap behaviour is shared too,
// and KeepHeap switches it for the whole process. Checks around the timed loops stop the process
// when a result is not as expected.
extern char** environ;

namespace {

// The folder is created on each call, which does nothing if it exists, so callers can append a
// file name and open it without further preparation. KV_BENCH_DIR moves the large files to another
// disk, which matters for the figures that write.
QString WorkDir() {
  const QString dir = qEnvironmentVariable("KV_BENCH_DIR", QDir::tempPath() + "/kv-bench");
  QDir().mkpath(dir);
  return dir;
}

// Ends the whole process with status 2 rather than skipping one figure, so no later figure runs on
// a half-made setup. It is also used after timed loops to test their results, and there too the
// message speaks of setup.
void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "benchmark setup failed: %s\n", what);
    std::exit(2);
  }
}

// ---------------------------------------------------------------- code page 936 throughput

// Larger than the caches, so that the floor is the memory's bandwidth.
constexpr qsizetype kCodecBytes = qsizetype(32) << 20;

// Both corpora are built on the first call, whichever mix is asked for. Callers take the reference
// before their timed loop, so the building is not measured, and every variant of one mix reads the
// same bytes.
const QByteArray& Corpus(kvbench::Mix mix) {
  static const QByteArray mixed = kvbench::MakeCp936(kCodecBytes, kvbench::Mix::Mixed);
  static const QByteArray ascii = kvbench::MakeCp936(kCodecBytes, kvbench::Mix::AsciiHeavy);
  return mix == kvbench::Mix::Mixed ? mixed : ascii;
}

// The text comes from the program's own decoder, so the encoders of all three libraries start from
// identical UTF-16. The first call pays for decoding both corpora and must therefore stay outside
// a timed loop.
const QString& CorpusText(kvbench::Mix mix) {
  static const QString mixed = kv::DecodeCp936(Corpus(kvbench::Mix::Mixed));
  static const QString ascii = kv::DecodeCp936(Corpus(kvbench::Mix::AsciiHeavy));
  return mix == kvbench::Mix::Mixed ? mixed : ascii;
}

// Owns one ICU converter for the length of a figure, so opening it is not timed. A failed open
// ends the process in Check, hence the destructor only ever closes an open converter. A copy would
// close the same converter twice; the users here keep it as a single local.
struct Icu {
  UConverter* converter;
  Icu() {
    UErrorCode error = U_ZERO_ERROR;
    converter = ucnv_open("GBK", &error);
    Check(U_SUCCESS(error), "ucnv_open");
  }
  ~Icu() { ucnv_close(converter); }
};

// Owns one iconv descriptor in the same way. The target encoding comes first, as in iconv_open,
// and failure is the value -1, not null.
struct Iconv {
  iconv_t cd;
  Iconv(const char* to, const char* from) : cd(iconv_open(to, from)) { Check(cd != iconv_t(-1), "iconv_open"); }
  ~Iconv() { iconv_close(cd); }
};

// While the conversion figures run, large buffers come from the heap and stay mapped between
// iterations: every variant then writes into memory the kernel has already zeroed, and the
// figures compare the conversions, not the page faults each would pay alike. The other figures
// run with the usual heap, which returns memory, so that their large windows do not pile up.
void KeepHeap(bool keep) {
  // The flag starts as false, so a first call with false returns at once and leaves the
  // allocator's own defaults alone. mallopt is reached only when the mode really changes.
  static bool kept = false;
  if (keep == kept) return;
  kept = keep;
  // That is 1 GiB when keeping and 128 KiB when not. Blocks above the first threshold are mapped
  // and unmapped one by one, and free memory above the second at the heap's top goes back to the
  // system, so both have to move together.
  const int threshold = keep ? 1 << 30 : 128 * 1024;
  mallopt(M_MMAP_THRESHOLD, threshold);
  mallopt(M_TRIM_THRESHOLD, threshold);
  // Lowering the thresholds affects only later calls. The trim hands back the large free blocks
  // that the conversions left in the heap, which would otherwise stay with the process during the
  // window figures.
  if (!keep) malloc_trim(0);
}

// Every variant makes a new output buffer per call, as a real decode or encode must.
void DecodeKelvora(benchmark::State& state, kvbench::Mix mix) {
  const QByteArray& bytes = Corpus(mix);
  for (auto _ : state) {
    QString text = kv::DecodeCp936(bytes);
    benchmark::DoNotOptimize(text.constData());
  }
  state.SetBytesProcessed(state.iterations() * bytes.size());
}

// One UTF-16 unit per input byte is room enough, since a GBK character takes one or two bytes and
// gives one unit. The sizes pass through int32_t: 32 MiB is 33,554,432, well below its limit, but
// a corpus of 2 GiB or more would not fit.
void DecodeIcu(benchmark::State& state, kvbench::Mix mix) {
  const QByteArray& bytes = Corpus(mix);
  Icu icu;
  for (auto _ : state) {
    QString text(bytes.size(), Qt::Uninitialized);
    // The error must be cleared for each call, because ICU functions return at once when handed a
    // code that already reports failure. A full buffer without a terminating zero is only a
    // warning to ICU and still passes U_SUCCESS.
    UErrorCode error = U_ZERO_ERROR;
    const int32_t length = ucnv_toUChars(icu.converter, reinterpret_cast<UChar*>(text.data()),
                                         int32_t(text.size()), bytes.constData(), int32_t(bytes.size()), &error);
    Check(U_SUCCESS(error), "ucnv_toUChars");
    text.truncate(length);
    benchmark::DoNotOptimize(text.constData());
  }
  state.SetBytesProcessed(state.iterations() * bytes.size());
}

void DecodeIconv(benchmark::State& state, kvbench::Mix mix) {
  const QByteArray& bytes = Corpus(mix);
  // UTF-16LE is named with its byte order so that iconv writes no byte order mark, which would add
  // a unit to the text. It also matches QString's layout on a little-endian machine.
  Iconv conv("UTF-16LE", "CP936");
  for (auto _ : state) {
    QString text(bytes.size(), Qt::Uninitialized);
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char* out = reinterpret_cast<char*>(text.data());
    size_t outLeft = size_t(text.size()) * 2;
    // Null arguments put the descriptor back into its initial state, so each iteration starts
    // alike although the descriptor is reused.
    iconv(conv.cd, nullptr, nullptr, nullptr, nullptr);
    Check(iconv(conv.cd, &in, &inLeft, &out, &outLeft) != size_t(-1), "iconv decode");
    // iconv reports the room left, in bytes, not the length written. For the four bytes of a, one
    // Chinese character and b, four units are reserved, three are written, outLeft is 2, and the
    // text is cut to 4 - 1 = 3 units.
    text.truncate(text.size() - qsizetype(outLeft / 2));
    benchmark::DoNotOptimize(text.constData());
  }
  state.SetBytesProcessed(state.iterations() * bytes.size());
}

// The lowest floor for decoding: a new buffer and one pass over the bytes. Its output is half the
// size of UTF-16 for ASCII input, which is why WidenLatin1 stands beside it.
void CopyBytes(benchmark::State& state, const QByteArray& bytes) {
  for (auto _ : state) {
    QByteArray copy(bytes.size(), Qt::Uninitialized);
    std::memcpy(copy.data(), bytes.constData(), size_t(bytes.size()));
    benchmark::DoNotOptimize(copy.constData());
  }
  state.SetBytesProcessed(state.iterations() * bytes.size());
}

// Making UTF-16 of one byte a unit with nothing looked at: the floor of any decoder to QString.
void WidenLatin1(benchmark::State& state, kvbench::Mix mix) {
  const QByteArray& bytes = Corpus(mix);
  for (auto _ : state) {
    QString text = QString::fromLatin1(bytes);
    benchmark::DoNotOptimize(text.constData());
  }
  state.SetBytesProcessed(state.iterations() * bytes.size());
}

// Bytes processed are the code page bytes written, as for decoding.
void EncodeKelvora(benchmark::State& state, kvbench::Mix mix) {
  const QString& text = CorpusText(mix);
  // The encoded length is known only after a call, so it is carried out of the loop for the
  // throughput. The text is the same in each iteration, so the last size holds for all of them.
  qsizetype size = 0;
  for (auto _ : state) {
    QByteArray bytes = kv::EncodeCp936(text);
    size = bytes.size();
    benchmark::DoNotOptimize(bytes.constData());
  }
  state.SetBytesProcessed(state.iterations() * size);
}

void EncodeIcu(benchmark::State& state, kvbench::Mix mix) {
  const QString& text = CorpusText(mix);
  Icu icu;
  qsizetype size = 0;
  for (auto _ : state) {
    // A character of this code page takes at most two bytes, so twice the number of units is room
    // enough. The doubled size must still fit int32_t for ICU: at one unit per corpus byte it is
    // at most 67,108,864.
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    UErrorCode error = U_ZERO_ERROR;
    const int32_t length = ucnv_fromUChars(icu.converter, bytes.data(), int32_t(bytes.size()),
                                           reinterpret_cast<const UChar*>(text.constData()), int32_t(text.size()), &error);
    Check(U_SUCCESS(error), "ucnv_fromUChars");
    bytes.truncate(length);
    size = length;
    benchmark::DoNotOptimize(bytes.constData());
  }
  state.SetBytesProcessed(state.iterations() * size);
}

void EncodeIconv(benchmark::State& state, kvbench::Mix mix) {
  const QString& text = CorpusText(mix);
  Iconv conv("CP936", "UTF-16LE");
  qsizetype size = 0;
  for (auto _ : state) {
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    char* in = reinterpret_cast<char*>(const_cast<QChar*>(text.constData()));
    size_t inLeft = size_t(text.size()) * 2;
    char* out = bytes.data();
    size_t outLeft = size_t(bytes.size());
    iconv(conv.cd, nullptr, nullptr, nullptr, nullptr);
    Check(iconv(conv.cd, &in, &inLeft, &out, &outLeft) != size_t(-1), "iconv encode");
    // Here outLeft already counts output bytes, so it is subtracted as it is, without the halving
    // that decoding to UTF-16 needs.
    bytes.truncate(bytes.size() - qsizetype(outLeft));
    size = bytes.size();
    benchmark::DoNotOptimize(bytes.constData());
  }
  state.SetBytesProcessed(state.iterations() * size);
}

// ---------------------------------------------------------------- number text

// Field texts and results of the kind the calculators read and write.
const char* const kNumberTexts[] = {"0",     "1",         "16",       "2.5",          "9.81",
                                    "12.5",  "299792458", "3.14159265358979", "6.0221367E23",
                                    "-1.60217733E-19", "1E-7", "0.000123", "123456789012345",
                                    "1.67262E-27", "-273.15", "  42  "};

// The texts are turned into QString before the loop, so only the parsing is timed. One iteration
// parses the whole list; the items processed give the rate per number, while the printed time is
// for the list.
void StrToFloatKelvora(benchmark::State& state) {
  std::vector<QString> texts;
  for (const char* text : kNumberTexts) texts.push_back(QString::fromLatin1(text));
  for (auto _ : state) {
    for (const QString& text : texts) benchmark::DoNotOptimize(kv::StrToFloat(text));
  }
  state.SetItemsProcessed(state.iterations() * qint64(texts.size()));
}

// strtold reads the char literals directly and simply stops at the trailing spaces of the last
// text, so it is a floor for the parsing alone, without a check that the whole text was a number.
void StrToFloatStrtold(benchmark::State& state) {
  for (auto _ : state) {
    for (const char* text : kNumberTexts) benchmark::DoNotOptimize(std::strtold(text, nullptr));
  }
  state.SetItemsProcessed(state.iterations() * qint64(std::size(kNumberTexts)));
}

// Dividing by three gives values with long fractions, so the formatters have real digits to
// produce: 1 becomes 0.333... and 16 becomes 5.333.... Short results remain in the mix, as 0 stays
// 0 and 42 becomes 14.
std::vector<long double> NumberValues() {
  std::vector<long double> values;
  for (const char* text : kNumberTexts) values.push_back(std::strtold(text, nullptr) / 3);
  return values;
}

void FloatToStrKelvora(benchmark::State& state) {
  const std::vector<long double> values = NumberValues();
  for (auto _ : state) {
    // The returned temporary lives until the end of the full expression, so the pointer is still
    // valid when DoNotOptimize takes it.
    for (long double value : values) benchmark::DoNotOptimize(kv::FloatToStr(value).constData());
  }
  state.SetItemsProcessed(state.iterations() * qint64(values.size()));
}

// The same values narrowed to double before the call, to be read beside snprintf of a double
// rather than of a long double.
void FloatToStrKelvoraDouble(benchmark::State& state) {
  const std::vector<long double> values = NumberValues();
  for (auto _ : state) {
    for (long double value : values) benchmark::DoNotOptimize(kv::FloatToStr(double(value)).constData());
  }
  state.SetItemsProcessed(state.iterations() * qint64(values.size()));
}

void FloatToStrSnprintfDouble(benchmark::State& state) {
  const std::vector<long double> values = NumberValues();
  char buffer[64];
  for (auto _ : state) {
    for (long double value : values) {
      std::snprintf(buffer, sizeof buffer, "%.17e", double(value));
      benchmark::DoNotOptimize(buffer);
    }
  }
  state.SetItemsProcessed(state.iterations() * qint64(values.size()));
}

void FloatToStrSnprintf(benchmark::State& state) {
  const std::vector<long double> values = NumberValues();
  // The longest text of either snprintf figure fits easily: sign, digit, point, 17 decimals, the
  // letter e, its sign and four exponent digits are 26 characters, and the ending zero makes 27.
  char buffer[64];
  for (auto _ : state) {
    for (long double value : values) {
      std::snprintf(buffer, sizeof buffer, "%.17Le", value);
      benchmark::DoNotOptimize(buffer);
    }
  }
  state.SetItemsProcessed(state.iterations() * qint64(values.size()));
}

// ---------------------------------------------------------------- record windows

// A maximised-size MDI area as in the main window, shown offscreen.
struct Desk {
  QMdiArea area;
  Desk() {
    area.resize(1280, 800);
    area.show();
    QApplication::processEvents();
  }
};

Desk& TheDesk() {
  static Desk* desk = new Desk;  // lives until exit, with the application
  return *desk;
}

// The window is returned already shown and with its first events handled, so creation and first
// paint do not fall into the caller's timed loop. It stays in the shared desk until it is closed;
// callers do not delete it.
TFrmNote* NewNote() {
  auto* note = new TFrmNote(&TheDesk().area);
  TheDesk().area.addSubWindow(note);
  note->show();
  QApplication::processEvents();
  return note;
}

// The bare toolkit's editor at the record window's size and font.
QPlainTextEdit* NewBareEditor() {
  auto* edit = new QPlainTextEdit;
  edit->setFont(kv::SongFont(12));
  // addSubWindow wraps the editor in a frame and returns that frame. The size is set on the frame,
  // so the title bar and borders are part of the 400 by 260.
  QMdiSubWindow* sub = TheDesk().area.addSubWindow(edit);
  sub->resize(400, 260);
  sub->show();
  QApplication::processEvents();
  return edit;
}

// Record windows opened one after another through the main window, then shown by one turn of
// the event loop; or from the menu, as a user does, with a turn of the event loop after each
// (each one painted). The forms are made afresh each time.
void OpenWindowsKelvora(benchmark::State& state, bool fromMenu) {
  const int count = int(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    kv::CreateForms();
    FrmMain->resize(1280, 800);
    FrmMain->show();
    QApplication::processEvents();
    state.ResumeTiming();
    // With a count of 1000 the loop opens 999 windows, and the check below expects the full 1000.
    for (int i = 1; i < count; ++i) {  // the first came with the forms
      if (!fromMenu) {
        FrmMain->NewRecordWindow();
        continue;
      }
      FrmMain->MnuNote->trigger();
      QCoreApplication::processEvents();
    }
    QApplication::processEvents();  // laid out and painted
    state.PauseTiming();
    // The checks and the tearing down run with the clock stopped. Handling events after
    // DestroyForms keeps what the old forms left in the queue out of the next iteration's timing.
    Check(FrmMain->RecordWindows().size() == count, "record windows");
    Check(FrmMain->ActiveRecordWindow() == FrmMain->RecordWindows().back(), "newest record window active");
    kv::DestroyForms();
    QApplication::processEvents();
    state.ResumeTiming();
  }
}

// One heading, 18 generated lines and one closing rule make the 20 lines. The closing line has no
// break of its own.
QString TwentyLineRecord() {
  QString item = QStringLiteral("*****中子反应计算结果*****\n");
  const QString lines = kvbench::MakeRecordLines(18);
  item += lines;
  item += QStringLiteral("=============================");
  return item;
}

constexpr qsizetype kLargeWindowLines = 1'000'000;

// A shown record window holding `lines` lines: a million as record lines, more as short
// numbered lines read from bytes (ten million record lines would be gigabytes of text).
TFrmNote* LargeNote(qsizetype lines) {
  TFrmNote* n = NewNote();
  if (lines <= kLargeWindowLines)
    n->Memo->setPlainText(kvbench::MakeRecordLines(lines));
  else
    n->Memo->setStore(kv::TextStore::fromCp936(kvbench::MakeNumberedLines(lines)));
  QApplication::processEvents();
  return n;
}

void AppendLineKelvora(benchmark::State& state) {
  KeepHeap(false);
  const qsizetype lines = state.range(0);
  static std::map<qsizetype, TFrmNote*> notes;
  // A reference into the map, so that storing or clearing it changes the kept entry. The runner
  // calls this function several times while it looks for a suitable iteration count, and the
  // window of a million lines is built only for the first of them. Each iteration adds 20 lines,
  // so later calls begin with a somewhat longer record.
  TFrmNote*& note = notes[lines];
  if (!note) note = LargeNote(lines);
  const QString item = TwentyLineRecord();
  for (auto _ : state) {
    note->AppendLine(item);
    QApplication::processEvents();  // the repaint it causes
  }
  Check(note->Memo->store().lineCount() > lines, "large record window");
  // Ten million lines are half a gigabyte; the figures after this need none of it.
  if (lines > kLargeWindowLines) {
    note->close();
    // Clearing the map's entry is what makes a later call build a new window instead of using the
    // closed one. For ten million lines each call therefore pays for the building again, before
    // its timed loop.
    note = nullptr;
    QApplication::processEvents();
  }
}

// A typed letter at the start, the middle or the end of a record window holding one line of
// 8,000,000 characters in words of 19,999 letters, with the repaint.
void KeystrokeLongLineKelvora(benchmark::State& state) {
  KeepHeap(false);
  static TFrmNote* note = [] {
    TFrmNote* n = NewNote();
    n->Memo->setStore(kv::TextStore::fromCp936(kvbench::MakeLongWordsLine()));
    QApplication::processEvents();
    return n;
  }();
  kv::TextView* memo = note->Memo;
  memo->setFocus();
  // The length is read afresh because the note is shared by the three positions and each keystroke
  // lengthens the line. The arguments 0, 1 and 2 then give 0, length / 2 and length: for 8,000,000
  // characters, columns 0, 4,000,000 and 8,000,000.
  const qsizetype length = memo->store().lineLength(0);
  memo->setCaret({0, length * state.range(0) / 2});
  QApplication::processEvents();
  for (auto _ : state) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(memo, &press);
    // repaint paints before it returns, so the painting belongs to the keystroke that caused it. A
    // mere update request would wait for the event loop, which this loop does not run.
    memo->viewport()->repaint();
  }
  Check(memo->store().lineLength(0) > length, "keystroke in the long line");
}

// The floor for the million-line figure only. The editor is filled once and keeps growing over
// repeated calls, as the record window does.
void AppendLineBare(benchmark::State& state) {
  static QPlainTextEdit* edit = [] {
    QPlainTextEdit* e = NewBareEditor();
    e->setPlainText(kvbench::MakeRecordLines(kLargeWindowLines));
    QApplication::processEvents();
    return e;
  }();
  const QString item = TwentyLineRecord();
  for (auto _ : state) {
    edit->appendPlainText(item);
    QApplication::processEvents();
  }
}

// ---------------------------------------------------------------- printing

constexpr qsizetype kPrintLines = 10'000;

// Shared by both printing figures, so the program and the floor print the same text from a window
// of the same width.
TFrmNote* PrintNote() {
  static TFrmNote* note = [] {
    TFrmNote* n = NewNote();
    n->Memo->setPlainText(kvbench::MakeRecordLines(kPrintLines));
    QApplication::processEvents();
    return n;
  }();
  return note;
}

void PrintKelvora(benchmark::State& state) {
  TFrmNote* note = PrintNote();
  kvbench::BenchUi ui;
  ui.pdfPath = WorkDir() + "/print-kelvora.pdf";
  for (auto _ : state) note->PrintFile();
  // Printing has to finish without a counted box and leave a PDF that is not empty; otherwise the
  // time would describe an interrupted print.
  Check(ui.boxes == 0 && QFile(ui.pdfPath).size() > 0, "printing");
}

// The toolkit's floor: the same displayed lines drawn straight onto a PDF printer.
void PrintFloor(benchmark::State& state) {
  const QString path = WorkDir() + "/print-floor.pdf";
  // The displayed lines are worked out once before the loop, so the floor covers only drawing and
  // writing the PDF, while PrintKelvora's time covers the whole PrintFile call.
  const QStringList lines = PrintNote()->PrintedLines(*kv::MakePdfPrinter(path));
  for (auto _ : state) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    QPainter painter;
    Check(painter.begin(&printer), "QPainter::begin");
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSize(8);
    // Binding the font to the printer, and measuring it there too, keeps the metrics in the same
    // device units as the page height. Screen metrics would be far too small at the printer's high
    // resolution.
    painter.setFont(QFont(font, &printer));
    const QFontMetrics metrics(painter.font(), &printer);
    const int pageHeight = printer.pageLayout().paintRectPixels(printer.resolution()).height();
    int y = 10;
    for (const QString& line : lines) {
      // drawText takes the baseline, so the ascent is added to put the top of the line at y.
      painter.drawText(10, y + metrics.ascent(), line);
      y += metrics.height();
      // A new page starts once less than one line height, or exactly one, is left. With a page of
      // 1000 and lines of 20, the line at 970 is still drawn; then y is 990, which is past 980,
      // and the next line starts at 10 on a new page. That gives 49 lines a page.
      if (y >= pageHeight - metrics.height()) {
        y = 10;
        printer.newPage();
      }
    }
    painter.end();
  }
  state.counters["lines"] = double(lines.size());
}

// ---------------------------------------------------------------- saving

constexpr qsizetype kFileBytes = qsizetype(64) << 20;

// The paths and the window shared by the saving figures. They are prepared once by Saving, and the
// window is not owned here.
struct SaveFiles {
  QString utf8Path;   // the same text in UTF-8 with CR LF, for iconv
  QString kelvoraPath;
  QString iconvPath;
  TFrmNote* note;
};

const SaveFiles& Saving() {
  static const SaveFiles files = [] {
    SaveFiles f;
    const QString dir = WorkDir();
    const QByteArray bytes = kvbench::MakeCp936(kFileBytes, kvbench::Mix::Mixed);
    QString text = kv::DecodeCp936(bytes);
    f.utf8Path = dir + "/save-source.utf8.txt";
    QFile utf8(f.utf8Path);
    Check(utf8.open(QIODevice::WriteOnly), "write UTF-8 copy");
    // replace changes the string it is called on, so it works on a copy; the memo below still
    // needs the text with plain line feeds.
    utf8.write(QString(text).replace(QLatin1Char('\n'), QStringLiteral("\r\n")).toUtf8());
    // Closing flushes Qt's buffer. The iconv process opens the file by its path and would
    // otherwise miss the last part.
    utf8.close();
    f.kelvoraPath = dir + "/save-kelvora.txt";
    f.iconvPath = dir + "/save-iconv.txt";
    f.note = NewNote();
    f.note->Memo->setPlainText(text);
    // Gives the window the name whose file SaveKelvora measures after its loop.
    f.note->FileName = f.kelvoraPath;
    QApplication::processEvents();
    return f;
  }();
  return files;
}

void SaveKelvora(benchmark::State& state) {
  const SaveFiles& files = Saving();
  kvbench::BenchUi ui;
  for (auto _ : state) files.note->SaveFile();
  // More than half of the 64 MiB, that is over 33,554,432 bytes, is a deliberately loose bound: it
  // tells a written file from an empty or badly cut one without fixing the exact size.
  Check(ui.boxes == 0 && QFile(files.kelvoraPath).size() > kFileBytes / 2, "saving");
}

// Runs the command-line iconv with its standard output opened straight onto the target file, so no
// shell or pipe adds to the time. Starting the process is part of the figure. The result is the
// exit status, or -1 when a signal ended the child.
int RunIconv(const SaveFiles& files) {
  const std::string in = files.utf8Path.toStdString();
  const std::string out = files.iconvPath.toStdString();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const char* argv[] = {"iconv", "-f", "UTF-8", "-t", "CP936", in.c_str(), nullptr};
  pid_t pid = 0;
  // posix_spawnp returns the error number itself and does not use errno, so zero is the only
  // success. The argument array holds pointers into the local string, which must outlive this
  // call.
  const int failed = posix_spawnp(&pid, "iconv", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  Check(failed == 0, "spawn iconv");
  int status = 0;
  // A signal may interrupt the wait while the child still runs, so it is repeated on EINTR. Giving
  // up there would read an unset status and leave the child unreaped.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void SaveIconv(benchmark::State& state) {
  const SaveFiles& files = Saving();
  for (auto _ : state) Check(RunIconv(files) == 0, "iconv");
}

// iconv, then the output made durable as the program's save makes its file.
void SaveIconvFsync(benchmark::State& state) {
  const SaveFiles& files = Saving();
  const std::string out = files.iconvPath.toStdString();
  for (auto _ : state) {
    Check(RunIconv(files) == 0, "iconv");
    // The child has exited and its descriptors are gone, so the file is opened again. fsync covers
    // the file's pending data whichever process wrote it.
    const int fd = ::open(out.c_str(), O_WRONLY);
    Check(fd >= 0 && ::fsync(fd) == 0, "fsync");
    ::close(fd);
  }
}

// ---------------------------------------------------------------- generators

// A shown generator dialog, its memo emptied before each generation (not timed).
template <class Form>
Form* Shown() {
  // One form per form type, kept until exit and shared by the figures that use it. Each figure
  // must therefore set the fields it depends on, since an earlier one may have left other values.
  static Form* form = [] {
    auto* f = new Form(nullptr);
    f->show();
    QApplication::processEvents();
    return f;
  }();
  return form;
}

void GenStrsKelvora(benchmark::State& state) {
  const qint64 lines = state.range(0);
  TFrmGenStrs* form = Shown<TFrmGenStrs>();
  kvbench::BenchUi ui;
  form->EditHeader->setText(QStringLiteral("PUSH R"));
  form->EditBegNum->setText(QStringLiteral("0"));
  // Both ends are included, so counting from 0 to lines - 1 gives exactly the wanted number: for
  // 1,000,000 lines the last number is 999,999.
  form->EditEndNum->setText(QString::number(lines - 1));
  form->ChkRe->setChecked(false);
  for (auto _ : state) {
    state.PauseTiming();
    form->Memo->clear();
    QApplication::processEvents();
    state.ResumeTiming();
    form->BtnGenClick();
    QApplication::processEvents();  // the repaint
  }
  Check(ui.boxes == 0 && kv::CountMemoLineBreaks(form->Memo) == lines, "string set generation");
  // Empties the shared form, so that the following figures do not run beside millions of lines
  // they have no use for.
  form->Memo->clear();
}

void GenStrKelvora(benchmark::State& state) {
  const qint64 lines = state.range(0);
  TFrmGenStr* form = Shown<TFrmGenStr>();
  kvbench::BenchUi ui;
  form->EditCount->setText(QString::number(lines));
  form->ChkAutoClear->setChecked(true);
  for (auto _ : state) {
    state.PauseTiming();
    form->Memo->clear();
    QApplication::processEvents();
    state.ResumeTiming();
    form->BtnGenClick();
    QApplication::processEvents();
  }
  // The block's lines, the empty line after them and the memo's last line.
  Check(ui.boxes == 0 && kv::CountMemoLineBreaks(form->Memo) == lines + 1, "string group generation");
  form->Memo->clear();
}

// What the memo's store costs a generated line beyond a byte a character (the lines are ASCII,
// their breaks not held), which kv::StoreBytes rests on: the heap in use before and after a
// generation of a million lines, for a header of range(0) characters.
void GenStoreBytes(benchmark::State& state) {
  constexpr qint64 kLines = 1'000'000;
  const QString header(int(state.range(0)), QLatin1Char('h'));
  TFrmGenStrs* form = Shown<TFrmGenStrs>();
  kvbench::BenchUi ui;
  form->EditHeader->setText(header);
  form->EditBegNum->setText(QStringLiteral("0"));
  form->EditEndNum->setText(QString::number(kLines - 1));
  const qint64 chars = kv::NumberSetLines(header, 0, int(kLines - 1), false).Chars() + kLines;
  double perLine = 0;
  for (auto _ : state) {
    state.PauseTiming();
    form->Memo->clear();
    QApplication::processEvents();
    // Read after the memo is emptied and its events are handled, so the lines of the previous
    // generation are not counted in the starting value.
    const size_t before = mallinfo2().uordblks;
    state.ResumeTiming();
    form->BtnGenClick();
    QApplication::processEvents();
    // The kLines added to chars is taken away again here, so what is subtracted is Chars() itself,
    // at one byte a character. If the heap grew by 40,000,000 bytes for 12,000,000 characters, the
    // result would be 28 bytes a line.
    perLine = (double(mallinfo2().uordblks) - double(before) - double(chars - kLines)) / double(kLines);
  }
  Check(ui.boxes == 0 && kv::CountMemoLineBreaks(form->Memo) == kLines, "store bytes generation");
  state.counters["bytes/line"] = perLine;
  // The constants' own prediction, the cost per line plus each line's share of its chunk, reported
  // beside the measured value so that a drift between them shows.
  state.counters["estimate"] =
      double(kv::kStoreBytesPerLine) + double(kv::kStoreBytesPerChunk) / double(kv::kStoreLinesPerChunk);
  form->Memo->clear();
}

// The toolkit's floor for filling a memo: the same lines, made beforehand, given whole to
// setPlainText of a shown QPlainTextEdit of the memo's size and font.
void FillBareMemo(benchmark::State& state, const QString& text) {
  static QPlainTextEdit* edit = [] {
    auto* e = new QPlainTextEdit;
    e->setFont(kv::SongFont(12));
    e->resize(313, 337);
    e->show();
    QApplication::processEvents();
    return e;
  }();
  // The caller builds the text as the argument, before this loop is reached, so generating it is
  // not timed. The generator figures do include it, which makes this the cost of filling alone.
  for (auto _ : state) {
    state.PauseTiming();
    edit->clear();
    QApplication::processEvents();
    state.ResumeTiming();
    edit->setPlainText(text);
    QApplication::processEvents();
  }
  edit->clear();
}

// Three lines would be PUSH R0, PUSH R1 and PUSH R2, each with a line feed, matching the header
// and range that GenStrsKelvora enters.
QString NumberSetText(qint64 lines) {
  QString text;
  for (qint64 i = 0; i < lines; ++i) text += QStringLiteral("PUSH R") + QString::number(i) + QLatin1Char('\n');
  return text;
}

QString StringGroupText(qint64 lines) {
  QString text;
  for (qint64 i = 0; i < lines; ++i)
    text += QStringLiteral("#define PORT") + QString::number(i) + QLatin1Char('\t') + QString::number(i) + QLatin1Char('\n');
  // The extra break adds the empty line that the program's block has after it, so a million lines
  // give 1,000,001 breaks, the count GenStrKelvora checks for.
  return text + QLatin1Char('\n');
}

// The floor from outside the toolkit: another process writes numbered lines to a file, with no
// window to fill. The last number is one less than the count because seq starts at 0 and includes
// its end.
void SeqToFile(benchmark::State& state) {
  const std::string n = std::to_string(state.range(0) - 1);
  const std::string out = (WorkDir() + "/seq.txt").toStdString();
  for (auto _ : state) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const char* argv[] = {"seq", "-f", "PUSH R%g", "0", n.c_str(), nullptr};
    pid_t pid = 0;
    Check(posix_spawnp(&pid, "seq", &actions, nullptr, const_cast<char**>(argv), environ) == 0, "spawn seq");
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    Check(WIFEXITED(status) && WEXITSTATUS(status) == 0, "seq");
  }
}

// The heap mode is set when the figure runs, not here, since everything is registered before
// anything is measured. The function is captured by value because the closure outlives this call.
void Register(const char* name, std::function<void(benchmark::State&)> fn) {
  auto* b = benchmark::RegisterBenchmark(name, [fn](benchmark::State& state) {
    KeepHeap(false);
    fn(state);
  });
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

// As Register, but with the heap kept. Going through this wrapper is what gives every conversion
// variant the same memory conditions; one registered otherwise would also pay for page faults.
void RegisterConversion(const std::string& name, std::function<void(benchmark::State&)> fn) {
  auto* b = benchmark::RegisterBenchmark(name.c_str(), [fn](benchmark::State& state) {
    KeepHeap(true);
    fn(state);
  });
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

void RegisterAll() {
  using kvbench::Mix;
  for (Mix mix : {Mix::Mixed, Mix::AsciiHeavy}) {
    const std::string m = mix == Mix::Mixed ? "mixed" : "ascii";
    RegisterConversion("decode/" + m + ":kelvora", [mix](auto& s) { DecodeKelvora(s, mix); });
    RegisterConversion("decode/" + m + ":icu", [mix](auto& s) { DecodeIcu(s, mix); });
    RegisterConversion("decode/" + m + ":iconv", [mix](auto& s) { DecodeIconv(s, mix); });
    // Corpus is called inside the closure, so registering builds no corpus, and a run that filters
    // the conversions out never makes them.
    RegisterConversion("decode/" + m + ":memcpy", [mix](auto& s) { CopyBytes(s, Corpus(mix)); });
    RegisterConversion("decode/" + m + ":fromLatin1", [mix](auto& s) { WidenLatin1(s, mix); });
    RegisterConversion("encode/" + m + ":kelvora", [mix](auto& s) { EncodeKelvora(s, mix); });
    RegisterConversion("encode/" + m + ":icu", [mix](auto& s) { EncodeIcu(s, mix); });
    RegisterConversion("encode/" + m + ":iconv", [mix](auto& s) { EncodeIconv(s, mix); });
  }
  // For calls far below a millisecond: shown in nanoseconds and, without UseRealTime, judged by
  // processor time, as nothing here waits for another process or a disk.
  auto micro = [](const char* name, void (*fn)(benchmark::State&)) {
    benchmark::RegisterBenchmark(name, [fn](benchmark::State& state) {
      KeepHeap(false);
      fn(state);
    })->Unit(benchmark::kNanosecond);
  };
  micro("StrToFloat:kelvora", StrToFloatKelvora);
  micro("StrToFloat:strtold", StrToFloatStrtold);
  micro("FloatToStr(long double):kelvora", FloatToStrKelvora);
  micro("FloatToStr(long double):snprintf", FloatToStrSnprintf);
  micro("FloatToStr(double):kelvora", FloatToStrKelvoraDouble);
  micro("FloatToStr(double):snprintf", FloatToStrSnprintfDouble);
  // Registered directly because it needs an argument, the number of lines, which Register does not
  // pass on. The function therefore sets the heap mode itself.
  benchmark::RegisterBenchmark("AppendLine 20 lines into 1M:kelvora", AppendLineKelvora)
      ->Arg(kLargeWindowLines)->Unit(benchmark::kMillisecond)->UseRealTime();
  Register("AppendLine 20 lines into 1M:appendPlainText", AppendLineBare);
  benchmark::RegisterBenchmark("AppendLine 20 lines into 10M:kelvora", AppendLineKelvora)
      ->Arg(10'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();
  // The value serves both as the index of the name and as the argument from which the caret's
  // place is worked out, so the order of the names must match 0, 1, 2.
  for (const int at : {0, 1, 2}) {
    const char* where[] = {"start", "middle", "end"};
    benchmark::RegisterBenchmark(
        (std::string("keystroke in the 8M-character line (") + where[at] + "):kelvora").c_str(),
        KeystrokeLongLineKelvora)
        ->Arg(at)->Iterations(100)->Unit(benchmark::kMillisecond)->UseRealTime();
  }
  for (const int windows : {1000, 2000})
    benchmark::RegisterBenchmark(("open " + std::to_string(windows) + " record windows:kelvora").c_str(),
                                 [](benchmark::State& s) { OpenWindowsKelvora(s, false); })
        ->Arg(windows)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("open 1000 record windows from the menu:kelvora",
                               [](benchmark::State& s) { OpenWindowsKelvora(s, true); })
      ->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
  Register("print 10000 lines to PDF:kelvora", PrintKelvora);
  Register("print 10000 lines to PDF:QPainter", PrintFloor);
  Register("save 64 MiB:kelvora", SaveKelvora);
  Register("save 64 MiB:iconv", SaveIconv);
  Register("save 64 MiB:iconv+fsync", SaveIconvFsync);
  for (const int header : {0, 6, 30})
    benchmark::RegisterBenchmark("generator store bytes", GenStoreBytes)
        ->Arg(header)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
  // Whole generations, timed once each: three times for a million lines, once for ten million.
  for (const qint64 lines : {qint64(1'000'000), qint64(10'000'000)}) {
    const bool large = lines > 1'000'000;
    const std::string n = large ? "10M" : "1M";
    // The argument becomes range(0), the line count for the generators and seq. FillBareMemo does
    // not read it, but receiving it gives its name the same ending as the figure it is compared
    // with.
    auto once = [large](benchmark::internal::Benchmark* b, qint64 arg) {
      b->Arg(arg)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
      b->Repetitions(large ? 1 : 3);
    };
    const std::string strs = "generate " + n + " lines (TFrmGenStrs)";
    once(benchmark::RegisterBenchmark((strs + ":kelvora").c_str(), GenStrsKelvora), lines);
    once(benchmark::RegisterBenchmark((strs + ":seq").c_str(), SeqToFile), lines);
    // At ten million lines only the TFrmGenStrs generation and its seq floor run; the bare editor
    // and the other dialog are measured at one million alone.
    if (large) continue;
    once(benchmark::RegisterBenchmark((strs + ":setPlainText").c_str(),
                                      [lines](benchmark::State& s) { FillBareMemo(s, NumberSetText(lines)); }),
         lines);
    const std::string str = "generate " + n + " lines (TFrmGenStr)";
    once(benchmark::RegisterBenchmark((str + ":kelvora").c_str(), GenStrKelvora), lines);
    once(benchmark::RegisterBenchmark((str + ":seq").c_str(), SeqToFile), lines);
    once(benchmark::RegisterBenchmark((str + ":setPlainText").c_str(),
                                      [lines](benchmark::State& s) { FillBareMemo(s, StringGroupText(lines)); }),
         lines);
  }
}

}  // namespace

int main(int argc, char** argv) { kvbench::RunBenchmarks(argc, argv, RegisterAll); }
