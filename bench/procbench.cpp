// Times whole processes from outside: each child is started with the driver's clock reading in
// KV_T0 and reports when it is done; its peak resident memory comes from wait4. Kelvora and its
// floor run alternately, after one warm-up run each; the medians are written as JSON lines.
//   kv_procbench [--bindir DIR] [--work DIR] [--startup-reps N] [--open-reps N] [--only WORD]
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <ctime>
#include <string>
#include <vector>

#include "Corpus.h"

// Runs a list of figures chosen in main, which makes the input files, settles the environment the
// children inherit and hands each figure to Measure. Measure calls RunChild for each run and
// reduces the samples to medians on stdout, while messages about failures go to stderr. RunChild
// gets its data from the child's standard output: a line with elapsed_ns= and, after it, optional
// key=value words. A failure anywhere ends the whole run through Fail, so figures printed earlier
// stay and later ones are missing.
extern char** environ;

namespace {

// One run of one child: RunChild fills it, Measure reads it.
struct Sample {
  double ms = 0;
  double peakMiB = 0;
  // What the child printed after its elapsed time, trimmed of spaces at both ends and of newlines
  // at the end.
  std::string extra;
  std::map<std::string, double> figures;  // the numbers among the extra's key=value words
};

// Splits at white space and keeps a word only if everything after its first '=' parses as a
// number. From "lines=20 mode=fast gap=3ms" only lines=20 is kept. A key that comes twice keeps
// its last value.
std::map<std::string, double> NumbersIn(const std::string& extra) {
  std::map<std::string, double> numbers;
  std::istringstream words(extra);
  for (std::string word; words >> word;) {
    const size_t eq = word.find('=');
    if (eq == std::string::npos) continue;
    char* end = nullptr;
    const double value = std::strtod(word.c_str() + eq + 1, &end);
    // The last test drops "key=" with nothing behind it, where strtod stops at once on the
    // terminating zero and would otherwise pass as 0.
    if (end && *end == '\0' && end != word.c_str() + eq + 1) numbers[word.substr(0, eq)] = value;
  }
  return numbers;
}

// The monotonic clock is common to all processes of the machine and isn't moved by changes of the
// date, so a child can subtract a reading taken here from its own.
qint64 MonotonicNs() {
  timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Leaves through exit, which flushes the JSON lines still buffered on stdout.
[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "kv_procbench: %s\n", what.c_str());
  std::exit(1);
}

// Starts args[0], which is used as a path without a search through PATH, collects its output up to
// the end and then reaps it. args must hold at least the program.
Sample RunChild(const std::vector<std::string>& args) {
  int out[2];
  if (::pipe(out) != 0) Fail("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output becomes the pipe's write end. The two original descriptors are
  // closed in the child after that, once the copy exists.
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);

  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env;
  // An inherited KV_T0 is left out, so the child finds only the one set below.
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "KV_T0=", 6) != 0) env.emplace_back(*e);
  }
  // An empty place for KV_T0, added before the pointers are taken: growing env afterwards could
  // move its strings and leave envp dangling.
  env.emplace_back();
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  // Read as late as possible, so that copying the arguments and the environment isn't counted as
  // the child's time.
  const qint64 t0 = MonotonicNs();
  env.back() = "KV_T0=" + std::to_string(t0);
  // The assignment may have moved the string's characters, so its pointer is taken again. The
  // index is the last string's, just before the closing null.
  envp[env.size() - 1] = env.back().data();
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) Fail("spawn " + args[0]);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);

  // The parent's write end is closed by now. While it stayed open, the read below would never see
  // the end of the output.
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(out[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, size_t(got));
  }
  ::close(out[0]);
  // Waiting comes after the output is drained: a child blocked on a full pipe could not exit.
  // wait4 gives the resource usage of this child alone, where getrusage would mix in the earlier
  // ones.
  int status = 0;
  rusage usage {};
  while (::wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) Fail("wait4");
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail(args[0] + " " + (args.size() > 1 ? args[1] : "") + " failed");
  // Text before the marker is skipped. With "elapsed_ns=12500000 lines=3" the number starts 11
  // characters on, ms becomes 12.5, extra "lines=3" and figures holds lines as 3.
  const size_t at = text.find("elapsed_ns=");
  if (at == std::string::npos) Fail(args[0] + " reported nothing");
  Sample sample;
  char* rest = nullptr;
  sample.ms = double(std::strtoll(text.c_str() + at + 11, &rest, 10)) / 1e6;
  sample.extra = rest;
  while (!sample.extra.empty() && (sample.extra.back() == '\n' || sample.extra.back() == ' ')) sample.extra.pop_back();
  while (!sample.extra.empty() && sample.extra.front() == ' ') sample.extra.erase(0, 1);
  sample.peakMiB = double(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
  sample.figures = NumbersIn(sample.extra);
  return sample;
}

