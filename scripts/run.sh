#!/usr/bin/env bash
# Builds every deliverable and runs the main job.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --native-only
cmake -S . -B build/native -G Ninja
cmake --build build/native -j "$(nproc)"

echo "Built:"
for f in build/native/lib/*.so* build/native/bin/*; do
  [ -e "$f" ] || continue
  [ -L "$f" ] && continue
  echo "  $f"
done
