#!/usr/bin/env python3
"""Prints one table of Kelvora's figures beside their floors from kv_bench's JSON (Google
Benchmark, medians of the repetitions) and kv_procbench's JSON lines (medians of whole runs).

    report.py [--markdown] BENCH.json PROC.jsonl [PROC.jsonl ...]
"""
import json
import sys

# (figure, floor, what, limit): the ratio Kelvora/floor must not exceed limit; with floor None
# the limit is on Kelvora's own value (milliseconds).
GOALS = [
    ("start-up", "floor", "time", 1.3),
    ("start-up", "floor with a Chinese menu", "time", 1.71),
    ("start-up", "floor", "peak", None),
    ("open 64 MiB", "floor", "time", 1.5),
    ("open 64 MiB", "floor", "peak", 1.5),
    ("open one 8 MiB line", "floor", "time", 1.5),
    ("open one 8 MiB line", "floor", "peak", 1.5),
    ("decode/mixed", "iconv", "time", 1.0),
    ("decode/ascii", "iconv", "time", 1.0),
    ("decode/ascii", "memcpy", "time", 3.0),
    ("generate 1M lines (TFrmGenStrs)", None, "time", 1000.0),
    ("generate 1M lines (TFrmGenStr)", None, "time", 1000.0),
    ("AppendLine 20 lines into 1M", None, "time", 50.0),
    ("AppendLine 20 lines into 10M", None, "time", 1.0),
    ("keystroke in the 8M-character line (start)", None, "time", 16.0),
    ("keystroke in the 8M-character line (middle)", None, "time", 16.0),
    ("keystroke in the 8M-character line (end)", None, "time", 16.0),
    ("open 300 MiB", "the file's size", "peak", 1.5),
    ("open 1 GiB", "the file's size", "peak", 1.5),
    ("open the 8M-character line", None, "time", 1000.0),
    ("open 300 MiB until indexed (Xvfb)", "gvim", "time", 0.5),
    ("open 300 MiB until indexed (Xvfb)", "glogg", "time", 0.5),
    ("jump into a mixed line of 8M characters once idle", None, "time", 16.0),
    ("jump into a line of 8M characters in words once idle", None, "time", 16.0),
    ("first jump into a mixed line of 8M characters", None, "time", 16.0),
    ("first jump into a line of 8M characters in words", None, "time", 16.0),
]
# Ten million generated lines: at most half seq's time, 400 MiB, and 1.2 times that when the memo
# is then saved or recorded (absolute peaks in MiB).
for _form in ("TFrmGenStrs", "TFrmGenStr"):
    _whole = "generate 10M lines (" + _form + ")"
    GOALS += [(_whole + ", whole process", "seq", "time", 0.5),
              (_whole + ", whole process", None, "peak", 400.0),
              (_whole + " and record", None, "peak", 480.0),
              (_whole + " and save", None, "peak", 480.0)]
for _large in ("open 300 MiB", "open 1 GiB", "open the 8M-character line"):
    GOALS += [(_large + ": first screen", None, "time", 50.0),
              (_large + ": longest stall of the window's thread", None, "time", 50.0),
              (_large + ": longest wait of a key", None, "time", 50.0)]

# The figures kv_open kelvora-load reports beside its time, each shown as a figure of its own.
DERIVED = [("first_screen_ms", "first screen"),
           ("longest_gap_ms", "longest stall of the window's thread"),
           ("longest_key_wait_ms", "longest wait of a key")]


def load_bench(path):
    """{figure: {variant: {"ms": real time, "mbps": MB/s or None, "ns_call": ns or None}}}"""
    with open(path) as f:
        data = json.load(f)
    figures = {}
    for b in data.get("benchmarks", []):
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        if b.get("run_type") == "iteration" and b.get("repetitions", 1) > 1:
            continue  # the median aggregate stands for them
        name = b["run_name"]
        figure, rest = name.split(":", 1)
        variant = rest.split("/", 1)[0]
        unit = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
        entry = {"ms": b["real_time"] * unit, "mbps": None, "ns_call": None}
        if "bytes_per_second" in b:
            entry["mbps"] = b["bytes_per_second"] / 1e6
        if "items_per_second" in b:
            entry["ns_call"] = 1e9 / b["items_per_second"]
        figures.setdefault(figure, {})[variant] = entry
    return figures


