#!/usr/bin/env bash
# Installs the dependencies, builds the programs and runs their main job on built-in demo
# data against local test peers only.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${KORVAN_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)"
demo=$(mktemp -d)
trap 'rm -rf "$demo"' EXIT
export XDG_DATA_HOME="$demo/data" XDG_CONFIG_HOME="$demo/config"
echo "== game --help"
"$build/client/app/game" --help || true