// Takes a copy because it sorts. {4, 1, 3} gives 3 and {4, 1, 3, 2} gives 2.5. The list must not
// be empty; main keeps this by raising the repetitions to at least 1.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One of the commands compared within a figure; args starts with the program's path, and samples
// starts empty and is filled by Measure.
struct Variant {
  std::string name;
  std::vector<std::string> args;
  std::vector<Sample> samples;
};

// A figure's variants alternately, reps times, after a warm-up run of each.
void Measure(const std::string& figure, std::vector<Variant> variants, int reps) {
  // The warm-up results are dropped, so first-run costs such as reading programs and files from
  // disk stay out of the medians.
  for (Variant& v : variants) RunChild(v.args);
  for (int rep = 0; rep < reps; ++rep) {
    // Going through the variants inside each repetition spreads a slow drift of the machine over
    // all of them, instead of charging it to the last.
    for (Variant& v : variants) v.samples.push_back(RunChild(v.args));
  }
  for (const Variant& v : variants) {
    std::vector<double> ms;
    std::vector<double> peak;
    std::string list;
    for (const Sample& s : v.samples) {
      ms.push_back(s.ms);
      peak.push_back(s.peakMiB);
      list += (list.empty() ? "" : ", ") + std::to_string(s.ms);
    }
    std::string numbers;
    // The keys come from the last run. A run that lacks one of them counts with the last run's
    // value, so the list always has one entry per sample.
    for (const auto& [key, value] : v.samples.back().figures) {
      std::vector<double> all;
      for (const Sample& s : v.samples) all.push_back(s.figures.count(key) ? s.figures.at(key) : value);
      char item[128];
      std::snprintf(item, sizeof item, "%s\"%s\": %.3f", numbers.empty() ? "" : ", ", key.c_str(), Median(all));
      numbers += item;
    }
    std::printf(
        "{\"name\": \"%s:%s\", \"time_ms\": %.3f, \"peak_mib\": %.1f, \"reps\": %d, \"extra\": \"%s\", "
        "\"medians\": {%s}, \"samples_ms\": [%s]}\n",
        figure.c_str(), v.name.c_str(), Median(ms), Median(peak), reps, v.samples.back().extra.c_str(),
        numbers.c_str(), list.c_str());
    std::fflush(stdout);
  }
}

// The file is made in a child process. A child started by posix_spawn shares this process's
// memory until it executes, and the kernel then counts this process's peak as the child's:
// after a gigabyte made here, every child would report a peak of a gigabyte.
void WriteFile(const QString& path, const std::function<QByteArray()>& make) {
  // Emptied before the fork, so that no pending output exists in both processes.
  std::fflush(stdout);
  const pid_t pid = ::fork();
  if (pid < 0) Fail("fork");
  if (pid == 0) {
    const QByteArray bytes = make();
    QFile file(path);
    const bool written = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    file.close();
    // Ends without the exit handlers and static destructors copied from the parent. The exit code
    // is the only thing the parent learns.
    std::_Exit(written ? 0 : 1);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) Fail("waitpid");
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail("cannot write " + path.toStdString());
}

}  // namespace

