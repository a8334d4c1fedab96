#!/usr/bin/env bash
# Builds everything and runs every test: the native debug build, the
# sanitizer stages and the armhf cross build, whose tests run under qemu-arm.
# KORDO_TEST_STAGES picks stages (default: all of them).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/install-deps.sh

jobs=$(nproc)
stages=${KORDO_TEST_STAGES:-"native tsan asan fuzz armhf"}

# run_stage <stage> [--target <target>] [cmake options...]
run_stage() {
  local stage=$1; shift
  local dir="$root/build/$stage"
  local target=()
  if [ "${1:-}" = "--target" ]; then
    target=(--target "$2"); shift 2
  fi
  echo "=== stage $stage ==="
  stage_start=$SECONDS
  cmake -S "$root" -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j "$jobs" "${target[@]}"
}

for stage in $stages; do
  case "$stage" in
    native)
      run_stage native
      ctest --test-dir build/native -j "$jobs" --output-on-failure
      ;;
    tsan)
      run_stage tsan -DKORDO_SANITIZE=thread -DKORDO_BUILD_VARIANTS=OFF -DKORDO_BUILD_BENCHMARKS=OFF
      TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
        ctest --test-dir build/tsan -j "$jobs" -L stress --output-on-failure
      # The dependency oracle on fresh seeds for a minute; a failure prints
      # the command that replays its seed.
      TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
        bash tests/dependencies/linear-regions-fragmented/run-oracle-soak.sh build/tsan/tests/dependencies-oracle-soak 60
      ;;
    asan)
      run_stage asan -DKORDO_SANITIZE=address -DKORDO_BUILD_VARIANTS=OFF -DKORDO_BUILD_BENCHMARKS=OFF
      ASAN_OPTIONS="detect_leaks=1" \
        ctest --test-dir build/asan -j "$jobs" --output-on-failure
      ASAN_OPTIONS="detect_leaks=1" \
        bash tests/dependencies/linear-regions-fragmented/run-oracle-soak.sh build/asan/tests/dependencies-oracle-soak 60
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
      # and the native stage runs them.
      run_stage armhf -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-armhf.cmake"
      # A build that silently came out native would pass without proving
      # anything about the target.
      if ! readelf -h build/armhf/lib/libjemalloc-kordo.so.2 | grep -q 'Machine: *ARM$'; then
        echo "build/armhf is not an ARM build" >&2
        exit 1
      fi
      ctest --test-dir build/armhf -j "$jobs" -LE no-emulation --output-on-failure
      ;;
    *)
      echo "unknown stage '$stage'" >&2
      exit 2
      ;;
  esac
  echo "=== stage $stage: $((SECONDS - stage_start)) s ==="
done
