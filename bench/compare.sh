#!/usr/bin/env bash
# Shows that two builds give the same results on the same installation, byte for byte: the
# results text of NOSCREEN, the netmail message of PUTMAIL (its MSGID and date lines left
# out), the two result pages of CALC and the closing screens, the exports (--calls,
# --systems, --days, --rates; NOSCREEN, PUTMAIL, the exports and --compare also over the
# table that lacks systems), an import (--load-rates of a fixed CSV into a copy of the
# table: its listing and the table it leaves) and a LINEJOIN run (its screen and the
# combined files).
#   bench/compare.sh BEFORE AFTER [DIR]
# BEFORE and AFTER are folders holding dialfee and linejoin (e.g. build/bin), or the dialfee
# binary of a build with linejoin beside it. DIR is an installation as make_bench_data writes
# it (full/, data/, mail/, multiline/, lines/, fake/); without one, a new one of 100,000
# records is written. DIR is not changed. The clock is fixed with faketime.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# A folder stands for its dialfee; linejoin is taken from beside dialfee.
binary() {
  local bin=$1
  if [ -d "$bin" ]; then bin="$bin/dialfee"; fi
  # A missing program would fail the same way in both builds and compare as "same".
  if [ ! -x "$bin" ]; then
    echo "compare.sh: $bin is no program (give a folder holding dialfee, or dialfee itself)" >&2
    exit 2
  fi
  realpath "$bin"
}
before=$(binary "$1")
after=$(binary "$2")
work=$(mktemp -d "${TMPDIR:-/tmp}/dialfee-compare.XXXXXX")
# COMPARE_KEEP=1 keeps the outputs (the folder is named on standard error).
if [ -n "${COMPARE_KEEP:-}" ]; then echo "outputs in $work" >&2; else trap 'rm -rf "$work"' EXIT; fi
if [ $# -ge 3 ]; then
  source=$(realpath "$3")
  # A copy, so that the runs (the table's appends, netmail, LINEJOIN's combined files) leave
  # DIR as it was.
  dir="$work/installation"
  cp -a "$source" "$dir"
else
  dir="$work/installation"
  "$root/build/bin/make_bench_data" --records 100000 "$dir" >/dev/null
fi
command -v faketime >/dev/null || { echo "compare.sh needs faketime" >&2; exit 2; }
at="@2026-12-24 10:00:00"
rates_csv="$root/tests/fixtures/spreadsheet-rates.csv"

# runs BINARY OUT: every output of one build into OUT.
runs() {
  local bin=$1 out=$2
  local linejoin
  linejoin="$(dirname "$bin")/linejoin"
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
  # The exports: standard output, standard error and the status of each.
  for kind in calls systems days rates; do
    faketime -f "$at" "$bin" "--$kind" </dev/null >"$out/export-$kind.csv" 2>"$out/export-$kind.err" ||
      echo "status $?" >>"$out/export-$kind.err"
  done
  faketime -f "$at" "$bin" --calls --from 1998-03-01 --to 1998-03-31 </dev/null \
    >"$out/export-calls-march.csv" 2>"$out/export-calls-march.err" || echo "status $?" >>"$out/export-calls-march.err"
  # The import into a copy of the table.
  faketime -f "$at" "$bin" --load-rates "$rates_csv" </dev/null >"$out/load-rates.out" 2>"$out/load-rates.err" ||
    echo "status $?" >>"$out/load-rates.err"
  cp DIALFEE.SET "$out/DIALFEE.SET.loaded"
  cp "$work/table" DIALFEE.SET
  # The table that lacks systems: the calls listed and priced at the rates of the call
  # before, in the report (NOSCREEN, PUTMAIL) and the exports, and one table against another.
  if [ -d "$dir/partial" ]; then
    cd "$dir/partial"
    rm -f FDRESULT.TXT "$dir"/mail/*
    faketime -f "$at" "$bin" NOSCREEN </dev/null >"$out/partial-noscreen.screen" 2>&1 ||
      echo "status $?" >>"$out/partial-noscreen.screen"
    cp FDRESULT.TXT "$out/partial-FDRESULT.TXT" 2>/dev/null || echo "no FDRESULT.TXT" >"$out/partial-FDRESULT.TXT"
    faketime -f "$at" "$bin" PUTMAIL </dev/null >"$out/partial-putmail.screen" 2>&1 ||
      echo "status $?" >>"$out/partial-putmail.screen"
    for message in "$dir"/mail/*; do
      LC_ALL=C tr '\r' '\n' <"$message" | grep -av -e MSGID -e PID >"$out/partial-message.txt" || true
    done
    rm -f "$dir"/mail/*
    for kind in calls systems days; do
      faketime -f "$at" "$bin" "--$kind" </dev/null >"$out/partial-export-$kind.csv" \
        2>"$out/partial-export-$kind.err" || echo "status $?" >>"$out/partial-export-$kind.err"
    done
    faketime -f "$at" "$bin" --compare ../full/DIALFEE.SET </dev/null >"$out/partial-compare.csv" \
      2>"$out/partial-compare.err" || echo "status $?" >>"$out/partial-compare.err"
    cd "$dir/full"
  fi
  # LINEJOIN: its screen, and the combined files it leaves in the fake folder.
  if [ -d "$dir/multiline" ]; then
    rm -rf "$dir/fake"
    mkdir -p "$dir/fake"
    (cd "$dir/multiline" && faketime -f "$at" "$linejoin" </dev/null >"$out/linejoin.screen" 2>&1) ||
      echo "status $?" >>"$out/linejoin.screen"
    mkdir -p "$out/fake"
    cp -a "$dir/fake/." "$out/fake/"
  fi
}

runs "$before" "$work/before"
runs "$after" "$work/after"
if diff -r "$work/before" "$work/after"; then
  echo "same: $(ls "$work/after" | tr '\n' ' ')"
else
  echo "the two builds differ" >&2
  exit 1
fi