int main(int argc, char** argv) {
  std::string bindir = ".";
  QString work = QDir::tempPath() + "/kv-bench";
  int startupReps = 15;
  int openReps = 5;
  std::string only;
  // Options come in pairs, and the bound guarantees that argv[i + 1] is a value.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--bindir") bindir = argv[i + 1];
    else if (option == "--work") work = QString::fromLocal8Bit(argv[i + 1]);
    else if (option == "--startup-reps") startupReps = std::atoi(argv[i + 1]);
    else if (option == "--open-reps") openReps = std::atoi(argv[i + 1]);
    else if (option == "--only") only = argv[i + 1];
    else Fail("unknown option " + option);
  }
  // Set in this process's own environment, which RunChild copies for each child.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const std::string platform = qgetenv("QT_QPA_PLATFORM").toStdString();
  QDir().mkpath(work);
  // Qt expects a runtime directory that only its user can enter, hence the user id in the name and
  // the owner-only permissions.
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
    const QString runtime = QDir::tempPath() + "/kelvora-bench-runtime-" + QString::number(::getuid());
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
  }
  // atoi turns a word that is no number into 0, which becomes one repetition here.
  startupReps = std::max(startupReps, 1);
  openReps = std::max(openReps, 1);
  // A plain substring match on the name without its platform suffix: "--only MiB" picks the 64, 8
  // and 300 MiB figures but not "open 1 GiB".
  auto wanted = [&](const std::string& figure) { return only.empty() || figure.find(only) != std::string::npos; };

  // Keeps results from a real display apart by name, as in "start-up (wayland)".
  const std::string suffix = platform == "offscreen" ? "" : " (" + platform + ")";
  if (wanted("start-up")) {
    Measure("start-up" + suffix,
            {{"kelvora", {bindir + "/kv_start_kelvora"}, {}},
             {"floor", {bindir + "/kv_start_floor"}, {}},
             {"floor with a Chinese menu", {bindir + "/kv_start_floor", "cjk"}, {}}},
            startupReps);
  }
  if (wanted("open 64 MiB")) {
    const QString file = work + "/open-64mib.txt";
    WriteFile(file, [] { return kvbench::MakeCp936(qsizetype(64) << 20, kvbench::Mix::Mixed); });
    const std::string path = file.toStdString();
    Measure("open 64 MiB" + suffix,
            {{"kelvora", {bindir + "/kv_open", "kelvora", path}, {}},
             {"floor", {bindir + "/kv_open", "floor", path}, {}},
             {"floor with the memo's settings", {bindir + "/kv_open", "memo-floor", path}, {}}},
            openReps);
  }
  if (wanted("open one 8 MiB line")) {
    const QString file = work + "/open-8mib-line.txt";
    WriteFile(file, [] { return kvbench::MakeCp936(qsizetype(8) << 20, kvbench::Mix::Mixed, false); });
    const std::string path = file.toStdString();
    Measure("open one 8 MiB line" + suffix,
            {{"kelvora", {bindir + "/kv_open", "kelvora", path}, {}},
             {"floor", {bindir + "/kv_open", "floor", path}, {}},
             {"floor with the memo's settings", {bindir + "/kv_open", "memo-floor", path}, {}}},
            openReps);
  }
  // Large files through the record window as a user opens them: the first screen, the longest
  // stall of the window's thread, the whole load, and the peak memory beside the file's size.
  // The files are kept for bench/peers.py, which times other editors on the same bytes.
  struct Large {
    std::string figure;
    std::string file;
    // Called only when the file is needed and absent, so listing a gigabyte corpus costs nothing.
    std::function<QByteArray()> make;
  };
  const std::vector<Large> large = {
      {"open 300 MiB", "open-300mib.txt", [] { return kvbench::MakeCp936(qsizetype(300) << 20, kvbench::Mix::Mixed); }},
      {"open 1 GiB", "open-1gib.txt", [] { return kvbench::MakeCp936(qsizetype(1) << 30, kvbench::Mix::Mixed); }},
      {"open the 8M-character line", "open-8m-line.txt", [] { return kvbench::MakeLongWordsLine(); }},
  };
  for (const Large& l : large) {
    if (!wanted(l.figure)) continue;
    const QString file = work + "/" + QString::fromStdString(l.file);
    // A file already there is used as it is; after a change to its generator it must be deleted to
    // be made anew.
    if (!QFileInfo::exists(file)) WriteFile(file, l.make);
    Measure(l.figure + suffix, {{"kelvora", {bindir + "/kv_open", "kelvora-load", file.toStdString()}, {}}},
            openReps);
    // A separate line for comparison with the peak above: 314,572,800 bytes print as 300.0.
    std::printf("{\"name\": \"%s:the file's size\", \"time_ms\": null, \"peak_mib\": %.1f}\n",
                (l.figure + suffix).c_str(), double(QFileInfo(file).size()) / (1 << 20));
    std::fflush(stdout);
  }
  // Ten million generated lines, as whole processes: the generation, then saving or recording
  // the memo, against seq writing the same lines to a file.
  struct Generation {
    std::string figure;
    // What follows the program's path on kv_gen's command line.
    std::vector<std::string> args;
  };
  const std::string lines = "10000000";
  const std::string saved = (work + "/gen-saved.txt").toStdString();
  const std::vector<Generation> generations = {
      {"generate 10M lines (TFrmGenStrs), whole process", {"strs", lines}},
      {"generate 10M lines (TFrmGenStrs) and save", {"strs", lines, "save", saved}},
      {"generate 10M lines (TFrmGenStrs) and record", {"strs", lines, "record"}},
      {"generate 10M lines (TFrmGenStr), whole process", {"str", lines}},
      {"generate 10M lines (TFrmGenStr) and record", {"str", lines, "record"}},
  };
  for (const Generation& g : generations) {
    if (!wanted(g.figure)) continue;
    std::vector<std::string> args{bindir + "/kv_gen"};
    args.insert(args.end(), g.args.begin(), g.args.end());
    // seq is run again beside every generation, so each is compared with a floor measured in the
    // same minutes.
    Measure(g.figure + suffix,
            {{"kelvora", args, {}},
             {"seq", {bindir + "/kv_gen", "seq", lines, (work + "/gen-seq.txt").toStdString()}, {}}},
            openReps);
  }
  // The generated outputs are removed, unlike the opened files. With --only they may not exist,
  // and remove then just returns false.
  QFile::remove(work + "/gen-saved.txt");
  QFile::remove(work + "/gen-seq.txt");
  return 0;
}
