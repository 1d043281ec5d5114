// A typed key in a record window as the user meets it: the main window shown, the record
// window's journal running, the file opened through the file dialog; from the key press to the
// end of the event loop's turn that follows (the memo's paint and whatever the window and its
// journal do on the window's thread). Beside it in the same run the floor: the
// same key in a bare QPlainTextEdit in a window of the same size in the same MDI area, holding
// the same 200 lines. "X:kelvora" and "X:QPlainTextEdit", as in micro_bench.cpp.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QThread>

#include <cstdio>
#include <cstdlib>

#include "BenchMain.h"
#include "BenchUi.h"
#include "Corpus.h"
#include "app/RecordJournal.h"
#include "app/Startup.h"
#include "app/UMain.h"
#include "core/Cp936.h"
#include "platform/Fonts.h"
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
    const QString path = base + QStringLiteral("/record-key");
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

const QByteArray& TwoHundredLines() {
  static const QByteArray bytes = [] {
    const QByteArray corpus = kvbench::MakeCp936(qsizetype(1) << 20, kvbench::Mix::Mixed);
    return corpus.left(corpus.indexOf('\n', 200 * 60) + 1);
  }();
  return bytes;
}

void StartForms() {
  kv::CreateForms();
  FrmMain->showMaximized();
  QApplication::processEvents();
  const QString state = Work() + QStringLiteral("/state");
  QDir(state).removeRecursively();
  kv::StartRecordJournal(state);
}

// The key, and the turn of the event loop that paints what it changed.
void Type(QWidget* target) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  QApplication::sendEvent(target, &release);
  QApplication::processEvents();
}

// The first keys make the journal's file and the modified mark; the figure is the keys after.
void KeystrokeKelvora(benchmark::State& state, const QString& path) {
  StartForms();
  TFrmNote* note = FrmMain->NewRecordWindow();
  Ui().openPath = path;
  note->OpenFile();
  QApplication::processEvents();
  kv::TextView* memo = note->Memo;
  memo->setFocus();
  const qsizetype line = memo->store().lineCount() / 2;
  memo->setCaret({line, memo->store().lineLength(line) / 2});
  for (int i = 0; i < 3; ++i) Type(memo);
  QThread::msleep(200);
  QApplication::processEvents();
  for (auto _ : state) Type(memo);
  state.counters["width"] = note->width();
  state.counters["height"] = note->height();
  Check(memo->store().canUndo(), "keys typed into the record window");
  kv::DestroyForms();
  QApplication::processEvents();
}

void KeystrokePlainTextEdit(benchmark::State& state) {
  StartForms();
  // Where a record window opens, and its size.
  const QRect geometry = FrmMain->NewRecordWindow()->geometry();
  auto* edit = new QPlainTextEdit;
  edit->setFont(kv::SongFont(12));
  QMdiSubWindow* sub = FrmMain->MdiClient->addSubWindow(edit);
  sub->setGeometry(geometry);
  sub->show();
  edit->setPlainText(kv::DecodeCp936(TwoHundredLines()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  QTextCursor cursor = edit->textCursor();
  cursor.setPosition(edit->document()->characterCount() / 2);
  edit->setTextCursor(cursor);
  edit->setFocus();
  QApplication::processEvents();
  for (int i = 0; i < 3; ++i) Type(edit);
  for (auto _ : state) Type(edit);
  state.counters["width"] = sub->width();
  state.counters["height"] = sub->height();
  delete sub;
  kv::DestroyForms();
  QApplication::processEvents();
}

void RegisterAll() {
  Ui();
  auto add = [](const char* name, auto fn) {
    return benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMicrosecond)->UseRealTime();
  };
  add("keystroke in a record window of 200 lines:kelvora",
      [](benchmark::State& s) { KeystrokeKelvora(s, WrittenFile("200-lines.txt", TwoHundredLines())); })
      ->Iterations(500);
  add("keystroke in a record window of 200 lines:QPlainTextEdit", KeystrokePlainTextEdit)->Iterations(500);
  if (qEnvironmentVariableIsSet("KV_BENCH_1GIB")) {
    add("keystroke in a record window of 1 GiB:kelvora", [](benchmark::State& s) {
      KeystrokeKelvora(s, WrittenFile("1gib.txt", kvbench::MakeCp936(qsizetype(1) << 30, kvbench::Mix::Mixed)));
    })->Iterations(200);
    add("keystroke in a record window of 1 GiB:QPlainTextEdit", KeystrokePlainTextEdit)->Iterations(200);
  }
}

}  // namespace

int main(int argc, char** argv) { kvbench::RunBenchmarks(argc, argv, RegisterAll); }
