#!/usr/bin/env bash
# Runs every test of the build folder given (default: build) in a mount namespace
# and a network namespace of their own. In the mount namespace /etc/resolv.conf
# points at loopback and /etc/hosts holds the test names; the network namespace
# holds nothing but its own loopback. So no test - name lookups included - leaves
# this machine, and no resolver, proxy or web server that the machine runs on
# 127.0.0.1 (:53, :3128, :8080) can take a port that a test binds.
# Where the kernel or a container does not allow a network namespace, the tests
# share the machine's network and the script says so once.
# Arguments after the build folder go to ctest (for example -R checkrun).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
shift || true

if [[ "${SIEVEGATE_IN_TEST_NAMESPACE:-}" != 1 ]]; then
  network=(--net)
  if ! command -v ip >/dev/null 2>&1; then
    # Without ip the new namespace's loopback can't be brought up. That is a
    # package missing from scripts/install-deps.sh, which CI must not pass over.
    if [[ -n "${CI:-}" ]]; then
      echo "test.sh: ip (package iproute2) is not installed; CI is set, where every" \
        "package the tests use must be installed by scripts/install-deps.sh --test." >&2
      exit 1
    fi
    why="ip (package iproute2) is not installed"
    network=()
  elif ! why="$(unshare --mount --net --propagation private true 2>&1)"; then
    network=()
  fi
  if ((${#network[@]} == 0)); then
    echo "test.sh: the tests share this machine's network: no network namespace of" \
      "their own (${why:-not allowed})." >&2
  fi
  exec env SIEVEGATE_IN_TEST_NAMESPACE=1 SIEVEGATE_TEST_NETWORK="${network[*]:-shared}" \
    unshare --mount "${network[@]}" --propagation private bash "$0" "$build" "$@"
fi

if [[ "${SIEVEGATE_TEST_NETWORK:-}" == --net ]]; then
  ip link set lo up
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
