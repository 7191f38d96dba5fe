#!/usr/bin/env bash
# Benchmark: an unattended NOSCREEN run over a large installation, side by side with its
# baseline, the time to just read the same files (cat). Usage: bench/run.sh [RECORDS] [SYSTEMS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
records=${1:-1000000}
systems=${2:-2000}
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" --target dialfee make_bench_data >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/dialfee-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
"$root/build/bin/make_bench_data" "$records" "$systems"
ls -l "$work"
run() {  # run LABEL COMMAND...
  local label=$1
  shift
  local best=0
  for _ in 1 2 3; do
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 </dev/null
    end=$(date +%s%N)
    local t=$(((end - start) / 1000000))
    if [ "$best" -eq 0 ] || [ "$t" -lt "$best" ]; then best=$t; fi
  done
  printf '%-44s %6d ms (best of 3)\n' "$label" "$best"
}
run "baseline: cat OUTBOUND.HIS FD.LOG" cat OUTBOUND.HIS FD.LOG DIALFEE.SET
run "dialfee NOSCREEN ($records calls)" "$root/build/bin/dialfee" NOSCREEN
head -30 FDRESULT.TXT
