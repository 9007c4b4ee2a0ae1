#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${KORVAN_BUILD_DIR:-build}
jobs=$(nproc)
start=$(date +%s)
# The test build pins the digest of the test realm's made-up login key, so that its tests sign
# in to the realm; release builds are configured without it and pin only the service's key.
realm_key_digest=$(sed -n 's/^modulus-sha256 = //p' tools/realm/test_login_key.txt)
# Every compile and link records its CPU time (scripts/cpu-time-launcher.sh), so that the build's
# cost per line is printed below and its growth is seen at every run. The benchmarks, which the
# tests do not run, are only checked to build: all of them in one unoptimized program
# (KORVAN_BENCHMARK_CHECK in cmake/Korvan.cmake) rather than one optimized program per library.
# The test build compiles the product at -O1 (shipped builds keep the project's -O2): the tests
# run little of our own code (the roads' frames are the software GPU's work, 98% of their CPU),
# and -O1 takes about a third off the product's compile time, the larger half of the build.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVAN_LOGIN_KEY_DIGESTS="$realm_key_digest" \
    -DCMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O1 -DNDEBUG" \
    -DLUMARIS_PATCH_LIST_KEYS="$(sed -n 's/^public = //p' tools/test_site/test_patch_list_key.txt)" \
    -DKORVAN_BENCHMARK_CHECK=ON -DKORVAN_WERROR=ON \
    -DCMAKE_CXX_COMPILER_LAUNCHER="$PWD/scripts/cpu-time-launcher.sh" \
    -DCMAKE_CXX_LINKER_LAUNCHER="$PWD/scripts/cpu-time-launcher.sh" \
    ${KORVAN_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j"$jobs"
built=$(date +%s)
echo "build: $((built - start)) s"
python3 scripts/build-cost.py "$build" --source . --top 10 || true

# A suite that fails is run up to four more times, one suite at a time so they do not slow each
# other, before the run counts as failed: the last guard against a wait that a busy two-core
# machine outlasts. A fault that repeats still fails, and a suite that passes only on a later run
# is named at the end (FLAKY), so that an intermittent fault is seen and mended rather than hidden.
status=0
ctest --test-dir "$build" --output-on-failure -j"$jobs" || status=$?
flaky=()
if [ "$status" -ne 0 ]; then
  failed_log="$build/Testing/Temporary/LastTestsFailed.log"
  first_failures=()
  [ -f "$failed_log" ] && mapfile -t first_failures < <(cut -d: -f2- "$failed_log")
  for attempt in 2 3 4 5; do
    [ "$status" -ne 0 ] || break
    echo "run $attempt of the suites that failed: ${first_failures[*]:-(none recorded)}"
    status=0
    ctest --test-dir "$build" --output-on-failure -j1 --rerun-failed || status=$?
  done
  still_failing=()
  [ -f "$failed_log" ] && [ "$status" -ne 0 ] && mapfile -t still_failing < <(cut -d: -f2- "$failed_log")
  for suite in "${first_failures[@]}"; do
    case " ${still_failing[*]:-} " in
      *" $suite "*) ;;
      *) flaky+=("$suite") ;;
    esac
  done
fi
echo "tests: $(( $(date +%s) - built )) s"
for suite in "${flaky[@]:+${flaky[@]}}"; do
  echo "FLAKY: $suite passed on a later run"
done
exit "$status"
