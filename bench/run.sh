#!/usr/bin/env bash
# The benchmark in one command: builds the programs (RelWithDebInfo, build/) and runs
# bench_run, which writes a large installation into a temporary folder, times every row
# against the floor of its files and prints the table. Options go to bench_run, e.g.
#   bench/run.sh --quick              # without the 10,000,000-record row
#   bench/run.sh --records 100000 --runs 3
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs=$(nproc 2>/dev/null || echo 2)
jobs=$((jobs > 6 ? 6 : jobs))
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j "$jobs" --target dialfee linejoin bench_run bench_spawn >/dev/null
exec "$root/build/bin/bench_run" "$@"
