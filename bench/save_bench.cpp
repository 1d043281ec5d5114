// Saving a large record window as a user does (保存文件 of an opened file, edited once): the
// time beside a plain copy of the same bytes made durable, the peak memory beside what the
// window holds, and the longest the window's event loop went without a turn meanwhile.
//   kv_save_bench [MiB]   (default 256; the file goes to $KV_BENCH_DIR or /tmp)
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <cstdio>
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

// A copy of the file's bytes, made durable: what any save of them costs at least.
qint64 CopyMs(const QByteArray& from, const QByteArray& to) {
  QElapsedTimer clock;
  clock.start();
  const int in = ::open(from.constData(), O_RDONLY);
  const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  QByteArray buffer(1 << 20, Qt::Uninitialized);
  for (ssize_t got; (got = ::read(in, buffer.data(), size_t(buffer.size()))) > 0;)
    if (::write(out, buffer.constData(), size_t(got)) != got) std::perror("write");
  ::fsync(out);
  ::close(in);
  ::close(out);
  return clock.elapsed();
}

}  // namespace

int main(int argc, char** argv) {
  kvbench::PrepareOffscreen();
  QApplication app(argc, argv);
  const qsizetype mib = argc > 1 ? QByteArray(argv[1]).toLongLong() : 256;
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
  QApplication::processEvents();

  const qint64 heldKb = StatusKb("VmRSS:");
  QFile::copy(path, path + ".other");  // keeps the saved file's old blocks out of the figure
  QFile refs("/proc/self/clear_refs");
  if (refs.open(QIODevice::WriteOnly)) refs.write("5");  // the peak starts again from here
  refs.close();
  QElapsedTimer sinceTurn;
  qint64 longestGapMs = 0;
  QTimer ticker;
  ticker.setInterval(5);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    longestGapMs = std::max(longestGapMs, sinceTurn.restart());
  });
  ticker.start();
  sinceTurn.start();
  QElapsedTimer clock;
  clock.start();
  note.SaveFile();
  const qint64 saveMs = clock.elapsed();
  longestGapMs = std::max(longestGapMs, sinceTurn.elapsed());
  ticker.stop();
  const qint64 peakKb = StatusKb("VmHWM:");
  const qint64 floorMs = CopyMs(QFile::encodeName(path), QFile::encodeName(path + ".copy"));

  std::printf("save %lld MiB edited once: %lld ms; durable copy of the bytes %lld ms (%.2fx)\n", (long long)mib,
              (long long)saveMs, (long long)floorMs, double(saveMs) / double(std::max<qint64>(floorMs, 1)));
  std::printf("memory: held %lld MiB, peak while saving %lld MiB (%.2fx)\n", (long long)(heldKb >> 10),
              (long long)(peakKb >> 10), double(peakKb) / double(std::max<qint64>(heldKb, 1)));
  std::printf("longest the window went without an event-loop turn: %lld ms; boxes shown: %d\n",
              (long long)longestGapMs, ui.boxes);
  QFile::remove(path);
  QFile::remove(path + ".other");
  QFile::remove(path + ".copy");
  return 0;
}
