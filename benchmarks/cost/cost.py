#!/usr/bin/env python3
"""Counts what a task costs: instructions per task with callgrind, the cost
of each further access, and the memory and page faults of live tasks, each
beside a peer in the same run.

Instructions: every program runs under callgrind (which counts every
instruction of every thread of the process, exactly, whatever else the
machine runs) on one CPU, once with --tasks tasks and once with twice as
many; the difference divided by --tasks is the cost of one task from its
creation to its disposal, start-up and shutdown cancelled out.  The median
of --repeats such pairs is printed.  GCC's OpenMP runs with
OMP_NUM_THREADS=1 on the same CPU.

Memory: the live scenario creates tasks that cannot run (the creator holds
the only CPU) and reports, from getrusage, the growth of the peak resident
size per task and the page faults per task of a first and of a second
batch, for this runtime and TBB.
"""

import argparse
import datetime
import os
import re
import statistics
import subprocess
import sys
import tempfile

SYSTEMS = {"kordo": "cost-kordo", "gomp": "cost-gomp", "tbb": "cost-tbb"}
ACCESS_COUNTS = (1, 4, 16)

# A function of the runtime, as callgrind_annotate names it (the source file
# and the object are dropped).
FUNCTIONS = {
    "create": r"kordo_create_task$",
    "submit": r"kordo_submit_task$",
    "submitTask": r"AddTask::submitTask\(",
    "register": r"DataAccessRegistration::registerTaskDataAccesses\(",
    "add": r"^Scheduler::addReadyTask\(",
    "get": r"^Scheduler::getReadyTask\(",
    "taskwait": r"kordo_taskwait$",
    "execute": r"WorkerThread::executeTask\(",
    "release": r"DataAccessRegistration::unregisterTaskDataAccesses\(",
    "wake": r"TaskFinalization::taskFinished\(",
    "dispose": r"TaskFinalization::disposeTask\(",
}

def program_path(arguments, system):
    if system == "kordo" and arguments.kordo:
        return arguments.kordo
    return os.path.join(arguments.bin_dir, SYSTEMS[system])


def environment_for(system):
    environment = dict(os.environ)
    if system == "gomp":
        environment["OMP_NUM_THREADS"] = "1"
    return environment


def run_native(path, system, scenario, cpu, timeout=600):
    command = ["taskset", "-c", str(cpu), path] + scenario
    completed = subprocess.run(command, env=environment_for(system), capture_output=True, text=True, timeout=timeout)
    if completed.returncode != 0 or "done " not in completed.stdout:
        raise RuntimeError("%s failed (status %d):\n%s%s" % (" ".join(command), completed.returncode,
                                                             completed.stdout, completed.stderr))
    return completed.stdout


def count_instructions(path, system, scenario, cpu, out_file=None):
    command = ["taskset", "-c", str(cpu), "valgrind", "--tool=callgrind",
               "--callgrind-out-file=" + (out_file or os.devnull), path] + scenario
    completed = subprocess.run(command, env=environment_for(system), capture_output=True, text=True)
    match = re.search(r"Collected : (\d+)", completed.stderr)
    if completed.returncode != 0 or match is None or "done " not in completed.stdout:
        raise RuntimeError("%s failed (status %d):\n%s%s" % (" ".join(command), completed.returncode,
                                                             completed.stdout, completed.stderr[-3000:]))
    return int(match.group(1))


def per_task(arguments, system, scenario_of, tasks_in=None):
    """Median over the repeats of (I(2n) - I(n)) / tasks(n).  scenario_of(n)
    gives the command line for n tasks; tasks_in(n) the tasks it runs."""
    n = arguments.tasks
    tasks = tasks_in(n) if tasks_in else n
    path = program_path(arguments, system)
    figures = []
    for _ in range(arguments.repeats):
        small = count_instructions(path, system, scenario_of(n), arguments.cpu)
        large = count_instructions(path, system, scenario_of(2 * n), arguments.cpu)
        figures.append((large - small) / tasks)
    return statistics.median(figures)


