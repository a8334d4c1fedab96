#!/usr/bin/env python3
"""Runs the comparison suite and prints its table.

Every scenario runs on every system with the same sizes, on the same CPUs
(the first P of this process's affinity mask), each program repeating the
measurement --repeats times; the table shows the medians, one row per
scenario and one column per system, and the ratio of this runtime's time to
the best peer's.  The same table goes to a CSV file.  The plain-loop program
runs every scenario once more on one CPU: its checksums are the reference
every system must reproduce, and its times are the numerator of the parallel
efficiency (serial time / (CPUs x time)).

Pinning: every program gets the same affinity mask and binds one thread to
each of its CPUs: this runtime does it itself, OpenMP through OMP_PLACES=cores
and OMP_PROC_BIND=close with OMP_NUM_THREADS=P, the TBB program through an
arena of P slots whose threads bind to the CPU of their slot.
"""

import argparse
import csv
import datetime
import os
import statistics
import subprocess
import sys

SYSTEMS = ["kordo", "gomp", "llvm-omp", "tbb"]
PEERS = SYSTEMS[1:]
SYSTEM_TITLES = {"kordo": "kordo", "gomp": "GCC OpenMP", "llvm-omp": "LLVM OpenMP", "tbb": "TBB"}


class Scenario:
    """One row: a program scenario with its sizes, CPU count and metric.

    metric is "rate" (tasks per second), "ns" (nanoseconds per task) or
    "time" (milliseconds, with parallel efficiency)."""

    def __init__(self, label, name, sizes, cpus, metric, tasks=None):
        self.label = label
        self.name = name
        self.sizes = sizes
        self.cpus = cpus
        self.metric = metric
        self.tasks = tasks