def load_proc(paths):
    figures = {}
    for path in paths:
        with open(path) as f:
            for line in f:
                line = line.strip()
                if not line.startswith("{"):
                    continue
                r = json.loads(line)
                figure, variant = r["name"].split(":", 1)
                figures.setdefault(figure, {})[variant] = {
                    "ms": r["time_ms"], "peak": r["peak_mib"], "mbps": None, "ns_call": None}
                medians = r.get("medians", {})
                for key, label in DERIVED:
                    if key in medians:
                        figures.setdefault(f"{figure}: {label}", {})[variant] = {
                            "ms": medians[key], "mbps": None, "ns_call": None}
    return figures


def show(entry, what):
    if what == "peak":
        return f"{entry['peak']:.0f} MiB"
    if entry.get("mbps"):
        return f"{entry['mbps']:.0f} MB/s"
    if entry.get("ns_call"):
        return f"{entry['ns_call']:.0f} ns/call"
    ms = entry["ms"]
    if ms is None:
        return ""
    return f"{ms:.0f} ms" if ms >= 10 else f"{ms:.2f} ms"


def ratio(kelvora, floor, what):
    key = "peak" if what == "peak" else "ms"
    if kelvora.get("ns_call") and floor.get("ns_call"):
        return kelvora["ns_call"] / floor["ns_call"]
    return kelvora[key] / floor[key]


def goal_for(figure, floor, what):
    for g_figure, g_floor, g_what, limit in GOALS:
        if g_figure == figure and g_floor == floor and g_what == what:
            return limit
    return None


def rows(figures):
    out = []
    for figure, variants in figures.items():
        # kv_text_bench names the text store and its view "kv_text".
        subject = "kelvora" if "kelvora" in variants else "kv_text"
        kelvora = variants.get(subject)
        if kelvora is None:
            continue
        whats = ["time", "peak"] if "peak" in kelvora else ["time"]
        for what in whats:
            label = figure + (" peak memory" if what == "peak" else "")
            key = "peak" if what == "peak" else "ms"
            floors = [v for v in variants if v != subject and variants[v].get(key) is not None]
            first = True
            for floor in floors:
                r = ratio(kelvora, variants[floor], what)
                limit = goal_for(figure, floor, what)
                verdict = "" if limit is None else ("met" if r <= limit else "MISSED")
                goal = "" if limit is None else f"<= {limit:g}x"
                out.append([label if first else "", show(kelvora, what) if first else "", floor,
                            show(variants[floor], what), f"{r:.2f}x", goal, verdict])
                first = False
            limit = goal_for(figure, None, what)
            if not floors and limit is None:
                out.append([label, show(kelvora, what), "", "", "", "", ""])
            if limit is not None:
                verdict = "met" if kelvora[key] <= limit else "MISSED"
                unit = "MiB" if what == "peak" else "ms"
                out.append(["" if floors else label, "" if floors else show(kelvora, what), "(absolute)",
                            "", "", f"< {limit:g} {unit}", verdict])
    return out


def main(argv):
    markdown = "--markdown" in argv
    args = [a for a in argv if a != "--markdown"]
    if len(args) < 1:
        print(__doc__)
        return 2
    figures = {}
    figures.update(load_proc(args[1:]))
    figures.update(load_bench(args[0]))
    header = ["figure", "Kelvora", "baseline", "baseline value", "ratio", "goal", ""]
    table = rows(figures)
    if markdown:
        print("| " + " | ".join(header) + " |")
        print("|" + "---|" * len(header))
        for row in table:
            print("| " + " | ".join(row) + " |")
        return 0
    widths = [max(len(str(r[i])) for r in table + [header]) for i in range(len(header))]
    line = "  ".join(h.ljust(w) for h, w in zip(header, widths))
    print(line)
    print("-" * len(line))
    for row in table:
        print("  ".join(str(c).ljust(w) for c, w in zip(row, widths)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
