#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${KORVAN_BUILD_DIR:-build}
start=$(date +%s)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release ${KORVAN_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j"$(nproc)"
built=$(date +%s)
echo "build: $((built - start)) s"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
echo "tests: $(( $(date +%s) - built )) s"
