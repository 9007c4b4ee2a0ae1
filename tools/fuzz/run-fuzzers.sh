#!/usr/bin/env bash
# Runs every fuzz target for a number of seconds each and prints, per target, the executions
# per second, the coverage reached and the crashes found. Stops by itself.
#
#   tools/fuzz/run-fuzzers.sh [seconds per target] [parallel targets] [target[:seconds]...]
#
# Needs the fuzz build:  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DKORVAN_FUZZ=ON
#                        cmake --build build-fuzz --target fuzz_all
# Environment: KORVAN_FUZZ_BUILD (default build-fuzz), KORVAN_FUZZ_WORK (default build-fuzz/fuzz-work:
# corpora, findings and logs), KORVAN_FUZZ_TIMEOUT (seconds one input may take, default 10; raise it
# when the fuzzers run at a low priority on a busy machine, where a starved input can stand still
# longer than that without being slow itself). Parallel targets are capped at 4 so a shared machine keeps its cores.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
parallel=${2:-4}
shift $(( $# > 2 ? 2 : $# ))
build=${KORVAN_FUZZ_BUILD:-build-fuzz}
work=${KORVAN_FUZZ_WORK:-$build/fuzz-work}
timeout=${KORVAN_FUZZ_TIMEOUT:-10}
fuzz_dir="$build/tools/fuzz"
if (( parallel > 4 )); then parallel=4; fi
if (( parallel < 1 )); then parallel=1; fi
if [[ ! -x "$fuzz_dir/korvan-fuzz-seeds" ]]; then
    echo "fuzz build missing: build $build with -DKORVAN_FUZZ=ON and --target fuzz_all" >&2
    exit 2
fi
targets=("$@")
if (( ${#targets[@]} == 0 )); then
    mapfile -t targets < <("$fuzz_dir/korvan-fuzz-seeds" --list)
fi
mkdir -p "$work/seeds"
"$fuzz_dir/korvan-fuzz-seeds" "$work/seeds"

run_one() {
    local target=$1 seconds=$2
    local corpus="$work/corpus/$target" findings="$work/findings/$target" log="$work/logs/$target.log"
    mkdir -p "$corpus" "$findings" "$work/logs"
    local dict=()
    [[ -f "$work/seeds/$target.dict" ]] && dict=(-dict="$work/seeds/$target.dict")
    # -timeout: an input taking that long is a hang; -rss_limit/-malloc_limit: an unbounded allocation.
    "$fuzz_dir/fuzz_$target" "$corpus" "$work/seeds/$target" "${dict[@]}" \
        -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2048 -malloc_limit_mb=1024 \
        -max_len=65536 -print_final_stats=1 -artifact_prefix="$findings/" >"$log" 2>&1 || true
}

pids=()
names=()
for item in "${targets[@]}"; do
    target=${item%%:*}
    target_seconds=$seconds
    [[ "$item" == *:* ]] && target_seconds=${item#*:}
    if [[ ! -x "$fuzz_dir/fuzz_$target" ]]; then
        echo "no fuzz program for $target" >&2
        continue
    fi
    names+=("$target")
    run_one "$target" "$target_seconds" &
    pids+=($!)
    if (( ${#pids[@]} >= parallel )); then
        wait "${pids[0]}"
        pids=("${pids[@]:1}")
    fi
done
for pid in "${pids[@]}"; do wait "$pid"; done

printf '%-22s %8s %10s %9s %8s %s\n' target seconds 'exec/s' coverage corpus crashes
for target in "${names[@]}"; do
    log="$work/logs/$target.log"
    [[ -f "$log" ]] || continue
    execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
    time_s=$(grep -o 'Done [0-9]* runs in [0-9]* second' "$log" | grep -o 'in [0-9]*' | grep -o '[0-9]*' || true)
    rate=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*' || true)
    corpus=$(find "$work/corpus/$target" -type f | wc -l)
    crashes=$(find "$work/findings/$target" -type f | wc -l)
    printf '%-22s %8s %10s %9s %8s %s\n' "$target" "${time_s:-?}" "${rate:-?}" "${cov:-?}" "$corpus" "$crashes"
    if (( crashes > 0 )); then
        find "$work/findings/$target" -type f -printf '    %p\n'
    fi
    : "${execs:=}"
done
