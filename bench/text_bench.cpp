// Figures of the text store and its view (core/text, platform/TextView), each beside a floor in
// the same run: "X:kv_text" and "X:<floor>", as in micro_bench.cpp.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextDocument>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "BenchMain.h"
#include "Corpus.h"
#include "core/text/TextStore.h"
#include "platform/Fonts.h"
#include "core/Cp936.h"
#include "platform/TextView.h"

namespace {

constexpr qsizetype kPiece = qsizetype(1) << 20;

const QByteArray& File300MiB() {
  static const QByteArray bytes = kvbench::MakeCp936(qsizetype(300) << 20, kvbench::Mix::Mixed);
  return bytes;
}

void Feed(kv::TextStoreBuilder& builder, const QByteArray& bytes, qsizetype from, qsizetype to) {
  for (qsizetype at = from; at < to; at += kPiece) builder.feed(bytes.constData() + at, std::min(kPiece, to - at));
}

// The whole file indexed into a store, as a worker would feed it.
void IndexStore(benchmark::State& state) {
  const QByteArray& bytes = File300MiB();
  for (auto _ : state) {
    kv::TextStoreBuilder builder;
    Feed(builder, bytes, 0, bytes.size());
    builder.finish();
    kv::TextStore store;
    store.takeFrom(builder);
    benchmark::DoNotOptimize(store.lineCount());
  }
  state.SetBytesProcessed(state.iterations() * bytes.size());
}

// The floor: finding every line break, nothing kept.
void IndexMemchr(benchmark::State& state) {
  const QByteArray& bytes = File300MiB();
  for (auto _ : state) {
    qsizetype lines = 1;
    const char* p = bytes.constData();
    const char* const end = p + bytes.size();
    while ((p = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p))))) {
      ++lines;
      ++p;
    }
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(state.iterations() * bytes.size());
}

// From the first megabyte read to the first screen painted in a view of the record window's size.
void FirstScreenView(benchmark::State& state) {
  const QByteArray& bytes = File300MiB();
  for (auto _ : state) {
    kv::TextView view;
    view.resize(800, 600);
    view.show();
    kv::TextStoreBuilder builder;
    Feed(builder, bytes, 0, kPiece);
    view.takeFrom(builder);
    view.viewport()->repaint();
    state.PauseTiming();
    view.hide();
    state.ResumeTiming();
  }
}

// The floor: the same first megabyte decoded into a bare editor and painted.
void FirstScreenPlainTextEdit(benchmark::State& state) {
  const QString text = kv::DecodeCp936(File300MiB().left(kPiece));
  for (auto _ : state) {
    QPlainTextEdit edit;
    edit.resize(800, 600);
    edit.show();
    edit.setPlainText(text);
    edit.viewport()->repaint();
    state.PauseTiming();
    edit.hide();
    state.ResumeTiming();
  }
}

QByteArray TenMillionLines() { return kvbench::MakeNumberedLines(10'000'000); }

const QString& Record() {
  static const QString record = kvbench::MakeRecordLines(20);
  return record;
}

void AppendLineStore(benchmark::State& state) {
  kv::TextStore store = kv::TextStore::fromCp936(TenMillionLines());
  for (auto _ : state) store.appendLine(Record());
  state.counters["lines"] = double(store.lineCount());
}

// Into a shown view: with the scroll to the end and the repaint it causes.
void AppendLineView(benchmark::State& state) {
  kv::TextView view;
  view.resize(800, 600);
  view.show();
  view.setStore(kv::TextStore::fromCp936(TenMillionLines()));
  view.viewport()->repaint();
  for (auto _ : state) {
    view.appendLine(Record());
    view.viewport()->repaint();
  }
}

// The floor: a bare editor holding a million lines (ten million would take it minutes).
void AppendLinePlainTextEdit(benchmark::State& state) {
  QPlainTextEdit edit;
  edit.resize(800, 600);
  edit.show();
  QString lines;
  for (int i = 0; i < 1'000'000; ++i) lines += QStringLiteral("line %1\n").arg(i);
  edit.setPlainText(lines);
  edit.viewport()->repaint();
  for (auto _ : state) {
    edit.appendPlainText(Record());
    edit.viewport()->repaint();
  }
}

