#!/usr/bin/env bash
# Installs what is missing, makes the Debian package (lintian must pass it), builds DIALFEE and
# LINEJOIN, and runs every test twice: in the normal build (which also installs the package
# into a clean Debian system) and in a build with AddressSanitizer and
# UndefinedBehaviorSanitizer; then runs every fuzz target for a few seconds
# (DIALFEE_FUZZ_SECONDS, default 5) under both sanitizers. Warnings are errors in every build.
# DIALFEE_JOBS limits the parallel jobs (default: one per processor).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=${DIALFEE_JOBS:-$(nproc 2>/dev/null || echo 2)}
run_suite() {  # run_suite BUILD-DIR [CMAKE-OPTIONS...]
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DDIALFEE_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 600)
}

# The package first, so that the normal suite installs it into a clean Debian system.
echo "== Debian package, checked by lintian"
package=$(DIALFEE_JOBS=$jobs DIALFEE_WERROR=ON scripts/make-package.sh)
echo "== build and test"
DIALFEE_PACKAGE=$package run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "== build and test with sanitizers"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_suite build-sanitize -DCMAKE_BUILD_TYPE=Debug -DDIALFEE_SANITIZE=ON

echo "== fuzz every reader of outside bytes"
CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDIALFEE_FUZZ=ON \
  -DDIALFEE_WERROR=ON >/dev/null
cmake --build build-fuzz -j "$jobs" --target fuzz_targets
fuzz_work=$(mktemp -d)
trap 'rm -rf "$fuzz_work"' EXIT
for fuzzer in build-fuzz/bin/fuzz_*; do
  name=${fuzzer##*/fuzz_}
  mkdir -p "$fuzz_work/$name"
  # The targets run in a folder of their own: every path given them is absolute. New inputs
  # go to the scratch folder, a failing one to build-fuzz/<name>-crash-*.
  if ! "$fuzzer" -max_total_time="${DIALFEE_FUZZ_SECONDS:-5}" -timeout=10 \
      -artifact_prefix="$PWD/build-fuzz/$name-" "$fuzz_work/$name" "$PWD/tests/fuzz/corpus/$name" \
      >"$fuzz_work/$name.log" 2>&1; then
    tail -n 40 "$fuzz_work/$name.log"
    echo "fuzz_$name found a fault; its input is in build-fuzz/"
    exit 1
  fi
  echo "fuzz_$name: $(grep -o 'Done [0-9]* runs' "$fuzz_work/$name.log")"
done
