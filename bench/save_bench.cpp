// Saving a large record window as a user does (保存文件 of an opened file, edited once): the
// time beside iconv writing the same text from UTF-8 and making it durable, the peak memory
// beside what the window holds, and the longest the window's event loop went without a turn
// meanwhile; then the same save of the file with a second link (rewritten in place, after a
// backup of its old content).
//   kv_save_bench [MiB] [utf8]   (default 256; the file goes to $KV_BENCH_DIR or /tmp)
// With utf8 the window saves the code page 936 text it read as UTF-8 (every chunk encoded), beside
// iconv from CP936 to UTF-8 with the sync.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "BenchUi.h"
#include "Corpus.h"
#include "core/text/TextStore.h"
#include "platform/TextView.h"
#include "record/UFrmNote.h"

namespace {

qint64 StatusKb(const char* field) {
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(field)) return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
  return 0;
}

qint64 ShellMs(const QByteArray& command) {
  QElapsedTimer clock;
  clock.start();
  if (std::system(command.constData()) != 0) std::fprintf(stderr, "failed: %s\n", command.constData());
  return clock.elapsed();
}

// The window's save, timed, with the longest pause of its event loop.
struct Saved {
  qint64 ms = 0;
  qint64 longestGapMs = 0;
};
Saved Save(TFrmNote& note) {
  Saved saved;
  QElapsedTimer sinceTurn;
  QTimer ticker;
  ticker.setInterval(5);
  QObject::connect(&ticker, &QTimer::timeout, [&] { saved.longestGapMs = std::max(saved.longestGapMs, sinceTurn.restart()); });
  ticker.start();
  sinceTurn.start();
  QElapsedTimer clock;
  clock.start();
  note.SaveFile();
  saved.ms = clock.elapsed();
  saved.longestGapMs = std::max(saved.longestGapMs, sinceTurn.elapsed());
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  kvbench::PrepareOffscreen();
  QApplication app(argc, argv);
  const qsizetype mib = argc > 1 ? QByteArray(argv[1]).toLongLong() : 256;
  const bool asUtf8 = argc > 2 && QByteArray(argv[2]) == "utf8";
  const QByteArray dir = qEnvironmentVariableIsSet("KV_BENCH_DIR") ? qgetenv("KV_BENCH_DIR") : QByteArray("/tmp");
  const QString path = QString::fromLocal8Bit(dir + "/kv-save-bench.txt");
  {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return 1;
    file.write(kvbench::MakeCp936(mib << 20, kvbench::Mix::Mixed));
  }
  kvbench::BenchUi ui;
  TFrmNote note;
  note.show();
  {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return 1;
    note.Memo->setStore(kv::TextStore::fromCp936(file.readAll()));
  }
  note.Memo->setCaret(kv::TextCursor{1000, 0});
  note.Memo->insertText(QStringLiteral("一处修改 "));
  note.FileName = path;
  if (asUtf8) note.SetEncoding(kv::TextEncoding::Utf8);
  QApplication::processEvents();

  const QByteArray file = QFile::encodeName(path);
  // The floor of a save as UTF-8 is this conversion, made durable.
  const qint64 toUtf8Ms = ShellMs("iconv -f CP936 -t UTF-8 '" + file + "' > '" + file + ".utf8' && sync '" + file + ".utf8'");
  const qint64 heldKb = StatusKb("VmRSS:");
  QFile refs("/proc/self/clear_refs");
  if (refs.open(QIODevice::WriteOnly)) refs.write("5");  // the peak starts again from here
  refs.close();
  const Saved renamed = Save(note);
  const qint64 peakKb = StatusKb("VmHWM:");
  const qint64 iconvMs = asUtf8 ? toUtf8Ms
                                : ShellMs("iconv -f UTF-8 -t CP936 '" + file + ".utf8' > '" + file + ".iconv' && sync '" + file + ".iconv'");
  ::link(file.constData(), (file + ".link").constData());
  const Saved inPlace = Save(note);

  const auto ratio = [](qint64 a, qint64 b) { return double(a) / double(std::max<qint64>(b, 1)); };
  std::printf("save %lld MiB edited once%s: %lld ms; iconv %s + sync %lld ms (%.2fx)\n", (long long)mib,
              asUtf8 ? " as UTF-8" : "", (long long)renamed.ms, asUtf8 ? "to UTF-8" : "from UTF-8", (long long)iconvMs,
              ratio(renamed.ms, iconvMs));
  std::printf("memory: held %lld MiB, peak while saving %lld MiB (%.2fx)\n", (long long)(heldKb >> 10),
              (long long)(peakKb >> 10), ratio(peakKb, heldKb));
  std::printf("longest the window went without an event-loop turn: %lld ms\n", (long long)renamed.longestGapMs);
  std::printf("the same file with a second link (in place, after a backup): %lld ms (%.2fx the save above), "
              "longest pause %lld ms; boxes shown: %d\n",
              (long long)inPlace.ms, ratio(inPlace.ms, renamed.ms), (long long)inPlace.longestGapMs, ui.boxes);
  for (const char* suffix : {"", ".utf8", ".iconv", ".link"}) QFile::remove(path + QLatin1String(suffix));
  return 0;
}
