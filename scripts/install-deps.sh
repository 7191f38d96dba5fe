#!/usr/bin/env bash
# Installs what a task needs, and only what is missing (Debian, as root or through sudo):
#   install-deps.sh build     building and running the programs (the demo needs no more)
#   install-deps.sh package   that, and what makes and checks the Debian package
#   install-deps.sh [test]    that, and what the tests need (the default)
set -euo pipefail
task=${1:-test}

missing=()
need() {  # need PACKAGE TEST-COMMAND...
  local package=$1
  shift
  if ! "$@" >/dev/null 2>&1; then missing+=("$package"); fi
}
have_file() { [ -e "$1" ]; }
have_fuzzer_runtime() { compgen -G "/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-*.a"; }

need cmake command -v cmake
need g++ command -v g++
need ninja-build command -v ninja
need libncurses-dev have_file /usr/include/ncursesw/curses.h
case $task in
  build) ;;
  package | test)
    need dpkg-dev command -v dpkg-shlibdeps
    need lintian command -v lintian
    ;;&
  test)
    need libgtest-dev have_file /usr/include/gtest/gtest.h
    need tmux command -v tmux
    need xterm command -v xterm
    need xvfb command -v Xvfb
    need x11-utils command -v xwininfo
    need faketime command -v faketime
    need crashmail command -v crashmail
    need git command -v git
    need python3 command -v python3
    need groff-base command -v groff
    need clang command -v clang++
    need libclang-rt-14-dev have_fuzzer_runtime
    need debootstrap command -v debootstrap
    # F9 through a private print spooler: cupsd, its clients, the text-to-PDF filter with the
    # generic PDF printer description and its monospace font, and pdftotext to read the PDF.
    need cups-daemon have_file /usr/sbin/cupsd
    need cups-client command -v lpadmin
    need cups-filters have_file /usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd
    need fonts-dejavu-core have_file /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf
    need poppler-utils command -v pdftotext
    ;;
  package) ;;
  *)
    echo "usage: $0 [build | package | test]" >&2
    exit 2
    ;;
esac

if [ ${#missing[@]} -eq 0 ]; then exit 0; fi

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
