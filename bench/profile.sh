#!/usr/bin/env bash
# Profile of one unattended run over the benchmark's installation: where the time goes
# (kernel or program, by perf), the system calls made (strace -c) and the peak memory.
#   bench/profile.sh [RECORDS] [NOSCREEN|PUTMAIL]
# perf samples the CPU clock where the machine offers no hardware counters.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
records=${1:-1000000}
switch=${2:-NOSCREEN}
for tool in perf strace; do
  command -v "$tool" >/dev/null || { echo "profile.sh needs $tool (apt-get install linux-perf strace)" >&2; exit 2; }
done
jobs=$(nproc 2>/dev/null || echo 2)
jobs=$((jobs > 6 ? 6 : jobs))
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j "$jobs" --target dialfee make_bench_data >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/dialfee-profile.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$root/build/bin/make_bench_data" --records "$records" --lines 0 "$work"
cd "$work/full"
dialfee="$root/build/bin/dialfee"
"$dialfee" "$switch" >/dev/null 2>&1  # warm the page cache
perf record -q -F 20000 -o "$work/perf.data" -g "$dialfee" "$switch" >/dev/null 2>&1
echo "== perf: share of samples by object"
perf report -i "$work/perf.data" --stdio --no-children --sort dso -g none 2>/dev/null | grep '%'
echo "== perf: share of samples by thread (the first is the pass, the others read and count)"
perf report -i "$work/perf.data" --stdio --no-children --sort pid -g none 2>/dev/null | grep '%'
echo "== perf: hottest symbols by thread"
perf report -i "$work/perf.data" --stdio --no-children --sort pid,dso,symbol -g none 2>/dev/null |
  grep '%' | sed -n '1,25p'
echo "== strace -c -f: system calls of all threads"
strace -f -c -o "$work/strace.txt" "$dialfee" "$switch" >/dev/null 2>&1
sed -n '1,10p' "$work/strace.txt"
echo "== /usr/bin/time"
/usr/bin/time -v "$dialfee" "$switch" 2>&1 >/dev/null |
  grep -E 'Elapsed|User time|System time|Maximum resident'
