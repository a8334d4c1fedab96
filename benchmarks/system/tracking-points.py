#!/usr/bin/env python3
"""What the tracking points cost per task: monitoring off and on, and tracing.

    python3 benchmarks/system/tracking-points.py [--build build/native] [--baseline <tree>]

Runs, in one go and with the same CPUs for every run (the process's own),
repetitions interleaved:
- the empty-task benchmark (tasks-empty-throughput, 1 and all CPUs) and
- the chain of the dependency-engine benchmark on its executor's workers,
each over the plain bench core with "monitoring.enabled" off, over it with
monitoring on, and over the trace back-end's bench core (level 2, the
default).  With --baseline, the same plain programs of another build tree
too (the tree of an earlier commit, built with the same targets), monitoring
off: the tracking points of this tree against that one's.

It prints nanoseconds per task (best and median of the repetitions; the
largest spread of the configurations is the run's noise), each
configuration's ratio of medians to the plain core with monitoring off, and
the load average before and after the runs.

The chain's executor creates and runs its tasks without the worker's path:
it goes through the dependency engine's hooks only, so monitoring has
nothing to do there and the chain's monitoring column shows the noise.

Traces go below LUMO_BENCH_DIR (default /dev/shm, else /tmp); each run gets
a fresh directory, which is also its working directory, removed afterwards.
Build the programs first:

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

PROGRAMS = ["backends-tasks-empty-throughput-null", "backends-tasks-empty-throughput-lumo",
            "backends-dependencies-engine-null", "backends-dependencies-engine-lumo"]


def run(command, env_extra, cpus, cwd):
    env = dict(os.environ)
    env.pop("KORDO_CONFIG_OVERRIDE", None)
    env.update(env_extra)
    result = subprocess.run(command, env=env, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                            preexec_fn=lambda: os.sched_setaffinity(0, cpus))
    if result.returncode != 0:
        sys.exit("%s failed (%d):\n%s%s" % (" ".join(command), result.returncode, result.stdout, result.stderr))
    return result.stdout


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


class Case:
    def __init__(self, name, program, benchmark_filter, counter_name):
        self.name = name
        self.program = program
        self.filter = benchmark_filter
        self.counter = counter_name
        self.ns = {}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build/native", help="build tree (default build/native)")
    parser.add_argument("--baseline", help="build tree of an earlier commit, for its plain programs")
    parser.add_argument("--repetitions", type=int, default=3)
    parser.add_argument("--min-time", default="0.5", help="--benchmark_min_time of every run, in seconds")
    args = parser.parse_args()

    # Absolute: every run has its own working folder.
    trees = {"this": os.path.join(os.path.abspath(args.build), "benchmarks")}
    if args.baseline:
        trees["baseline"] = os.path.join(os.path.abspath(args.baseline), "benchmarks")
    for tree, bench in trees.items():
        for program in PROGRAMS if tree == "this" else [p for p in PROGRAMS if p.endswith("-null")]:
            if not os.access(os.path.join(bench, program), os.X_OK):
                sys.exit("%s/%s is missing: cmake --build %s --target backends-benchmarks"
                         % (bench, program, os.path.dirname(bench)))
    base = os.environ.get("LUMO_BENCH_DIR") or ("/dev/shm" if os.path.isdir("/dev/shm") else "/tmp")
    cpus = os.sched_getaffinity(0)
    extra = ["--benchmark_min_time=" + args.min_time, "--benchmark_format=json"]

    # configuration -> (tree, back-end, configuration override)
    configs = [("off", "this", "null", "monitoring.enabled=false"),
               ("monitoring", "this", "null", "monitoring.enabled=true"),
               ("lumo", "this", "lumo", "monitoring.enabled=false")]
    if args.baseline:
        configs.insert(0, ("baseline", "baseline", "null", "monitoring.enabled=false"))

    cases = [Case("tasks-empty-throughput, 1 CPU", "tasks-empty-throughput", "BM_EmptyIndependentTasks/1/", "ns/task"),
             Case("tasks-empty-throughput, all CPUs", "tasks-empty-throughput", "BM_EmptyIndependentTasks/0/", "ns/task"),
             Case("dependencies-engine chain, workers", "dependencies-engine", "^BM_Chain_threads/", "ns_per_task")]
    load_before = load()
    for repetition in range(args.repetitions):
        for case in cases:
            for config, tree, backend, override in configs:
                work = tempfile.mkdtemp(prefix="kordo-tracking-points-", dir=base)
                try:
                    env = {"LUMO_TRACEDIR": os.path.join(work, "trace"), "KORDO_CONFIG_OVERRIDE": override}
                    program = os.path.join(trees[tree], "backends-%s-%s" % (case.program, backend))
                    out = run([program, "--benchmark_filter=" + case.filter] + extra, env, cpus, work)
                    entries = json.loads(out)["benchmarks"]
                    if len(entries) != 1 or "error_occurred" in entries[0]:
                        sys.exit("%s: %s" % (case.name, entries))
                    case.ns.setdefault(config, []).append(entries[0][case.counter])
                finally:
                    shutil.rmtree(work, ignore_errors=True)
            print("repetition %d/%d: %s done" % (repetition + 1, args.repetitions, case.name), file=sys.stderr)
    load_after = load()

    names = {"baseline": "baseline", "off": "mon. off", "monitoring": "mon. on", "lumo": "lumo"}
    order = [config for config, _, _, _ in configs]
    print("CPUs of every run: %d (%s)" % (len(cpus), ",".join(str(cpu) for cpu in sorted(cpus))))
    print("load average (1, 5, 15 min): %s before, %s after" % (load_before, load_after))
    print("%d repetitions of each; ns per task as best / median; ratio: median over mon. off's" % args.repetitions)
    if args.baseline:
        print("baseline: %s, monitoring off" % args.baseline)
    print()
    header = "%-35s" % "benchmark" + "".join(" %13s" % names[config] for config in order) \
        + "".join(" %9s" % ("/" + names[config]) for config in order if config != "off")
    print(header)
    print("-" * len(header))
    for case in cases:
        best = {config: min(values) for config, values in case.ns.items()}
        median = {config: statistics.median(values) for config, values in case.ns.items()}
        noise = max(max(values) - min(values) for values in case.ns.values())
        line = "%-35s" % case.name
        for config in order:
            line += " %6.0f/%-6.0f" % (best[config], median[config])
        for config in order:
            if config != "off":
                line += " %9.3f" % (median[config] / median["off"])
        print(line)
        print("%-35s noise (largest spread of a configuration): %.0f ns" % ("", noise))


if __name__ == "__main__":
    main()