def scenarios(smoke):
    if smoke:
        return [
            Scenario("empty tasks, 1 CPU", "empty", (2000, 1, 1), 1, "rate", 2000),
            Scenario("empty tasks, all CPUs", "empty", (2000, 1, 1), "all", "rate", 2000),
            Scenario("dependent chain", "chain", (2000, 1, 1), "all", "ns", 2000),
            Scenario("fan-out/fan-in", "fan", (100, 3, 1), "all", "ns", 3 * 102),
            Scenario("stencil", "stencil", (4, 16, 2), "all", "time"),
            Scenario("cholesky", "cholesky", (4, 16, 1), "all", "time"),
            Scenario("dot product", "dot", (100000, 10000, 1), "all", "time"),
        ]
    rows = []
    for cpus, text in ((1, "1 CPU"), (4, "4 CPUs"), ("all", "all CPUs")):
        rows.append(Scenario("empty tasks x200k, " + text, "empty", (200000, 1, 1), cpus, "rate", 200000))
    rows.append(Scenario("chain x100k", "chain", (100000, 1, 1), "all", "ns", 100000))
    rows.append(Scenario("fan 1+10000+1, x10", "fan", (10000, 10, 1), "all", "ns", 10 * 10002))
    # 4096 x 4096 doubles, 10 sweeps; 2048 x 2048 for the factorisation.
    for bs in (64, 128, 256):
        rows.append(Scenario("stencil 4096^2 bs %d" % bs, "stencil", (4096 // bs, bs, 10), "all", "time"))
    for bs in (64, 128, 256):
        rows.append(Scenario("cholesky 2048 bs %d" % bs, "cholesky", (2048 // bs, bs, 1), "all", "time"))
    rows.append(Scenario("dot 10^7, 1000 tasks", "dot", (10000000, 10000, 1), "all", "time"))
    return rows


class Result:
    """A median, or an error text; partial: the program passed its time limit
    and the median is of the repeats that had finished."""

    def __init__(self, seconds=None, checksum=None, error=None, partial=False):
        self.seconds = seconds
        self.checksum = checksum
        self.error = error
        self.partial = partial


def parse_results(output):
    times, checksums = [], set()
    for line in output.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[0] == "result":
            times.append(float(parts[1]))
            checksums.add(parts[2])
    return times, checksums


def run_program(path, scenario, cpus, repeats, timeout):
    """Runs one program on the given CPUs; the median of its repeats."""
    if not os.access(path, os.X_OK):
        return Result(error="absent")
    environment = dict(os.environ)
    environment.update({
        "OMP_NUM_THREADS": str(len(cpus)),
        "OMP_PLACES": "cores",
        "OMP_PROC_BIND": "close",
    })
    command = [path, scenario.name] + [str(size) for size in scenario.sizes] + [str(repeats)]
    try:
        completed = subprocess.run(command, env=environment, capture_output=True, text=True,
                                   timeout=timeout, preexec_fn=lambda: os.sched_setaffinity(0, cpus))
    except subprocess.TimeoutExpired as expired:
        # The output captured so far comes as bytes whatever text says.
        output = expired.stdout or b""
        times, checksums = parse_results(output.decode() if isinstance(output, bytes) else output)
        if not times:
            return Result(error="timeout")
        if len(checksums) != 1:
            return Result(error="unstable")
        return Result(statistics.median(times), checksums.pop(), partial=True)
    times, checksums = parse_results(completed.stdout)
    if completed.returncode != 0 or len(times) != repeats:
        sys.stderr.write("%s %s: status %d\n%s" % (os.path.basename(path), scenario.name,
                                                   completed.returncode, completed.stderr))
        return Result(error="failed")
    if len(checksums) != 1:
        return Result(error="unstable")
    return Result(statistics.median(times), checksums.pop())


def metric_value(scenario, seconds):
    if scenario.metric == "rate":
        return scenario.tasks / seconds
    if scenario.metric == "ns":
        return seconds * 1e9 / scenario.tasks
    return seconds * 1e3


def format_cell(scenario, result, efficiency):
    if result.error is not None:
        return result.error
    value = metric_value(scenario, result.seconds)
    mark = "*" if result.partial else ""
    if scenario.metric == "rate":
        return "%.2f M/s%s" % (value / 1e6, mark)
    if scenario.metric == "ns":
        return "%.0f ns%s" % (value, mark)
    text = "%.1f ms%s" % (value, mark)
    if efficiency is not None:
        text += " (%d%%)" % round(100 * efficiency)
    return text


def unit(scenario):
    return {"rate": "tasks/s", "ns": "ns/task", "time": "ms"}[scenario.metric]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin-dir", required=True, help="folder of the suite-* programs")
    parser.add_argument("--kordo", help="the runtime's program (default: suite-kordo in --bin-dir)")
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("--csv", help="where to write the table as CSV")
    parser.add_argument("--smoke", action="store_true", help="tiny sizes, one repeat: a check that everything runs")
    parser.add_argument("--only", help="comma-separated scenario names to run (empty, chain, ...)")
    parser.add_argument("--timeout", type=float, default=60,
                        help="seconds one program may take for all its repeats")
    arguments = parser.parse_args()
    repeats = 1 if arguments.smoke else arguments.repeats
    timeout = arguments.timeout

    programs = {system: os.path.join(arguments.bin_dir, "suite-" + system) for system in SYSTEMS}
    if arguments.kordo:
        programs["kordo"] = arguments.kordo
    serial = os.path.join(arguments.bin_dir, "suite-serial")
    available = sorted(os.sched_getaffinity(0))
    rows = scenarios(arguments.smoke)
    if arguments.only:
        names = arguments.only.split(",")
        rows = [row for row in rows if row.name in names]

    # Other work on the machine shows in every figure: the load is part of
    # the record.
    print("Kordo comparison suite: %d CPUs available, median of %d, %s, load average %.1f" % (
        len(available), repeats, datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC"),
        os.getloadavg()[0]))
    sys.stdout.flush()
    table = []
    faults = 0
    for row in rows:
        count = len(available) if row.cpus == "all" else row.cpus
        if count > len(available):
            print("skipped %s: %d CPUs needed" % (row.label, count))
            continue
        cpus = available[:count]
        reference = run_program(serial, row, available[:1], 1 if row.metric != "time" else min(repeats, 3), timeout)
        if reference.error is not None:
            print("reference failed for %s: %s" % (row.label, reference.error))
            faults += 1
            continue
        results = {}
        for system in SYSTEMS:
            result = run_program(programs[system], row, cpus, repeats, timeout)
            if result.error is None and result.checksum != reference.checksum:
                sys.stderr.write("%s %s: checksum %s, expected %s\n" % (system, row.label, result.checksum,
                                                                       reference.checksum))
                result = Result(error="WRONG")
            if result.error not in (None, "absent"):
                faults += 1
            results[system] = result
        table.append((row, count, reference, results))
        print_row(row, count, reference, results)

    print_table(table)
    if arguments.csv:
        write_csv(arguments.csv, table)
        print("CSV: %s" % arguments.csv)
    return 1 if faults else 0


def efficiency_of(row, count, reference, result):
    if row.metric != "time" or result.error is not None or result.seconds <= 0:
        return None
    return reference.seconds / (count * result.seconds)


def ratio_of(results, peers=PEERS):
    """This runtime's time over the fastest of the peers (every peer that
    ran, none left out): below 1, the runtime is faster."""
    kordo = results["kordo"]
    times = [results[peer].seconds for peer in peers if results[peer].error is None]
    if kordo.error is not None or not times:
        return None
    return kordo.seconds / min(times)


def tbb_ratio_of(results):
    """This runtime's time over TBB's: on one CPU TBB is the fastest peer
    that queues its tasks (GCC's OpenMP runs them at once on one thread)."""
    return ratio_of(results, ["tbb"])


def print_row(row, count, reference, results):
    cells = ["%s=%s" % (system, format_cell(row, results[system], efficiency_of(row, count, reference, results[system])))
             for system in SYSTEMS]
    print("  %s: %s" % (row.label, ", ".join(cells)))
    sys.stdout.flush()


def print_table(table):
    header = ["scenario", "CPUs"] + [SYSTEM_TITLES[system] for system in SYSTEMS] + ["kordo/best peer", "kordo/TBB"]
    lines = [header]
    for row, count, reference, results in table:
        ratio = ratio_of(results)
        tbb = tbb_ratio_of(results)
        lines.append([row.label, str(count)]
                     + [format_cell(row, results[system], efficiency_of(row, count, reference, results[system]))
                        for system in SYSTEMS]
                     + ["n/a" if ratio is None else "%.2f" % ratio, "n/a" if tbb is None else "%.2f" % tbb])
    widths = [max(len(line[column]) for line in lines) for column in range(len(header))]
    print()
    for index, line in enumerate(lines):
        print("| " + " | ".join(cell.ljust(widths[column]) for column, cell in enumerate(line)) + " |")
        if index == 0:
            print("|" + "|".join("-" * (width + 2) for width in widths) + "|")
    print()
    print("Cells: median rate (M tasks/s), time per task, or wall time with parallel efficiency against")
    print("the plain loops on one CPU.  kordo/best peer: this runtime's time over the fastest peer's on")
    print("the row, every peer counted (below 1: the runtime is faster); kordo/TBB: over TBB's, the")
    print("fastest peer that queues its tasks on one CPU (GCC's OpenMP runs them at once on one")
    print("thread).  TBB's time includes building its flow graph (chain, fan, stencil, Cholesky): its")
    print("program builds the whole graph inside the timed part, before it starts the sources.")
    print("*: the program passed its time limit; the median of the repeats that had finished.")


def write_csv(path, table):
    with open(path, "w", newline="") as output:
        writer = csv.writer(output)
        writer.writerow(["scenario", "cpus", "unit"] + SYSTEMS + [system + "_efficiency" for system in SYSTEMS]
                        + ["serial_ms", "kordo_over_best_peer", "kordo_over_tbb", "time_limit_passed"])
        for row, count, reference, results in table:
            values = []
            efficiencies = []
            for system in SYSTEMS:
                result = results[system]
                values.append(result.error if result.error is not None
                              else "%.6g" % metric_value(row, result.seconds))
                efficiency = efficiency_of(row, count, reference, result)
                efficiencies.append("" if efficiency is None else "%.3f" % efficiency)
            ratio = ratio_of(results)
            tbb = tbb_ratio_of(results)
            writer.writerow([row.label, count, unit(row)] + values + efficiencies
                            + ["%.6g" % (reference.seconds * 1e3) if row.metric == "time" else "",
                               "" if ratio is None else "%.3f" % ratio,
                               "" if tbb is None else "%.3f" % tbb,
                               " ".join(system for system in SYSTEMS if results[system].partial)])


if __name__ == "__main__":
    sys.exit(main())
