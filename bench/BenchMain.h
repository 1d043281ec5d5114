#pragma once
// The main of the in-process benchmark programs: the offscreen application with the program's
// fonts, the figures registerAll adds, run as Google Benchmark is told on the command line.
namespace kvbench {

[[noreturn]] void RunBenchmarks(int argc, char** argv, void (*registerAll)());

}  // namespace kvbench
