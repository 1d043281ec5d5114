#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>

#include "BenchUi.h"
#include "platform/Fonts.h"

namespace kvbench {

void RunBenchmarks(int argc, char** argv, void (*registerAll)()) {
  PrepareOffscreen();
  benchmark::Initialize(&argc, argv);
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  kv::InstallFonts();
  registerAll();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::fflush(stdout);
  // The windows and texts made for the figures are many hundreds of megabytes; the process
  // ends here.
  std::_Exit(0);
}

}  // namespace kvbench
