#!/usr/bin/env bash
# Builds DIALFEE if needed and runs it on the bundled demo data (examples/demo, made by
# scripts/make-demo-data.py: a quarter of a year of calls) in a temporary folder, which is
# removed at the end (DEMO_KEEP=1 keeps it and says where). Any arguments are passed on
# (e.g. NOSCREEN or PUTMAIL for an unattended run, --calls for the priced calls as CSV).
# The script's own lines go to standard error: standard output carries only what the
# program prints, so `scripts/demo.sh --calls > calls.csv` is the CSV.
# DEMO_BUILD names the build folder (default build-demo/); DEMO_DIALFEE runs that program
# instead of building one.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
say() { echo "demo: $*" >&2; }

program=${DEMO_DIALFEE:-}
if [ -z "$program" ]; then
  build=${DEMO_BUILD:-$root/build-demo}
  program=$build/bin/dialfee
  "$root/scripts/install-deps.sh" build >&2
  # Built again only when a source is newer than the program.
  if [ ! -x "$program" ] || [ -n "$(find "$root" -path "$root/build*" -prune -o -newer "$program" \
      \( -name '*.cpp' -o -name '*.h' -o -name CMakeLists.txt \) -print -quit)" ]; then
    jobs=${DIALFEE_JOBS:-$(nproc 2>/dev/null || echo 2)}
    say "building DIALFEE in $build with $jobs jobs (under a minute on 2 cores)"
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >&2
    # Ninja writes one line per step ([12/80] ...) when its output is no terminal.
    cmake --build "$build" -j "$jobs" --target dialfee >&2
  fi
fi

demo=$(mktemp -d "${TMPDIR:-/tmp}/dialfee-demo.XXXXXX")
if [ "${DEMO_KEEP:-0}" = 1 ]; then
  trap 'say "the demo folder is kept: $demo"' EXIT
else
  trap 'rm -rf "$demo"' EXIT
fi
cp "$root"/examples/demo/* "$demo/"
mkdir -p "$demo/NETMAIL"
cd "$demo"
status=0
"$program" "$@" || status=$?
if [ -f FDRESULT.TXT ]; then
  say "FDRESULT.TXT:"
  iconv -f CP437 -t UTF-8 FDRESULT.TXT | tr -d '\r' >&2
fi
say "files in the demo folder:"
ls -R "$demo" >&2
exit $status