def fan_tasks(n):
    # The fan scenario runs whole rounds of 16 tasks.
    return (n + 15) // 16 * 16


def print_table(header, rows):
    lines = [header] + rows
    widths = [max(len(line[column]) for line in lines) for column in range(len(header))]
    for index, line in enumerate(lines):
        print("| " + " | ".join(cell.ljust(widths[column]) for column, cell in enumerate(line)) + " |")
        if index == 0:
            print("|" + "|".join("-" * (width + 2) for width in widths) + "|")
    print()


def section_counts(arguments):
    print("Instructions per task (callgrind, one CPU, %d and %d tasks, median of %d)" % (
        arguments.tasks, 2 * arguments.tasks, arguments.repeats))
    rows = []
    for label, scenario, tasks_in in (
            ("empty task, no accesses", "empty", None),
            ("chain, one readwrite access", "chain", None),
            ("fan-out, four accesses", "fan", fan_tasks)):
        kordo = per_task(arguments, "kordo", lambda n, s=scenario: [s, str(n)], tasks_in)
        gomp = per_task(arguments, "gomp", lambda n, s=scenario: [s, str(n)], tasks_in)
        rows.append([label, "%.0f" % kordo, "%.0f" % gomp, "%.2f" % (kordo / gomp)])
        sys.stdout.flush()
    print_table(["task", "kordo", "GCC OpenMP", "kordo/GCC"], rows)
    print("Targets: empty task at most 600 instructions; chain and fan-out at most 1.0x GCC OpenMP.")
    print()


def section_accesses(arguments):
    print("Read accesses per task (callgrind, one CPU, %d and %d tasks, median of %d)" % (
        arguments.tasks, 2 * arguments.tasks, arguments.repeats))
    costs = {}
    rows = []
    for kind in ("reused", "fresh"):
        for accesses in ACCESS_COUNTS:
            for system in ("kordo", "gomp"):
                costs[(system, kind, accesses)] = per_task(
                    arguments, system, lambda n, k=kind, a=accesses: ["reads", str(n), str(a), k])
            rows.append(["%d %s" % (accesses, kind), "%.0f" % costs[("kordo", kind, accesses)],
                         "%.0f" % costs[("gomp", kind, accesses)]])
            sys.stdout.flush()
    print_table(["accesses per task", "kordo instr/task", "GCC instr/task"], rows)

    rows = []
    low, high = ACCESS_COUNTS[0], ACCESS_COUNTS[-1]
    further = {}
    for kind in ("reused", "fresh"):
        for system in ("kordo", "gomp"):
            further[(system, kind)] = (costs[(system, kind, high)] - costs[(system, kind, low)]) / (high - low)
        rows.append([kind, "%.0f" % further[("kordo", kind)], "%.0f" % further[("gomp", kind)],
                     "%.2f" % (further[("kordo", kind)] / further[("gomp", kind)])])
    print_table(["each further read (from %d to %d)" % (low, high), "kordo", "GCC depend(in:)", "kordo/GCC"], rows)
    print("kordo fresh/reused for each further access: %.2f" % (further[("kordo", "fresh")] / further[("kordo", "reused")]))
    print("Targets: each further access at most 1.0x GCC's; fresh addresses at most 1.5x reused ones.")
    print()


def parse_live(output):
    match = re.search(r"live (\d+) peak_bytes_per_task (\S+) faults_per_task_first (\S+) faults_per_task_second (\S+)",
                      output)
    if match is None:
        raise RuntimeError("no live line in:\n" + output)
    return float(match.group(2)), float(match.group(3)), float(match.group(4))


