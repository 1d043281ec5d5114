// Figures of the record windows' journal (app/RecordJournal.h), each beside the same work
// without a journal in the same run: "X:journal" and "X:kelvora" (or a floor), as in
// micro_bench.cpp.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMdiArea>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>
#include <cstdlib>

#include "BenchMain.h"
#include "BenchUi.h"
#include "Corpus.h"
#include "app/RecordJournal.h"
#include "app/Startup.h"
#include "app/UMain.h"
#include "core/journal/JournalReader.h"
#include "core/text/TextStore.h"
#include "platform/TextView.h"
#include "record/UFrmNote.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "benchmark setup failed: %s\n", what);
    std::exit(2);
  }
}

QString Work() {
  static const QString folder = [] {
    const QString base = qEnvironmentVariable("KV_BENCH_DIR", QDir::tempPath() + QStringLiteral("/kv-bench"));
    const QString path = base + QStringLiteral("/journal");
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
  }();
  return folder;
}

kvbench::BenchUi& Ui() {
  static kvbench::BenchUi ui;
  return ui;
}

QString WrittenFile(const char* name, const QByteArray& bytes) {
  const QString path = Work() + QLatin1Char('/') + QLatin1String(name);
  if (QFileInfo(path).size() == bytes.size()) return path;
  QFile file(path);
  Check(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size(), name);
  return path;
}

// The program's forms, with the journal in a state folder of its own when asked.
void StartForms(bool journal) {
  kv::CreateForms();
  FrmMain->showMaximized();
  QApplication::processEvents();
  if (journal) {
    const QString state = Work() + QStringLiteral("/state");
    QDir(state).removeRecursively();
    kv::StartRecordJournal(state);
  }
}

// A record window with the file opened in it; journaled when the journal is started.
TFrmNote* OpenedNote(const QString& path) {
  TFrmNote* note = FrmMain->NewRecordWindow();
  Ui().openPath = path;
  note->OpenFile();
  while (note->Loading()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  QApplication::processEvents();
  return note;
}

QString TwentyLineRecord() {
  return QStringLiteral("*****中子反应计算结果*****\n") + kvbench::MakeRecordLines(18) +
         QStringLiteral("=============================");
}

// AppendLine of a 20-line record into a window of ten million lines read from a file.
void AppendLine10M(benchmark::State& state, bool journal) {
  static const QString path = WrittenFile("10m-lines.txt", kvbench::MakeNumberedLines(10'000'000));
  StartForms(journal);
  TFrmNote* note = OpenedNote(path);
  Check(note->Memo->store().lineCount() > 10'000'000, "ten million lines");
  // The window has been open a while: the journal's worker has read the file for its digest.
  QThread::sleep(2);
  const QString item = TwentyLineRecord();
  for (auto _ : state) {
    note->AppendLine(item);
    QApplication::processEvents();
  }
  kv::DestroyForms();
}

// A generated record of ten million lines put into a new window (what 保存结果并退出 does), until
// the window has painted it; then the longest the event loop waits while the journal is written,
// for three seconds.
void Record10M(benchmark::State& state, bool journal) {
  static const kv::TextStore body = kv::TextStore::fromCp936(kvbench::MakeNumberedLines(10'000'000));
  qint64 longestNs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    StartForms(journal);
    TFrmNote* note = FrmMain->NewRecordWindow();
    QApplication::processEvents();
    state.ResumeTiming();
    note->AppendRecord(QStringLiteral("*****字符串产生结果*****"), body, QStringLiteral("====="));
    QApplication::processEvents();
    state.PauseTiming();
    Check(note->Memo->store().lineCount() > 10'000'000, "the record shown");
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    while (clock.elapsed() < 3000) {
      QApplication::processEvents();
      const qint64 now = clock.nsecsElapsed();
      longestNs = std::max(longestNs, now - last);
      last = now;
    }
    kv::DestroyForms();
    QApplication::processEvents();
    state.ResumeTiming();
  }
  state.counters["longest_pause_ms"] = double(longestNs) / 1e6;
}

// The journals' bytes in the state folder StartForms gives.
qint64 JournalBytes() {
  qint64 bytes = 0;
  const QDir folder(Work() + QStringLiteral("/state"));
  for (const QString& run : folder.entryList({QStringLiteral("run-*")}, QDir::Dirs))
    for (const QFileInfo& file : QDir(folder.filePath(run)).entryInfoList({QStringLiteral("*.kvj")}, QDir::Files))
      bytes += file.size();
  return bytes;
}

// A typed letter in the middle of a 1 GiB file, with the repaint; the journal's size after
// the keystrokes beside the bytes of the edits it holds.
void Keystroke1GiB(benchmark::State& state, bool journal) {
  static const QString path = WrittenFile("1gib.txt", kvbench::MakeCp936(qsizetype(1) << 30, kvbench::Mix::Mixed));
  StartForms(journal);
  TFrmNote* note = OpenedNote(path);
  kv::TextView* memo = note->Memo;
  memo->setFocus();
  memo->setCaret({memo->store().lineCount() / 2, 0});
  QApplication::processEvents();
  qint64 keys = 0;
  for (auto _ : state) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(memo, &press);
    memo->viewport()->repaint();
    ++keys;
  }
  if (journal) {
    state.counters["journal_bytes"] = double(JournalBytes());
    state.counters["typed_units"] = double(keys);
  }
  kv::DestroyForms();
}

// What this process has had written to the device so far (/proc/self/io).
qint64 DeviceWrites() {
  QFile io(QStringLiteral("/proc/self/io"));
  if (!io.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : io.readAll().split('\n'))
    if (line.startsWith("write_bytes: ")) return line.mid(13).toLongLong();
  return -1;
}

