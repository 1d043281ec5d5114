#!/usr/bin/env python3
"""Times two other editors opening the same code page 936 file as Kelvora's record window, on a
virtual X display, with Kelvora itself on the same display beside them. Installs nothing: it
needs `xvfb-run` (xvfb, xauth), `gvim` (vim-gtk3) and `glogg`, and skips what is missing.

    xvfb-run -a python3 bench/peers.py --bindir build/benchmarks/bench FILE [--reps N]

Prints JSON lines like kv_procbench's ("FIGURE:VARIANT", time_ms, peak_mib) for report.py:
  kelvora  kv_open kelvora-load on the xcb platform: process start until the whole file is
           indexed (its figure from_process_start_ms)
  gvim     gvim -f -u NONE reading the file as cp936 ('fileencodings'), then :redraw and :qa!;
           it reads the file whole before showing it, so this is its first screen and its
           complete load at once, start-up included
  glogg    glogg indexes on worker threads and offers no way to say when it has finished: the
           time is the last moment its threads used the processor before 1.5 s of quiet
           (sampled every 5 ms from /proc), process start included
Peak memory is ru_maxrss from wait4 for all three.
"""
import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import time


def spawn(args, env=None):
    return subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)


def reap(proc):
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    return usage.ru_maxrss / 1024.0  # kilobytes on Linux


def cpu_ns(pid):
    total = 0
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
    except (FileNotFoundError, ProcessLookupError):
        pass
    return total


def run_kelvora(bindir, path):
    env = dict(os.environ, QT_QPA_PLATFORM="xcb")
    t0 = time.monotonic_ns()
    env["KV_T0"] = str(t0)
    proc = spawn([os.path.join(bindir, "kv_open"), "kelvora-load", path], env)
    out = proc.stdout.read().decode()
    peak = reap(proc)
    if proc.returncode != 0 or "from_process_start_ms=" not in out:
        sys.exit(f"peers.py: kv_open failed ({proc.returncode}): {out}")
    fields = dict(w.split("=", 1) for w in out.split() if "=" in w)
    return float(fields["from_process_start_ms"]), peak


def run_gvim(path):
    t0 = time.monotonic_ns()
    proc = spawn(["gvim", "-f", "-n", "-u", "NONE", "-U", "NONE", "-i", "NONE", "--noplugin",
                  "--cmd", "set fileencodings=cp936", path, "-c", "redraw", "-c", "qa!"])
    proc.stdout.read()
    peak = reap(proc)
    if proc.returncode != 0:
        sys.exit(f"peers.py: gvim failed ({proc.returncode})")
    return (time.monotonic_ns() - t0) / 1e6, peak


def run_glogg(path, quiet_s=1.5):
    t0 = time.monotonic_ns()
    proc = spawn(["glogg", "-m", "-n", path])
    last_busy = t0
    last_cpu = 0
    while True:
        time.sleep(0.005)
        now = time.monotonic_ns()
        cpu = cpu_ns(proc.pid)
        if cpu - last_cpu > 500_000:  # more than half a millisecond of work in 5 ms
            last_busy = now
        last_cpu = cpu
        if proc.poll() is not None:
            sys.exit("peers.py: glogg ended by itself")
        if now - last_busy > quiet_s * 1e9 and now - t0 > 2e9:
            break
    proc.send_signal(signal.SIGTERM)
    peak = reap(proc)
    return (last_busy - t0) / 1e6, peak


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("file")
    parser.add_argument("--bindir", default="build/benchmarks/bench")
    parser.add_argument("--reps", type=int, default=3)
    parser.add_argument("--figure", default="open 300 MiB until indexed (Xvfb)")
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        sys.exit("peers.py: no DISPLAY; run it under xvfb-run -a")
    variants = {"kelvora": lambda: run_kelvora(args.bindir, args.file)}
    if shutil.which("gvim"):
        variants["gvim"] = lambda: run_gvim(args.file)
    else:
        print("peers.py: gvim not found (apt-get install vim-gtk3)", file=sys.stderr)
    if shutil.which("glogg"):
        variants["glogg"] = lambda: run_glogg(args.file)
    else:
        print("peers.py: glogg not found (apt-get install glogg)", file=sys.stderr)
    samples = {name: [] for name in variants}
    for name, run in variants.items():
        run()  # warm-up: the file and the programs in the page cache
    for _ in range(args.reps):
        for name, run in variants.items():
            samples[name].append(run())
    for name, runs in samples.items():
        print(json.dumps({
            "name": f"{args.figure}:{name}",
            "time_ms": round(statistics.median(r[0] for r in runs), 3),
            "peak_mib": round(statistics.median(r[1] for r in runs), 1),
            "reps": args.reps,
            "samples_ms": [round(r[0], 1) for r in runs],
        }), flush=True)


if __name__ == "__main__":
    main()
