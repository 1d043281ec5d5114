// Figures of one line of millions of characters in the text view (platform/TextView): the first
// jump of the scroll bar deep into it, with the repaint, and what the view's layouts hold after
// scrolling through all of it page by page.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <malloc.h>

#include "BenchMain.h"
#include "Corpus.h"
#include "core/text/TextStore.h"
#include "platform/TextView.h"

namespace {

// One line of about 8,000,000 characters, about half of them Chinese.
const QByteArray& MixedLine() {
  static const QByteArray bytes = kvbench::MakeCp936(qsizetype(12) << 20, kvbench::Mix::Mixed, false);
  return bytes;
}

const QByteArray& WordsLine() {
  static const QByteArray bytes = kvbench::MakeLongWordsLine();
  return bytes;
}

double HeapMiB() {
  const struct mallinfo2 info = mallinfo2();
  return double(info.uordblks + info.hblkhd) / double(1 << 20);
}

// Until the view has nothing more to do while idle (it finds where the long line's rows begin).
void LetIdleWorkFinish(kv::TextView& view) {
  for (;;) {
    QApplication::processEvents();
    const QList<QTimer*> timers = view.findChildren<QTimer*>();
    if (std::none_of(timers.begin(), timers.end(), [](QTimer* t) { return t->isActive(); })) return;
  }
}

// The scroll bar moved to a place of the line not shown before, in a view that has shown only
// the line's start: right after it was opened, or once the window has been idle long enough to
// know where every row begins.
void FirstJump(benchmark::State& state, const QByteArray& bytes, bool idle) {
  const double places[] = {0.37, 0.88, 0.61, 0.13, 0.95};
  size_t next = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto view = std::make_unique<kv::TextView>();
    view->resize(800, 600);
    view->show();
    view->setStore(kv::TextStore::fromCp936(bytes));
    view->viewport()->repaint();
    QApplication::processEvents();
    if (idle) LetIdleWorkFinish(*view);
    QScrollBar* bar = view->verticalScrollBar();
    const int value = int(places[next++ % std::size(places)] * bar->maximum());
    state.ResumeTiming();
    bar->setValue(value);
    view->viewport()->repaint();
    state.PauseTiming();
    view.reset();
    state.ResumeTiming();
  }
}

void FirstJumpMixed(benchmark::State& state) { FirstJump(state, MixedLine(), false); }
void FirstJumpWords(benchmark::State& state) { FirstJump(state, WordsLine(), false); }
void IdleJumpMixed(benchmark::State& state) { FirstJump(state, MixedLine(), true); }
void IdleJumpWords(benchmark::State& state) { FirstJump(state, WordsLine(), true); }

// How long the window works while idle after opening the line, in slices between its events.
void IdleWorkMixed(benchmark::State& state) {
  for (auto _ : state) {
    kv::TextView view;
    view.resize(800, 600);
    view.show();
    view.setStore(kv::TextStore::fromCp936(MixedLine()));
    view.viewport()->repaint();
    LetIdleWorkFinish(view);
  }
}

// Page by page from the start of the line to its end, each page painted and the events that
// follow it handled: the layouts the view then holds by its own count and by the heap, and the
// longest page.
void ScrollThroughMixedLine(benchmark::State& state) {
  for (auto _ : state) {
    kv::TextView view;
    view.resize(800, 600);
    view.show();
    view.setStore(kv::TextStore::fromCp936(MixedLine()));
    view.viewport()->repaint();
    QApplication::processEvents();
    const double heapBefore = HeapMiB();
    double longest = 0;
    qsizetype pages = 0;
    QScrollBar* bar = view.verticalScrollBar();
    for (int before = -1; bar->value() != before; ++pages) {
      before = bar->value();
      const auto start = std::chrono::steady_clock::now();
      bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
      view.viewport()->repaint();
      QApplication::processEvents();
      longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["pages"] = double(pages);
    state.counters["longest page ms"] = longest;
    state.counters["layouts MiB (view)"] = double(view.layoutCacheBytes()) / double(1 << 20);
    state.counters["heap growth MiB"] = HeapMiB() - heapBefore;
  }
}

void RegisterAll() {
  using benchmark::kMillisecond;
  benchmark::RegisterBenchmark("first jump into a mixed line of 8M characters:kv_text", FirstJumpMixed)
      ->Unit(kMillisecond)->UseRealTime()->Iterations(5);
  benchmark::RegisterBenchmark("first jump into a line of 8M characters in words:kv_text", FirstJumpWords)
      ->Unit(kMillisecond)->UseRealTime()->Iterations(5);
  benchmark::RegisterBenchmark("jump into a mixed line of 8M characters once idle:kv_text", IdleJumpMixed)
      ->Unit(kMillisecond)->UseRealTime()->Iterations(5);
  benchmark::RegisterBenchmark("jump into a line of 8M characters in words once idle:kv_text", IdleJumpWords)
      ->Unit(kMillisecond)->UseRealTime()->Iterations(5);
  benchmark::RegisterBenchmark("open a mixed line of 8M characters until idle:kv_text", IdleWorkMixed)
      ->Unit(kMillisecond)->UseRealTime()->Iterations(1);
  benchmark::RegisterBenchmark("scroll page by page through a mixed line of 8M characters:kv_text", ScrollThroughMixedLine)
      ->Unit(kMillisecond)->UseRealTime()->Iterations(1);
}

}  // namespace

int main(int argc, char** argv) { kvbench::RunBenchmarks(argc, argv, RegisterAll); }
