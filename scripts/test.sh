#!/usr/bin/env bash
# Builds everything and runs every test: the native debug build, a clean
# build with the Makefiles generator, the sanitizer stages and the armhf
# cross build, whose tests run under qemu-arm.
# KORDO_TEST_STAGES picks stages (default: all of them).
# Each stage's tree but the native one (which scripts/run.sh uses) is removed
# once its tests pass, so that the disk holds two trees at a time, not six;
# KORDO_KEEP_BUILDS=1 keeps them for warm rebuilds.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/install-deps.sh

jobs=$(nproc)
stages=${KORDO_TEST_STAGES:-"native makefiles tsan asan fuzz armhf"}

# The sanitizer and emulated trees compile the tests' own files (test
# programs, their helper programs and fixtures; KORDO_TEST_FLAGS in
# tests/CMakeLists.txt) at -Og with line tables only: at the build type's
# -O2 -g those files took most of these builds, and -Og -g1 compiles them in
# 40% less time under the sanitizers and 64% less with the cross compiler.
# The runtime objects that the tests link keep their own flags (the debug
# runtime's -O0 -g, the variants' -O3 -g), the sanitizers' reports keep
# their files and lines, and the native tree builds the tests as a
# developer's build does, with the default flags, so that what GCC finds
# only at -O2 (-Werror) still fails the run.
test_flags="-Og -g1"

# run_stage <stage> [--generator <generator>] [--target <target>]... [cmake options...]
# Configures build/<stage> (Ninja unless said) and builds the targets (all
# when none is named).
run_stage() {
  local stage=$1; shift
  local dir="$root/build/$stage"
  local generator=Ninja
  local target=()
  while [ $# -gt 0 ]; do
    case "$1" in
      --generator) generator=$2; shift 2 ;;
      --target) target+=(--target "$2"); shift 2 ;;
      *) break ;;
    esac
  done
  echo "=== stage $stage ==="
  stage_start=$SECONDS
  cmake -S "$root" -B "$dir" -G "$generator" "$@"
  cmake --build "$dir" -j "$jobs" "${target[@]}"
}

# run_tests <tree> [ctest options...]
# The tests of a tree that are not stress tests, at full parallelism, then
# the stress tests, each in a lane of its own CPUs (tests/lanes).  With
# KORDO_SOAK=1 the dependency oracle's soak runs beside the stress tests.
run_tests() {
  local dir=$1; shift
  bash tests/lanes/lane-resources.sh "$dir/lanes.json"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure -LE stress "$@"
  run_stress_tests "$dir" "$@"
}

# run_stress_tests <tree> [ctest options...]
# The stress tests in their lanes and, with KORDO_SOAK=1, the dependency
# oracle's soak on fresh seeds for a minute at the same time, so that the
# soak does not add its minute to the stage.  The soak's output comes after the tests'; a failure prints
# the command that replays its seed.
run_stress_tests() {
  local dir=$1; shift
  local soak_pid="" soak_log="$root/$dir/oracle-soak.log" status=0
  if [ "${KORDO_SOAK:-0}" = 1 ]; then
    bash tests/dependencies/linear-regions-fragmented/run-oracle-soak.sh \
      "$dir/tests/dependencies-oracle-soak" 60 > "$soak_log" 2>&1 &
    soak_pid=$!
  fi
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure -L stress \
    --resource-spec-file "$root/$dir/lanes.json" "$@" || status=$?
  if [ -n "$soak_pid" ]; then
    local soak_status=0
    wait "$soak_pid" || soak_status=$?
    cat "$soak_log"
    [ "$soak_status" -eq 0 ] || status=$soak_status
  fi
  return "$status"
}

