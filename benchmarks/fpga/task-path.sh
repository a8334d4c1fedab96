#!/usr/bin/env bash
# The per-task cost of an FPGA task on the simulated board, whole path
# (fpga-task-path: creation, dependencies, scheduler, device service,
# directory, submit, drain, finish) on boards of one and two vecdotExample
# accelerators, with pinned polling on and off, over the optimised variant;
# then the accelerator's own share of a task and the board model's within
# it (fpga-offload: the same steps without the runtime around them), and the
# copies beside a plain memcpy.
#
#   bash benchmarks/fpga/task-path.sh [--build build/native] [--tasks N] [--repeats R]
#
# Build first: cmake --build build/native --target fpga-task-path fpga-offload
# Prints the median of the repeats (and the spread) and the load average
# before and after.  Unpinned polling keeps the option's default period.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/native
tasks=20000
repeats=3
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --tasks) tasks=$2; shift 2 ;;
    --repeats) repeats=$2; shift 2 ;;
    *) echo "usage: $0 [--build <tree>] [--tasks N] [--repeats R]" >&2; exit 2 ;;
  esac
done
program=$build/benchmarks/fpga-task-path
offload=$build/benchmarks/fpga-offload
writer=$build/bin/fpga-simulated-default-board
for file in "$program" "$offload" "$writer"; do
  if [ ! -x "$file" ]; then
    echo "$file is missing: cmake --build $build --target fpga-task-path fpga-offload" >&2
    exit 1
  fi
done

boards=$(mktemp -d)
trap 'rm -rf "$boards"' EXIT
for accelerators in 1 2; do
  mkdir "$boards/$accelerators"
  "$writer" "$boards/$accelerators" "$accelerators"
done

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Whole path, $tasks tasks in 64 chains, median of $repeats (spread: max/min)"
printf "%-13s %-7s %12s %12s %8s\n" accelerators pinned "us/task" "tasks/s" spread
for accelerators in 1 2; do
  for pinned in true false; do
    figures=()
    for ((r = 0; r < repeats; r++)); do
      line=$(LD_LIBRARY_PATH="$build/simulated-board/lib" \
        FPGA_SIMULATED_BOARD="$boards/$accelerators/default.board" \
        KORDO_CONFIG_OVERRIDE="version.debug=false,devices.fpga.polling.pinned=$pinned" \
        "$program" "$tasks")
      figures+=("$(echo "$line" | awk '{print $5}')")
    done
    printf '%s\n' "${figures[@]}" | sort -g | awk -v a="$accelerators" -v p="$pinned" '
      { v[NR] = $1 }
      END { m = v[int((NR + 1) / 2)]; printf "%-13s %-7s %12.2f %12.0f %8.2f\n", a, p, m, 1e6 / m, v[NR] / v[1] }'
  done
done

echo
echo "The accelerator's own steps of a task, with the board model's share, and the copies:"
# On x86 CPUs that announce fast string moves, glibc's memcpy copies 16 to
# 256 KiB with `rep movsb`, which runs about ten times slower on the virtual
# machines these figures come from than the vector loops it uses below and
# above: the plain-memcpy baseline was the slower side there (ratios of 5 to
# 12).  Raising the threshold above the largest copy keeps the vector loops
# for the baseline and for the board's copies alike; other machines ignore it.
GLIBC_TUNABLES=glibc.cpu.x86_rep_movsb_threshold=1073741824 "$offload" "$tasks"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