def section_memory(arguments):
    print("Live empty tasks on one CPU (getrusage; median of %d runs)" % arguments.repeats)
    rows = []
    for tasks in (100000, 1000000):
        figures = {}
        for system in ("kordo", "tbb"):
            path = program_path(arguments, system)
            if not os.access(path, os.X_OK):
                figures[system] = None
                continue
            runs = [parse_live(run_native(path, system, ["live", str(tasks)], arguments.cpu))
                    for _ in range(arguments.repeats)]
            figures[system] = tuple(statistics.median(run[i] for run in runs) for i in range(3))
        kordo, tbb = figures["kordo"], figures["tbb"]
        for system, values in (("kordo", kordo), ("TBB", tbb)):
            if values is None:
                rows.append(["%d" % tasks, system, "absent", "", ""])
                continue
            rows.append(["%d" % tasks, system, "%.0f" % values[0], "1 per %.0f" % (1 / values[1]) if values[1] else "0",
                         "1 per %.0f" % (1 / values[2]) if values[2] else "0"])
        if kordo is not None and tbb is not None and tbb[0] > 0:
            rows.append(["%d" % tasks, "kordo/TBB", "%.2f" % (kordo[0] / tbb[0]), "", ""])
        sys.stdout.flush()
    print_table(["live tasks", "system", "peak bytes per task", "page faults, first batch",
                 "page faults, second batch"], rows)
    print("Targets: at most 2x TBB's bytes per task; at most one page fault per 100 tasks once the first batch has run.")
    print()


def call_costs(out_file):
    """The inclusive cost of every function and of every call edge, from
    callgrind_annotate's calling trees: {function: cost}, {(caller, callee):
    cost}.  A function whose lines come from several source files (inlined
    code) is summed over them; a name found in several objects (a loader stub
    and the variant's function) keeps the largest figure."""
    completed = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--tree=calling", "--threshold=100", "--auto=no", out_file],
                               capture_output=True, text=True, check=True)
    functions = {}
    edges = {}
    caller = None
    for line in completed.stdout.splitlines():
        match = re.match(r"\s*([\d,]+) \([^)]*\)\s+([*>])\s+(?:[^:]*?):(.*?)(?: \(\d[\d,]*x\))?(?: \[(.*)\])?$", line)
        if match is None:
            if not line.strip():
                caller = None
            continue
        value = int(match.group(1).replace(",", ""))
        function, obj = match.group(3), match.group(4) or ""
        if match.group(2) == "*":
            caller = (function, obj)
            functions[caller] = functions.get(caller, 0) + value
        elif caller is not None:
            key = (caller[0], function)
            edges[key] = edges.get(key, 0) + value
    return functions, edges


def cost_of(functions, name):
    pattern = FUNCTIONS[name]
    return max([value for (function, _), value in functions.items() if re.search(pattern, function)] or [0])


def edge_cost(edges, callers, callee):
    total = 0
    for (caller, function), value in edges.items():
        if re.search(FUNCTIONS[callee], function) and any(re.search(FUNCTIONS[name], caller) for name in callers):
            total += value
    return total


def phases_of(functions, edges, total):
    """The phases of a task's life, each counted once, from the inclusive
    costs: nested calls are taken out of the phase that makes them."""
    c = {name: cost_of(functions, name) for name in FUNCTIONS}
    add_from_submit = edge_cost(edges, ["submit", "submitTask"], "add")
    execute_calls = {name: edge_cost(edges, ["execute"], name) for name in ("release", "wake", "dispose")}
    # The main task runs the creation loop inside its own execution.
    execute = c["execute"] - c["create"] - c["submit"] - c["taskwait"]
    phases = [
        ("create", c["create"]),
        ("register accesses", c["register"]),
        ("submit (the rest)", c["submit"] - c["register"] - add_from_submit),
        ("scheduler add (from submission)", add_from_submit),
        ("scheduler add (from the engine, wake-ups)", c["add"] - add_from_submit),
        ("scheduler get", c["get"]),
        ("run (execution, the rest)", execute - sum(execute_calls.values())),
        ("release accesses", execute_calls["release"]),
        ("dispose", execute_calls["dispose"]),
        ("wake the parent", execute_calls["wake"]),
        ("the creator's taskwait", c["taskwait"]),
    ]
    counted = c["create"] + c["submit"] + c["get"] + execute + c["taskwait"] + (c["add"] - add_from_submit)
    phases.append(("everything else (worker loop, idling)", total - counted))
    return phases