// Dragging the scroll bar of a view holding 10,000,000 lines: each step to a place far from the
// last, with the repaint.
void ScrollTenMillionLines(benchmark::State& state) {
  kv::TextView view;
  view.resize(800, 600);
  view.show();
  view.setStore(kv::TextStore::fromCp936(TenMillionLines()));
  view.viewport()->repaint();
  QScrollBar* bar = view.verticalScrollBar();
  int step = 0;
  for (auto _ : state) {
    bar->setValue(int(qint64(bar->maximum()) * (++step % 97) / 97));
    view.viewport()->repaint();
  }
  state.counters["top line"] = double(view.cursorAtPoint(QPoint(10, 10)).line);
}

// A store of 10,000,000 lines put into a shown view and painted: the scroll bar's range is
// estimated from every line's length.
void ShowTenMillionLines(benchmark::State& state) {
  const QByteArray bytes = TenMillionLines();
  for (auto _ : state) {
    state.PauseTiming();
    kv::TextStore store = kv::TextStore::fromCp936(bytes);
    kv::TextView view;
    view.resize(800, 600);
    view.show();
    state.ResumeTiming();
    view.setStore(std::move(store));
    view.viewport()->repaint();
  }
}

QByteArray HugeLine() { return kvbench::MakeLongWordsLine(); }

// A shown view holding the line of 8,000,000 characters, the caret in its middle.
void ShowHugeLineAtItsMiddle(kv::TextView& view) {
  view.resize(800, 600);
  view.show();
  view.setStore(kv::TextStore::fromCp936(HugeLine()));
  view.setFocus();
  view.setCaret({0, 4'000'000});
  view.viewport()->repaint();
}

// A typed key in the middle of a line of 8,000,000 characters, with the repaint.
void KeystrokeHugeLineView(benchmark::State& state) {
  kv::TextView view;
  ShowHugeLineAtItsMiddle(view);
  for (auto _ : state) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(&view, &press);
    view.viewport()->repaint();
  }
}

// Splitting that line in two with Enter and joining it again with Backspace, each repainted.
void SplitAndJoinHugeLineView(benchmark::State& state) {
  kv::TextView view;
  ShowHugeLineAtItsMiddle(view);
  for (auto _ : state) {
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(&view, &enter);
    view.viewport()->repaint();
    QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(&view, &backspace);
    view.viewport()->repaint();
  }
  state.counters["lines"] = double(view.store().lineCount());
}

// Opening it: indexing, the first screen laid out and painted.
void OpenHugeLineView(benchmark::State& state) {
  const QByteArray bytes = HugeLine();
  for (auto _ : state) {
    kv::TextView view;
    view.resize(800, 600);
    view.show();
    kv::TextStoreBuilder builder;
    Feed(builder, bytes, 0, bytes.size());
    builder.finish();
    view.takeFrom(builder);
    view.viewport()->repaint();
  }
}

// A typed letter in the middle of a text of short lines, with the repaint: 200 lines, and the
// 300 MiB of the mixed corpus (7 M lines); the caret on the screen's middle line.
void KeystrokeInLines(benchmark::State& state, const QByteArray& bytes) {
  kv::TextView view;
  view.resize(800, 600);
  view.show();
  view.setStore(kv::TextStore::fromCp936(bytes));
  const qsizetype line = view.store().lineCount() / 2;
  view.setCaret({line, view.store().lineLength(line) / 2});
  view.setFocus();
  view.viewport()->repaint();
  for (auto _ : state) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(&view, &press);
    view.viewport()->repaint();
  }
}

const QByteArray& TwoHundredLines() {
  static const QByteArray bytes = File300MiB().left(File300MiB().indexOf('\n', 200 * 60) + 1);
  return bytes;
}

