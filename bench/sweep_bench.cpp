// The parameter sweep: 10,000 points of the capacitor dialog computed and shown (table and
// plot painted), beside the same points computed one dialog calculation at a time; 100,000
// points through the worker and its progress dialog; and the plot redrawn on a resize.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>

#include "BenchMain.h"
#include "BenchUi.h"
#include "calc/electronics/UFrmCLife.h"
#include "core/formulas/ElectronicsCalculator.h"
#include "forms/PlotWidget.h"
#include "forms/SweepDialog.h"

namespace {

kvbench::BenchUi& Ui() {
  static kvbench::BenchUi ui;
  return ui;
}

std::vector<QString> DefaultTexts() {
  std::vector<QString> texts;
  for (const kv::CalcInput& input : kv::CapacitorLifeCalculator().inputs) texts.push_back(input.defaultText);
  return texts;
}

int SurfaceTemperature() { return kv::CapacitorLifeCalculator().InputIndex("EditTa"); }

// From the range to the painted dialog: every point computed, the table and the plot drawn.
void SweepShown(benchmark::State& state, int points) {
  kv::SweepDialog sweep(kv::CapacitorLifeCalculator(), SurfaceTemperature(), DefaultTexts());
  sweep.resize(1100, 620);
  sweep.show();
  sweep.SpinCount->setValue(points);
  QImage canvas(sweep.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    sweep.Recompute();
    QPainter painter(&canvas);
    sweep.render(&painter);
  }
  benchmark::DoNotOptimize(canvas.bits());
}

// The same points as a user gets them without a sweep: type each value, press 计算.
void OneCalculationAtATime(benchmark::State& state) {
  TFrmCLife dialog;
  for (auto _ : state) {
    for (int i = 0; i < 10000; ++i) {
      dialog.EditTa->setText(QString::number(40 + i * 0.008));
      dialog.BtnCalc->click();
    }
  }
}

void PlotResized(benchmark::State& state) {
  kv::SweepDialog sweep(kv::CapacitorLifeCalculator(), SurfaceTemperature(), DefaultTexts());
  sweep.SpinCount->setValue(10000);
  sweep.Recompute();
  kv::PlotWidget& plot = *sweep.Plot;
  plot.setData(plot.data());
  plot.show();
  const QSize sizes[] = {QSize(720, 480), QSize(736, 492)};
  QImage canvas(sizes[1], QImage::Format_ARGB32_Premultiplied);
  int turn = 0;
  for (auto _ : state) {
    plot.resize(sizes[turn++ % 2]);
    QPainter painter(&canvas);
    plot.render(&painter);
  }
  benchmark::DoNotOptimize(canvas.bits());
}

void RegisterAll() {
  Ui();
  auto add = [](const char* name, auto fn) {
    return benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->UseRealTime();
  };
  add("sweep 10,000 points computed and drawn:kelvora", [](benchmark::State& s) { SweepShown(s, 10000); });
  add("sweep 10,000 points computed and drawn:one calculation at a time", OneCalculationAtATime)->Iterations(1);
  add("sweep 100,000 points on the worker:kelvora", [](benchmark::State& s) { SweepShown(s, 100000); })->Iterations(3);
  add("plot of 10,000 points redrawn on a resize:kelvora", PlotResized);
}

}  // namespace

int main(int argc, char** argv) { kvbench::RunBenchmarks(argc, argv, RegisterAll); }
