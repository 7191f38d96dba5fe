#!/usr/bin/env bash
# Builds DIALFEE if needed and runs it on the bundled demo data (examples/demo, made by
# scripts/make-demo-data.py: a quarter of a year of calls) in a temporary folder. Any
# arguments are passed on (e.g. NOSCREEN or PUTMAIL for an unattended run, --calls for the
# priced calls as CSV).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
scripts/install-deps.sh
if [ ! -x build/bin/dialfee ] || [ -n "$(find . -path ./build -prune -o -newer build/bin/dialfee \( -name '*.cpp' -o -name '*.h' \) -print -quit)" ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target dialfee linejoin >/dev/null
fi
demo=$(mktemp -d "${TMPDIR:-/tmp}/dialfee-demo.XXXXXX")
cp examples/demo/* "$demo/"
mkdir -p "$demo/NETMAIL"
echo "Demo folder: $demo"
cd "$demo"
status=0
"$root/build/bin/dialfee" "$@" || status=$?
if [ -f FDRESULT.TXT ]; then
  echo "== FDRESULT.TXT"
  iconv -f CP437 -t UTF-8 FDRESULT.TXT | tr -d '\r'
fi
echo "== Files in the demo folder"
ls -R "$demo"
exit $status
