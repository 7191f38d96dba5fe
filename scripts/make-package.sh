#!/usr/bin/env bash
# Builds the Debian package (dialfee_VERSION_ARCH.deb, both programs, the manual and the demo
# data) in build-package/ and prints its name. Install it with
#   sudo apt-get install ./build-package/dialfee_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build build-package -j "${JOBS:-$(nproc 2>/dev/null || echo 2)}"
(cd build-package && cpack -G DEB >/dev/null)
ls "$PWD"/build-package/dialfee_*.deb
