#!/usr/bin/env python3
"""The trace back-end's cost per task, against the plain runtime.

    python3 benchmarks/instrument/compare-backends.py [--build build/native]

Runs, in one go and with the same CPUs for every run (the process's own):
- liblumo's benchmark (lumo-emit, one thread): the cost of one clock read,
  and of one event with 0, 8 and 16 payload bytes in clock reads;
- the empty-task benchmark (tasks-empty-throughput, 1, 4 and all CPUs) and
  the chain of the dependency-engine benchmark on the workers, each over the
  plain core (null back-end), over the trace back-end's at level 2 (the
  default) and over it at level 0, repetitions interleaved.

For each it prints nanoseconds per task (best and median of the
repetitions; the largest spread of the three configurations is the run's
noise), the difference at level 2, the events each task wrote (counted in
the trace), the best difference per event in clock reads against the target
of 1.3 (liblumo's own per event), liblumo's share of the difference (the
events priced at lumo-emit's figures for their payload sizes), and the
level-0 difference of the medians against the noise.

Traces go below LUMO_BENCH_DIR (default /dev/shm, else /tmp), as lumo-emit's
do, so that the figures are the runtime's and not the disk's; each run gets
a fresh directory, removed after counting.  Build the programs first:

    cmake --build build/native --target backends-benchmarks
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

TARGET = 1.3


def run(command, env_extra, cpus):
    env = dict(os.environ)
    env.pop("KORDO_CONFIG_OVERRIDE", None)
    env.update(env_extra)
    result = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                            preexec_fn=lambda: os.sched_setaffinity(0, cpus))
    if result.returncode != 0:
        sys.exit("%s failed (%d):\n%s%s" % (" ".join(command), result.returncode, result.stdout, result.stderr))
    return result.stdout


def benchmark_json(program, benchmark_filter, extra, env_extra, cpus):
    out = run([program, "--benchmark_filter=" + benchmark_filter, "--benchmark_format=json"] + extra, env_extra, cpus)
    return json.loads(out)["benchmarks"]


def count_events(counter, root):
    counts = {}
    for line in run([counter, root], {}, os.sched_getaffinity(0)).splitlines():
        code, events, payload = line.split()
        counts[code] = (int(events), int(payload))
    return counts


class Case:
    def __init__(self, name, program, benchmark_filter, counter_name, tasks_code):
        self.name = name
        self.program = program
        self.filter = benchmark_filter
        self.counter = counter_name
        self.tasks_code = tasks_code
        self.ns = {"null": [], "lumo2": [], "lumo0": []}
        self.events = None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build/native", help="build tree (default build/native)")
    parser.add_argument("--repetitions", type=int, default=3)
    parser.add_argument("--min-time", default="0.5", help="--benchmark_min_time of every run, in seconds")
    args = parser.parse_args()

    bench = os.path.join(args.build, "benchmarks")
    for program in ["backends-tasks-empty-throughput-null", "backends-tasks-empty-throughput-lumo",
                    "backends-dependencies-engine-null", "backends-dependencies-engine-lumo",
                    "backends-trace-count", "lumo-emit"]:
        if not os.access(os.path.join(bench, program), os.X_OK):
            sys.exit("%s/%s is missing: cmake --build %s --target backends-benchmarks" % (bench, program, args.build))
    base = os.environ.get("LUMO_BENCH_DIR") or ("/dev/shm" if os.path.isdir("/dev/shm") else "/tmp")
    cpus = os.sched_getaffinity(0)
    extra = ["--benchmark_min_time=" + args.min_time]

    # liblumo alone.
    lumo = {}
    for entry in benchmark_json(os.path.join(bench, "lumo-emit"), r"^(ClockRead|Event<(0|8|16)>)/real_time/threads:1$",
                                [], {"LUMO_BENCH_DIR": base}, cpus):
        lumo[entry["name"].split("/")[0]] = entry
    clock = lumo["ClockRead"]["ns_per_op"]
    event_ns = {size: lumo["Event<%d>" % size]["ns_per_op"] for size in (0, 8, 16)}

    cases = [Case("tasks-empty-throughput, 1 CPU", "tasks-empty-throughput", "BM_EmptyIndependentTasks/1/", "ns/task", "6Tc"),
             Case("tasks-empty-throughput, 4 CPUs", "tasks-empty-throughput", "BM_EmptyIndependentTasks/4/", "ns/task", "6Tc"),
             Case("tasks-empty-throughput, all CPUs", "tasks-empty-throughput", "BM_EmptyIndependentTasks/0/", "ns/task", "6Tc"),
             Case("dependencies-engine chain, workers", "dependencies-engine", "^BM_Chain_threads/", "ns_per_task", "6Dr")]
    for repetition in range(args.repetitions):
        for case in cases:
            for config, backend, level in (("null", "null", 2), ("lumo2", "lumo", 2), ("lumo0", "lumo", 0)):
                trace = tempfile.mkdtemp(prefix="kordo-backends-", dir=base)
                try:
                    env = {"LUMO_TRACEDIR": os.path.join(trace, "trace"),
                           "KORDO_CONFIG_OVERRIDE": "instrument.lumo.level=%d" % level}
                    program = os.path.join(bench, "backends-%s-%s" % (case.program, backend))
                    entries = benchmark_json(program, case.filter, extra, env, cpus)
                    if len(entries) != 1 or "error_occurred" in entries[0]:
                        sys.exit("%s: %s" % (case.name, entries))
                    case.ns[config].append(entries[0][case.counter])
                    if config == "lumo2" and case.events is None:
                        case.events = count_events(os.path.join(bench, "backends-trace-count"), env["LUMO_TRACEDIR"])
                finally:
                    shutil.rmtree(trace, ignore_errors=True)
            print("repetition %d/%d: %s done" % (repetition + 1, args.repetitions, case.name), file=sys.stderr)

    print("CPUs of every run: %d (%s)" % (len(cpus), ",".join(str(cpu) for cpu in sorted(cpus))))
    print("one clock read: %.1f ns (lumo-emit, one thread)" % clock)
    print("liblumo, one event: %s clock reads (0 / 8 / 16 payload bytes; its target %.1f)"
          % (" / ".join("%.2f" % (event_ns[size] / clock) for size in (0, 8, 16)), TARGET))
    print("%d repetitions of each; ns per task as best / median" % args.repetitions)
    print()
    header = ("%-35s %11s %11s %11s %7s %15s %7s %8s %11s %13s"
              % ("benchmark", "plain", "level 2", "difference", "events", "per event", "target", "liblumo",
                 "level 0", "level 0 diff"))
    print(header)
    print("-" * len(header))
    for case in cases:
        best = {config: min(values) for config, values in case.ns.items()}
        median = {config: statistics.median(values) for config, values in case.ns.items()}
        noise = max(max(values) - min(values) for values in case.ns.values())
        counts = case.events
        tasks = counts.get(case.tasks_code, (0, 0))[0]
        written = {code: value for code, value in counts.items() if code not in ("OF[", "OF]")}
        events = sum(value[0] for value in written.values())
        per_task = events / tasks if tasks else float("nan")
        difference = {kind: values["lumo2"] - values["null"] for kind, values in (("best", best), ("median", median))}
        per_event = difference["best"] / per_task / clock if tasks else float("nan")
        # liblumo's share: each code's events at lumo-emit's cost for the
        # nearest payload size it measured.
        share = 0.0
        for number, payload in written.values():
            average = payload / number
            size = 0 if average == 0 else (8 if average <= 8 else 16)
            share += number * event_ns[size]
        share = share / tasks if tasks else float("nan")
        budget = per_task * TARGET * clock
        off = median["lumo0"] - median["null"]
        print("%-35s %5.0f/%-5.0f %5.0f/%-5.0f %5.0f/%-5.0f %7.1f %6.2f clk %-4s %7.0f %8.0f %5.0f/%-5.0f %+6.0f %-4s"
              % (case.name, best["null"], median["null"], best["lumo2"], median["lumo2"],
                 difference["best"], difference["median"], per_task, per_event,
                 "ok" if difference["best"] <= budget else "MISS", budget, share,
                 best["lumo0"], median["lumo0"], off, "ok" if abs(off) <= noise else "MISS"))
        print("%-35s noise (largest spread of the three): %.0f ns" % ("", noise))
    print()
    print("difference: level 2 minus plain (best, median); events: written per task, counted in the trace;")
    print("per event: the best difference over the events, in clock reads, ok when at most %.1f; target: that" % TARGET)
    print("in ns per task; liblumo: those events at lumo-emit's cost per event; level 0 diff: medians, ok when")
    print("within the noise.")


if __name__ == "__main__":
    main()