void KeystrokeTwoHundredLinesView(benchmark::State& state) { KeystrokeInLines(state, TwoHundredLines()); }
void Keystroke300MiBView(benchmark::State& state) { KeystrokeInLines(state, File300MiB()); }

// The floor: the same key in a bare editor holding the same short lines.
void KeystrokeTwoHundredLinesPlainTextEdit(benchmark::State& state) {
  QPlainTextEdit edit;
  edit.resize(800, 600);
  edit.show();
  edit.setPlainText(kv::DecodeCp936(TwoHundredLines()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  QTextCursor cursor = edit.textCursor();
  cursor.setPosition(edit.document()->characterCount() / 2);
  edit.setTextCursor(cursor);
  edit.setFocus();
  edit.viewport()->repaint();
  for (auto _ : state) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(&edit, &press);
    edit.viewport()->repaint();
  }
  state.counters["lines"] = double(edit.document()->blockCount());
}

// The floor of both: the same key in a bare editor holding the line.
void KeystrokeHugeLinePlainTextEdit(benchmark::State& state) {
  QPlainTextEdit edit;
  edit.resize(800, 600);
  edit.show();
  edit.setPlainText(QString::fromLatin1(HugeLine()));
  edit.setFocus();
  QTextCursor cursor = edit.textCursor();
  cursor.setPosition(4'000'000);
  edit.setTextCursor(cursor);
  edit.viewport()->repaint();
  for (auto _ : state) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(&edit, &press);
    edit.viewport()->repaint();
  }
}

void Register(const char* name, void (*fn)(benchmark::State&), benchmark::TimeUnit unit, int iterations = 0) {
  auto* b = benchmark::RegisterBenchmark(name, fn)->Unit(unit)->UseRealTime();
  if (iterations > 0) b->Iterations(iterations);
}

void RegisterAll() {
  using benchmark::kMicrosecond;
  using benchmark::kMillisecond;
  Register("index 300 MiB:kv_text", IndexStore, kMillisecond, 3);
  Register("index 300 MiB:memchr", IndexMemchr, kMillisecond, 3);
  Register("first screen of 300 MiB:kv_text", FirstScreenView, kMillisecond, 5);
  Register("first screen of 300 MiB:setPlainText 1 MiB", FirstScreenPlainTextEdit, kMillisecond, 5);
  Register("AppendLine 20 lines into 10M (store):kv_text", AppendLineStore, kMicrosecond, 1000);
  Register("AppendLine 20 lines into 10M (view):kv_text", AppendLineView, kMicrosecond, 200);
  Register("AppendLine 20 lines into 10M (view):appendPlainText into 1M", AppendLinePlainTextEdit, kMicrosecond, 200);
  Register("show 10M lines:kv_text", ShowTenMillionLines, kMillisecond, 3);
  Register("scroll bar jump in 10M lines:kv_text", ScrollTenMillionLines, kMicrosecond, 200);
  Register("open a line of 8M characters:kv_text", OpenHugeLineView, kMillisecond, 3);
  Register("keystroke in a line of 8M characters:kv_text", KeystrokeHugeLineView, kMicrosecond, 200);
  Register("Enter and Backspace in a line of 8M characters:kv_text", SplitAndJoinHugeLineView, kMillisecond, 20);
  Register("keystroke in a line of 8M characters:QPlainTextEdit", KeystrokeHugeLinePlainTextEdit, kMillisecond, 3);
  Register("keystroke in 200 lines:kv_text", KeystrokeTwoHundredLinesView, kMicrosecond, 500);
  Register("keystroke in 200 lines:QPlainTextEdit", KeystrokeTwoHundredLinesPlainTextEdit, kMicrosecond, 500);
  Register("keystroke in 300 MiB of lines:kv_text", Keystroke300MiBView, kMicrosecond, 200);
}

}  // namespace

int main(int argc, char** argv) { kvbench::RunBenchmarks(argc, argv, RegisterAll); }
