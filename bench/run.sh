#!/usr/bin/env bash
# Benchmark: an unattended NOSCREEN run over a large installation, side by side with its
# baseline, the time to just read the same files (cat); then linejoin combining 8 lines of
# LINE_RECORDS records each. Usage: bench/run.sh [RECORDS] [SYSTEMS] [LINE_RECORDS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
records=${1:-1000000}
systems=${2:-2000}
line_records=${3:-100000}
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" --target dialfee linejoin make_bench_data >/dev/null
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

# Eight lines that share one history and log of line_records calls each.
mkdir lines
cd lines
"$root/build/bin/make_bench_data" "$line_records" "$systems"
mkdir fake
{
  printf 'DIALFEE multiline utility, version: 1.130 ml\r\n%s\r\n' "$(printf '%*s' 49 '' | tr ' ' -)"
  for n in $(seq 1 20); do printf 'Logfile for line %-2s:FD.LOG\r\n' "$n"; done
  for n in $(seq 1 20); do printf 'Hisfile for line %-2s:OUTBOUND.HIS\r\n' "$n"; done
  printf 'Number of lines    :8\r\nFake paths         :fake/\r\n'
} >DIALFEE.CML
run "baseline: cat 8 x (OUTBOUND.HIS FD.LOG)" cat OUTBOUND.HIS FD.LOG OUTBOUND.HIS FD.LOG \
  OUTBOUND.HIS FD.LOG OUTBOUND.HIS FD.LOG OUTBOUND.HIS FD.LOG OUTBOUND.HIS FD.LOG \
  OUTBOUND.HIS FD.LOG OUTBOUND.HIS FD.LOG
run "linejoin (8 lines x $line_records records)" "$root/build/bin/linejoin"
ls -l fake
