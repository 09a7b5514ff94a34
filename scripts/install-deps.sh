#!/usr/bin/env bash
# Installs the Debian packages that building (and, with --test, testing) needs.
# --test includes clang-tidy 14 and clang-apply-replacements for scripts/lint.sh.
# --fuzz adds clang 14 and libFuzzer for the fuzz targets (fuzz/).
# Only what is missing is installed, so a second run costs nothing.
set -euo pipefail

build_packages=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqscintilla2-qt6-dev
  libboost-dev libssl-dev libicu-dev openssl ca-certificates
)
test_packages=(
  libgtest-dev libbenchmark-dev curl
  squid tinyproxy dante-server microsocks nginx apache2-utils
  xvfb xdotool imagemagick util-linux
  clang-tidy-14 clang-tools-14
)
fuzz_packages=(
  clang-14 libfuzzer-14-dev libclang-rt-14-dev
)

wanted=("${build_packages[@]}")
if [[ "${1:-}" == "--test" ]]; then
  wanted+=("${test_packages[@]}")
elif [[ "${1:-}" == "--fuzz" ]]; then
  wanted+=("${fuzz_packages[@]}")
fi

missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get -o DPkg::Lock::Timeout=600 update
  apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "${missing[@]}"
fi

# The proxy and web servers are started by the tests on loopback ports of their
# own; the copies that the packages start as system services are not used.
if [[ "${1:-}" == "--test" ]]; then
  for s in squid tinyproxy danted nginx; do
    if command -v systemctl >/dev/null 2>&1 && systemctl is-active --quiet "$s" 2>/dev/null; then
      systemctl stop "$s" || true
    fi
  done
fi