def section_breakdown(arguments):
    n = arguments.tasks
    print("Where this runtime's instructions go, per task (callgrind inclusive costs, %d and %d tasks)" % (n, 2 * n))
    print("'release accesses' includes the disposal of other tasks that the release makes removable and")
    print("the queueing of successors it makes ready that 'scheduler add (from the engine)' also counts.")
    path = program_path(arguments, "kordo")
    columns = []
    labels = None
    with tempfile.TemporaryDirectory() as folder:
        for scenario, tasks_in in (("empty", None), ("chain", None), ("fan", fan_tasks)):
            figures = []
            for size in (n, 2 * n):
                out_file = os.path.join(folder, "%s-%d.out" % (scenario, size))
                total = count_instructions(path, "kordo", [scenario, str(size)], arguments.cpu, out_file)
                functions, edges = call_costs(out_file)
                figures.append(dict(phases_of(functions, edges, total)))
                figures[-1]["total per task"] = total
                labels = [label for label, _ in phases_of(functions, edges, total)] + ["total per task"]
            tasks = tasks_in(n) if tasks_in else n
            columns.append({label: (figures[1][label] - figures[0][label]) / tasks for label in labels})
            sys.stdout.flush()
    rows = [[label] + ["%.0f" % column[label] for column in columns] for label in labels]
    print_table(["phase", "empty", "chain", "fan-out (4 accesses)"], rows)


def smoke(arguments):
    cpu = arguments.cpu
    scenarios = [["empty", "100"], ["chain", "100"], ["fan", "64"], ["live", "100"]]
    for accesses in ACCESS_COUNTS:
        for kind in ("reused", "fresh"):
            scenarios.append(["reads", "50", str(accesses), kind])
    failures = 0
    for system in ("kordo", "gomp", "tbb"):
        path = program_path(arguments, system)
        if not os.access(path, os.X_OK):
            print("%s: absent" % system)
            continue
        for scenario in scenarios:
            if system == "tbb" and scenario[0] not in ("empty", "live"):
                continue
            try:
                output = run_native(path, system, scenario, cpu, timeout=60)
                if scenario[0] == "live":
                    parse_live(output)
                print("%s %s: ok" % (system, " ".join(scenario)))
            except (RuntimeError, subprocess.TimeoutExpired) as error:
                print("%s %s: %s" % (system, " ".join(scenario), error))
                failures += 1
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin-dir", required=True, help="folder of the cost-* programs")
    parser.add_argument("--kordo", help="the runtime's program (default: cost-kordo in --bin-dir)")
    parser.add_argument("--tasks", type=int, default=50000, help="tasks of the smaller run (the larger has twice)")
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--cpu", type=int, default=None, help="the CPU to run on (default: the first of the mask)")
    parser.add_argument("--only", default="counts,accesses,memory,breakdown",
                        help="comma-separated sections: counts, accesses, memory, breakdown")
    parser.add_argument("--smoke", action="store_true", help="every scenario once, tiny, without callgrind")
    arguments = parser.parse_args()
    if arguments.cpu is None:
        arguments.cpu = sorted(os.sched_getaffinity(0))[0]
    if arguments.smoke:
        return smoke(arguments)

    print("Kordo task costs: CPU %d, %s, load average %.1f" % (
        arguments.cpu, datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC"),
        os.getloadavg()[0]))
    print()
    sections = {"counts": section_counts, "accesses": section_accesses, "memory": section_memory,
                "breakdown": section_breakdown}
    for name in arguments.only.split(","):
        if name not in sections:
            parser.error("unknown section '%s'" % name)
        sections[name](arguments)
        sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
