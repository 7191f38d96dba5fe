#!/usr/bin/env bash
# Shows that two builds of dialfee give the same results on the same installation: the
# results text of NOSCREEN, the netmail message of PUTMAIL (its MSGID and date lines left
# out), the two result pages of CALC and the closing screens, byte for byte.
#   bench/compare.sh BEFORE AFTER [DIR]
# DIR is an installation as make_bench_data writes it (full/, data/, mail/); without one, a
# new one of 100,000 records is written. The clock is fixed with faketime.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
before=$(realpath "$1")
after=$(realpath "$2")
work=$(mktemp -d "${TMPDIR:-/tmp}/dialfee-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT
if [ $# -ge 3 ]; then
  dir=$(realpath "$3")
else
  dir="$work/installation"
  "$root/build/bin/make_bench_data" --records 100000 "$dir" >/dev/null
fi
command -v faketime >/dev/null || { echo "compare.sh needs faketime" >&2; exit 2; }
at="@2026-12-24 10:00:00"

# run.sh BINARY OUT: every output of one build into OUT.
runs() {
  local bin=$1 out=$2
  mkdir -p "$out"
  cd "$dir/full"
  cp DIALFEE.SET "$work/table"
  rm -f FDRESULT.TXT "$dir"/mail/*
  faketime -f "$at" "$bin" NOSCREEN </dev/null >"$out/noscreen.screen" 2>&1 || echo "status $?" >>"$out/noscreen.screen"
  cp FDRESULT.TXT "$out/FDRESULT.TXT" 2>/dev/null || echo "no FDRESULT.TXT" >"$out/FDRESULT.TXT"
  faketime -f "$at" "$bin" PUTMAIL </dev/null >"$out/putmail.screen" 2>&1 || echo "status $?" >>"$out/putmail.screen"
  for message in "$dir"/mail/*; do
    LC_ALL=C tr '\r' '\n' <"$message" | grep -av -e MSGID -e PID >"$out/message.txt" || true
  done
  rm -f "$dir"/mail/*
  # Keys as the benchmark gives them: Up (0 72) shows the first page, k and Down (0 80) the
  # second; cut short, the program stops at the page and prints it.
  printf '\0H' | faketime -f "$at" "$bin" CALC >"$out/calc-page1.screen" 2>&1 || true
  printf '\0Hk\0P' | faketime -f "$at" "$bin" CALC >"$out/calc-page2.screen" 2>&1 || true
  printf '\0Hk\0Pk\033' | faketime -f "$at" "$bin" CALC >"$out/calc.screen" 2>&1 || true
  cp DIALFEE.SET "$out/DIALFEE.SET"
  cp "$work/table" DIALFEE.SET
}

runs "$before" "$work/before"
runs "$after" "$work/after"
if diff -r "$work/before" "$work/after"; then
  echo "same: $(ls "$work/after" | tr '\n' ' ')"
else
  echo "the two builds differ" >&2
  exit 1
fi
