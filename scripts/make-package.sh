#!/usr/bin/env bash
# Builds the Debian package (dialfee_VERSION_ARCH.deb: both programs, the manual, the
# changelog made from NEWS, the copyright file and the demo data) in build-package/ with
# Debian's build flags, checks it with lintian (errors and warnings fail), and prints its
# name. Install it with
#   sudo apt-get install ./build-package/dialfee_*.deb
# DIALFEE_MAINTAINER="Name <address>" names another maintainer; DIALFEE_WERROR=ON makes
# warnings errors.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh package >&2
# The hardening flags Debian builds its packages with (all of them); CMake reads CPPFLAGS
# nowhere, so they go in front of CXXFLAGS.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
export CXXFLAGS="$CPPFLAGS $CXXFLAGS"
options=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DBUILD_TESTING=OFF
  "-DDIALFEE_WERROR=${DIALFEE_WERROR:-OFF}")
if [ -n "${DIALFEE_MAINTAINER:-}" ]; then options+=("-DDIALFEE_MAINTAINER=$DIALFEE_MAINTAINER"); fi
cmake -S . -B build-package -G Ninja "${options[@]}" >&2
cmake --build build-package -j "${DIALFEE_JOBS:-$(nproc 2>/dev/null || echo 2)}" >&2
rm -f build-package/dialfee_*.deb
(cd build-package && cpack -G DEB >&2)
package=$(ls "$PWD"/build-package/dialfee_*.deb)
# --fail-on error,warning: informational tags are printed but pass.
lintian --fail-on error,warning --display-info "$package" >&2
echo "$package"
