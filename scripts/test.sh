#!/usr/bin/env bash
# Runs every test of the build folder given (default: build) in a mount namespace
# of its own, where /etc/resolv.conf points at loopback and /etc/hosts holds the
# test names, so that no test - name lookups included - leaves this machine.
# Arguments after the build folder go to ctest (e.g. -E <regex> to leave tests out).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
(($#)) && shift

if [[ "${SIEVEGATE_IN_TEST_NAMESPACE:-}" != 1 ]]; then
  exec env SIEVEGATE_IN_TEST_NAMESPACE=1 unshare --mount --propagation private \
    bash "$0" "$build" "$@"
fi

etc="$(mktemp -d)"
trap 'rm -rf "$etc"' EXIT
printf 'nameserver 127.0.0.1\noptions timeout:1 attempts:1\n' >"$etc/resolv.conf"
cat >"$etc/hosts" <<'HOSTS'
127.0.0.1 localhost
127.0.0.1 origin.test proxy.test
::1 localhost ip6-localhost ip6-loopback
::1 origin6.test
HOSTS
mount --bind "$etc/resolv.conf" /etc/resolv.conf
mount --bind "$etc/hosts" /etc/hosts

cd "$build"
export QT_QPA_PLATFORM=offscreen
ctest --output-on-failure --timeout 600 -j"$(nproc)" "$@"