for stage in $stages; do
  case "$stage" in
    native)
      run_stage native -DKORDO_BUILD_KERNEL_MODULE=ON
      run_tests build/native
      ;;
    makefiles)
      # Make orders targets only by the dependencies between them (Ninja
      # also follows the files), so a rule that uses another target's files
      # without depending on that target fails here, on a clean tree at full
      # parallelism and on the first try, and nowhere else: the entry
      # objects combine their parts' object files, kordo-info links an entry
      # object, a variant links the runtime's objects.  Only those targets,
      # with the debug variant, the cheapest of the six to compile; no
      # tests, no benchmarks.
      rm -rf build/makefiles
      run_stage makefiles --generator "Unix Makefiles" \
        --target kordo-main-wrapper --target kordo-library-mode --target kordo-info --target kordo-debug-regions \
        -DKORDO_BUILD_TESTS=OFF -DKORDO_BUILD_BENCHMARKS=OFF
      ;;
    tsan)
      # The stage runs the tests labelled stress and the oracle's soak, so
      # it builds only their programs (kordo-stress-tests, tests/
      # CMakeLists.txt): not the other tests, nor the test cores over the
      # back-ends that only those link.  No variant libraries: none of the
      # groups that need a variant (the entry objects and kordo-info behind
      # the build tree's loader, the installed tree, the variants' exports,
      # the C programs linked with a variant) is a stress test.
      run_stage tsan --target kordo-stress-tests \
        -DKORDO_SANITIZE=thread -DKORDO_BUILD_VARIANTS=OFF -DKORDO_BUILD_BENCHMARKS=OFF \
        -DKORDO_TEST_FLAGS="$test_flags"
      bash tests/lanes/lane-resources.sh build/tsan/lanes.json
      TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" KORDO_SOAK=1 \
        run_stress_tests build/tsan
      ;;
    asan)
      # No variant libraries, which leaves out the groups that run them:
      # - the plain debug variant is made of the test core's objects, which
      #   the whole suite runs here; the others would be the runtime compiled
      #   again under the sanitizer, once at -O3 (as long as the test core's
      #   objects take) and once more per build kind for each
      #   instrumentation back-end;
      # - GCC 12's LeakSanitizer crashes ("Tracer caught signal 11") on the
      #   thread-local storage of a variant opened with dlopen when a process
      #   exits with the runtime's workers alive, as kordo-info's error exits
      #   do by design, so loader-kordo-info cannot run with leak checks;
      # - the installed tree's programs are compiled by the plain C compiler,
      #   without the sanitizer's run-time that a sanitized loader needs.
      run_stage asan -DKORDO_SANITIZE=address -DKORDO_BUILD_VARIANTS=OFF -DKORDO_BUILD_BENCHMARKS=OFF \
        -DKORDO_TEST_FLAGS="$test_flags"
      ASAN_OPTIONS="detect_leaks=1" KORDO_SOAK=1 run_tests build/asan
      ;;
    fuzz)
      # A clang build of the libFuzzer targets alone (kordo_add_fuzz_target
      # in the test lists), each run for its own fixed time, all at once.
      run_stage fuzz --target kordo-fuzz-targets \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKORDO_SANITIZE=fuzz \
        -DKORDO_BUILD_VARIANTS=OFF -DKORDO_BUILD_BENCHMARKS=OFF
      ctest --test-dir build/fuzz -j "$jobs" -L fuzz --output-on-failure
      ;;
    armhf)
      # Tests labelled no-emulation are left out: they are slow under qemu
      # and the native stage runs them.  No benchmarks: their figures are
      # taken natively, and none of their tests runs here (the smoke runs
      # are labelled no-emulation, the rest are not declared when
      # cross-compiling).
      run_stage armhf -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-armhf.cmake" -DKORDO_BUILD_BENCHMARKS=OFF \
        -DKORDO_TEST_FLAGS="$test_flags"
      # A build that silently came out native would pass without proving
      # anything about the target.
      if ! readelf -h build/armhf/lib/libjemalloc-kordo.so.2 | grep -q 'Machine: *ARM$'; then
        echo "build/armhf is not an ARM build" >&2
        exit 1
      fi
      bash tests/lanes/lane-resources.sh build/armhf/lanes.json
      ctest --test-dir build/armhf -j "$jobs" --output-on-failure -LE 'stress|no-emulation'
      ctest --test-dir build/armhf -j "$jobs" --output-on-failure -L stress -LE no-emulation \
        --resource-spec-file "$root/build/armhf/lanes.json"
      ;;
    *)
      echo "unknown stage '$stage'" >&2
      exit 2
      ;;
  esac
  echo "=== stage $stage: $((SECONDS - stage_start)) s ==="
  if [ "$stage" != native ] && [ "${KORDO_KEEP_BUILDS:-0}" != 1 ]; then
    rm -rf "build/$stage"
  fi
done
