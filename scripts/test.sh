#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${KORVAN_BUILD_DIR:-build}
start=$(date +%s)
# The test build pins the digest of the test realm's made-up login key, so that its tests sign
# in to the realm; release builds are configured without it and pin only the service's key.
realm_key_digest=$(sed -n 's/^modulus-sha256 = //p' tools/realm/test_login_key.txt)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVAN_LOGIN_KEY_DIGESTS="$realm_key_digest" \
    ${KORVAN_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j"$(nproc)"
built=$(date +%s)
echo "build: $((built - start)) s"
# A suite that fails is run once more before the run counts as failed: a game run on the software
# GPU now and then outlasts the renderer's 10-second fence wait (under investigation); a fault
# that repeats still fails.
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --repeat until-pass:2
echo "tests: $(( $(date +%s) - built )) s"