// A minute of typing at a person's pace (6.6 keys a second) at the end of a small record: the
// journal's bytes and the bytes written to the device, per key.
void TypingAMinute(benchmark::State& state) {
  StartForms(true);
  TFrmNote* note = FrmMain->NewRecordWindow();
  note->AppendLine(TwentyLineRecord());
  kv::TextView* memo = note->Memo;
  memo->setFocus();
  memo->setCaret(memo->store().end());
  QApplication::processEvents();
  QThread::msleep(500);
  const qint64 journalBefore = JournalBytes();
  const qint64 devicesBefore = DeviceWrites();
  qint64 keys = 0;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60'000) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
      QApplication::sendEvent(memo, &press);
      ++keys;
      const qint64 next = keys * 1000 / 66 * 10;
      while (clock.elapsed() < next) {
        QApplication::processEvents();
        QThread::msleep(2);
      }
    }
  }
  QThread::msleep(500);  // the last flush
  state.counters["keys"] = double(keys);
  state.counters["journal_bytes_per_key"] = double(JournalBytes() - journalBefore) / double(keys);
  state.counters["device_bytes_per_key"] = double(DeviceWrites() - devicesBefore) / double(keys);
  kv::DestroyForms();
}

// Start-up with nothing to restore: the forms shown, and the journal started when asked.
void StartUp(benchmark::State& state, bool journal) {
  const QString empty = Work() + QStringLiteral("/empty-state");
  for (auto _ : state) {
    QDir(empty).removeRecursively();
    kv::CreateForms();
    FrmMain->showMaximized();
    if (journal) kv::StartRecordJournal(empty);
    QApplication::processEvents();
    state.PauseTiming();
    kv::DestroyForms();
    QApplication::processEvents();
    state.ResumeTiming();
  }
}

// Ten windows of 10 MiB of journal each, left by a run that ended without exit.
void LeaveTenJournals(const QString& stateFolder) {
  static const QByteArray journal = [] {
    kv::journal::JournalState window;
    window.snapshot = QString::fromLatin1(kvbench::MakeCp936(qsizetype(5) << 20, kvbench::Mix::AsciiHeavy));
    window.caption = QStringLiteral("记录文件");
    window.modified = true;
    return kv::journal::EncodeJournal(window);
  }();
  const QString run = stateFolder + QStringLiteral("/run-ended");
  QDir(stateFolder).removeRecursively();
  QDir().mkpath(run);
  QFile(run + QStringLiteral("/lock")).open(QIODevice::WriteOnly);
  for (int i = 0; i < 10; ++i) {
    QFile file(run + QStringLiteral("/w%1.kvj").arg(i));
    Check(file.open(QIODevice::WriteOnly) && file.write(journal) == journal.size(), "journal");
  }
}

// From the start of the journal to the restored windows shown.
void RestoreTen(benchmark::State& state) {
  const QString folder = Work() + QStringLiteral("/restore-state");
  for (auto _ : state) {
    state.PauseTiming();
    LeaveTenJournals(folder);
    kv::CreateForms();
    FrmMain->showMaximized();
    QApplication::processEvents();
    state.ResumeTiming();
    kv::StartRecordJournal(folder);
    QApplication::processEvents();
    state.PauseTiming();
    Check(FrmMain->RecordWindows().size() == 11, "ten windows restored");
    kv::DestroyForms();
    QApplication::processEvents();
    state.ResumeTiming();
  }
}

// The floor: reading the same ten files.
void ReadTen(benchmark::State& state) {
  const QString folder = Work() + QStringLiteral("/read-state");
  LeaveTenJournals(folder);
  for (auto _ : state) {
    qint64 bytes = 0;
    for (int i = 0; i < 10; ++i) {
      QFile file(folder + QStringLiteral("/run-ended/w%1.kvj").arg(i));
      Check(file.open(QIODevice::ReadOnly), "read");
      bytes += file.readAll().size();
    }
    benchmark::DoNotOptimize(bytes);
  }
}

void RegisterAll() {
  Ui();
  auto add = [](const char* name, auto fn) {
    return benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->UseRealTime();
  };
  add("AppendLine 20 lines into 10M:kelvora", [](benchmark::State& s) { AppendLine10M(s, false); });
  add("AppendLine 20 lines into 10M:journal", [](benchmark::State& s) { AppendLine10M(s, true); });
  add("record of 10M lines into a new window:kelvora", [](benchmark::State& s) { Record10M(s, false); })->Iterations(3);
  add("record of 10M lines into a new window:journal", [](benchmark::State& s) { Record10M(s, true); })->Iterations(3);
  add("keystroke in a 1 GiB file:kelvora", [](benchmark::State& s) { Keystroke1GiB(s, false); })->Iterations(200);
  add("keystroke in a 1 GiB file:journal", [](benchmark::State& s) { Keystroke1GiB(s, true); })->Iterations(200);
  add("a minute of typing:journal", TypingAMinute)->Iterations(1);
  add("start-up, nothing to restore:kelvora", [](benchmark::State& s) { StartUp(s, false); })->Iterations(15);
  add("start-up, nothing to restore:journal", [](benchmark::State& s) { StartUp(s, true); })->Iterations(15);
  add("restore 10 windows, 100 MiB:journal", RestoreTen)->Iterations(3);
  add("restore 10 windows, 100 MiB:read", ReadTen)->Iterations(3);
}

}  // namespace

int main(int argc, char** argv) { kvbench::RunBenchmarks(argc, argv, RegisterAll); }
