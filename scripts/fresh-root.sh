#!/usr/bin/env bash
# Usage: scripts/fresh-root.sh [--keep] COMMAND [ARGUMENT...]
#
# Runs COMMAND as root in a Debian 12 system made fresh for this run
# (debootstrap --variant=minbase bookworm), in a copy of this clone at
# /root/sievegate (root's home, as after a new root login), and exits with
# COMMAND's status. This shows that the build and the tests need nothing but
# what scripts/install-deps.sh installs on a new machine, for example:
#
#   scripts/fresh-root.sh bash -c 'bash scripts/install-deps.sh --test &&
#     bash scripts/build.sh && bash scripts/test.sh'
#
# Needs root. The clone's copy holds the tracked files, the untracked ones
# that are not ignored, and .git; build folders and other ignored files stay
# behind. The new system gets this machine's name server, package sources and
# apt and npm settings, and downloads packages into this machine's package
# cache, so that each package comes over the network once per machine.
#
# Everything is mounted in a mount namespace of this script's own, which the
# rest of the machine does not see and the kernel takes down once the last
# process in it is gone, even when this script is killed. On every way out
# (COMMAND's end, an error, Ctrl-C, SIGTERM, SIGHUP) the processes still
# running in the new system are killed, everything is unmounted, and the
# system's folder (under ${TMPDIR:-/var/tmp}) is removed - or kept, though
# unmounted, with --keep. Each step's duration goes to stderr.
set -euo pipefail

if [[ "${FRESH_ROOT_IN_NAMESPACE:-}" != 1 ]]; then
  if [[ "$(id -u)" != 0 ]]; then
    echo "fresh-root: must run as root" >&2
    exit 2
  fi
  exec env FRESH_ROOT_IN_NAMESPACE=1 unshare --mount --propagation private \
    bash "$0" "$@"
fi

keep=false
while (($#)); do
  case "$1" in
    --keep) keep=true; shift ;;
    --) shift; break ;;
    -h|--help) sed -n '2,25p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "fresh-root: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
if ((! $#)); then
  echo "usage: fresh-root.sh [--keep] COMMAND [ARGUMENT...]" >&2
  exit 2
fi

here="$(cd "$(dirname "$0")/.." && pwd)"
suite=bookworm
cache=/var/cache/apt/archives
inside=/root/sievegate

say() { printf 'fresh-root: %s\n' "$*" >&2; }
took() { # step start
  local d=$((SECONDS - $2))
  if ((d >= 60)); then
    say "$1 took $((d / 60)) min $((d % 60)) s"
  else
    say "$1 took $d s"
  fi
}

# The first mirror that this machine's apt sources name for the release.
host_mirror() {
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [[ -f "$f" ]] || continue
    awk -v suite="$suite" '
      function flush() {
        if (types ~ /(^| )deb( |$)/ && (" " suites " ") ~ (" (" suite "|stable) ") &&
            tolower(enabled) != "no" && uris != "" && !found) {
          split(uris, u, " "); print u[1]; found = 1
        }
        types = suites = uris = enabled = ""
      }
      /^[ \t]*$/ { flush(); next }
      /^[ \t]*#/ { next }
      {
        key = tolower($1); sub(/:$/, "", key); $1 = ""; sub(/^ +/, "")
        if (key == "types") types = $0
        else if (key == "suites") suites = $0
        else if (key == "uris") uris = $0
        else if (key == "enabled") enabled = $0
      }
      END { flush() }' "$f"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f "$f" ]] || continue
    awk -v suite="$suite" '
      $1 == "deb" {
        i = 2
        if ($i ~ /^\[/) { while (i < NF && $i !~ /\]$/) i++; i++ }
        if ($(i + 1) == suite || $(i + 1) == "stable") print $i
      }' "$f"
  done
}

if ! command -v debootstrap >/dev/null 2>&1; then
  export DEBIAN_FRONTEND=noninteractive
  apt_get=(apt-get -o DPkg::Lock::Timeout=600)
  "${apt_get[@]}" install -y --no-install-recommends debootstrap ||
    { "${apt_get[@]}" update && "${apt_get[@]}" install -y --no-install-recommends debootstrap; }
fi
mirror="$(host_mirror | head -n 1)" || true
mirror="${mirror:-http://deb.debian.org/debian}"

work="$(mktemp -d "${TMPDIR:-/var/tmp}/fresh-root.XXXXXX")"
root="$work/root"
# Mount targets are compared as findmnt prints them, so the path must need no
# escaping.
if [[ ! "$work" =~ ^[A-Za-z0-9._/-]+$ ]]; then
  rmdir "$work"
  echo "fresh-root: $work: choose a TMPDIR of plain characters" >&2
  exit 2
fi
mkdir -m 755 "$root"
chmod 755 "$work"
bootstrap_pid=''
command_pid=''

mounts_under_root() {
  findmnt -rn -o TARGET | awk -v r="$root" '$0 == r || index($0, r "/") == 1'
}

# Processes whose root directory lies in the new system: COMMAND, what it left
# running, and package scripts that debootstrap started.
root_processes() {
  local p link
  for p in /proc/[0-9]*; do
    link="$(readlink "$p/root" 2>/dev/null)" || continue
    if [[ "$link" == "$root" || "$link" == "$root"/* ]]; then
      echo "${p#/proc/}"
    fi
  done
}

kill_root_processes() {
  local tries signal=TERM pids said=''
  # SIGTERM, then SIGKILL after 10 s; sent again each second, so that what
  # was just being started gets it as well.
  for ((tries = 0; tries < 100; tries++)); do
    mapfile -t pids < <(root_processes)
    ((${#pids[@]})) || return 0
    ((tries < 50)) || signal=KILL
    if ((tries % 5 == 0)); then
      if [[ "$said" != "$signal ${pids[*]}" ]]; then
        said="$signal ${pids[*]}"
        say "sending SIG$signal to processes left in the root: ${pids[*]}"
      fi
      kill -s "$signal" "${pids[@]}" 2>/dev/null
    fi
    sleep 0.2
  done
  say "processes still running in the root: $(root_processes | tr '\n' ' ')"
}

unmount_all() {
  local target
  for _ in 1 2 3; do
    [[ -n "$(mounts_under_root)" ]] || return 0
    # Reverse order of mounting, so that each mount goes before its parent.
    for target in $(mounts_under_root | tac); do
      umount "$target" 2>/dev/null
    done
  done
  [[ -n "$(mounts_under_root)" ]] || return 0
  say "unmounting lazily what is still busy: $(mounts_under_root | tr '\n' ' ')"
  for target in $(mounts_under_root | tac); do
    umount -l "$target"
  done
}

cleanup() {
  local status=$? start=$SECONDS
  set +e
  trap '' INT TERM HUP
  if [[ -n "$bootstrap_pid" ]] && kill -0 "$bootstrap_pid" 2>/dev/null; then
    # debootstrap runs in a session of its own; its process group is its pid.
    kill -TERM -- "-$bootstrap_pid" 2>/dev/null
    sleep 1
    kill -KILL -- "-$bootstrap_pid" 2>/dev/null
  fi
  kill_root_processes
  [[ -n "$bootstrap_pid" ]] && wait "$bootstrap_pid" 2>/dev/null
  [[ -n "$command_pid" ]] && wait "$command_pid" 2>/dev/null
  unmount_all
  if [[ -n "$(mounts_under_root)" ]]; then
    # Removing now could reach through a mount into the machine's own files.
    say "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!"
    say "!!! still mounted, so $work is NOT removed:"
    mounts_under_root | sed 's/^/fresh-root: !!!   /' >&2
    say "!!! (mounted in this script's namespace only, which goes when its"
    say "!!! last process does; then $work can be removed)"
    say "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!"
    ((status)) || status=1
  elif $keep; then
    say "kept the root, unmounted, at $root"
  else
    rm -rf --one-file-system "$work"
  fi
  took cleanup "$start"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# The root is a mount point of its own, because unshare --mount --propagation
# private (scripts/test.sh) needs its "/" to be one.
mount --bind "$root" "$root"
mount --make-private "$root"

start=$SECONDS
say "debootstrap $suite from $mirror into $root"
mkdir -p "$cache/partial"
bootstrap=(debootstrap --variant=minbase "--cache-dir=$cache")
# apt needs certificates to reach an https mirror; minbase has none.
[[ "$mirror" == https:* ]] && bootstrap+=(--include=ca-certificates)
setsid "${bootstrap[@]}" "$suite" "$root" "$mirror" >"$work/debootstrap.log" 2>&1 &
bootstrap_pid=$!
if ! wait "$bootstrap_pid"; then
  bootstrap_pid=''
  tail -n 40 "$work/debootstrap.log" >&2
  say "debootstrap failed"
  exit 1
fi
bootstrap_pid=''
took debootstrap "$start"

start=$SECONDS
# The mounts that Xvfb, the test servers and unshare need: a /dev of its own
# (the machine's /dev is never mounted here), with ptys of its own and its own
# /dev/shm; /proc; /sys read-only.
mount -t proc -o nosuid,nodev,noexec proc "$root/proc"
mount -t sysfs -o ro,nosuid,nodev,noexec sysfs "$root/sys"
mount -t tmpfs -o mode=755,nosuid,size=64k dev "$root/dev"
for node in null:1:3 zero:1:5 full:1:7 random:1:8 urandom:1:9 tty:5:0; do
  IFS=: read -r name major minor <<<"$node"
  if ! mknod -m 666 "$root/dev/$name" c "$major" "$minor" 2>/dev/null; then
    touch "$root/dev/$name"
    mount --bind "/dev/$name" "$root/dev/$name"
  fi
done
mkdir -m 755 "$root/dev/pts"
mkdir -m 1777 "$root/dev/shm"
mount -t devpts -o newinstance,ptmxmode=0666,mode=620,gid=5 devpts "$root/dev/pts"
mount -t tmpfs -o mode=1777,nosuid,nodev shm "$root/dev/shm"
ln -s pts/ptmx "$root/dev/ptmx"
ln -s /proc/self/fd "$root/dev/fd"
ln -s /proc/self/fd/0 "$root/dev/stdin"
ln -s /proc/self/fd/1 "$root/dev/stdout"
ln -s /proc/self/fd/2 "$root/dev/stderr"
mount --bind "$cache" "$root$cache"

rm -f "$root/etc/resolv.conf"
cat /etc/resolv.conf >"$root/etc/resolv.conf"
cat >"$root/etc/hosts" <<'HOSTS'
127.0.0.1	localhost
::1		localhost ip6-localhost ip6-loopback
ff02::1		ip6-allnodes
ff02::2		ip6-allrouters
HOSTS

# A chroot shares the machine's network, so a service that a package's
# maintainer script starts (squid, nginx, ...) would take the machine's ports;
# policy-rc.d forbids starting any.
cat >"$root/usr/sbin/policy-rc.d" <<'POLICY'
#!/bin/sh
exit 101
POLICY
chmod 755 "$root/usr/sbin/policy-rc.d"

# Package sources: this machine's, with the keyrings they name.
if [[ -f /etc/apt/sources.list ]]; then
  cp /etc/apt/sources.list "$root/etc/apt/sources.list"
elif compgen -G '/etc/apt/sources.list.d/*.sources' >/dev/null ||
     compgen -G '/etc/apt/sources.list.d/*.list' >/dev/null; then
  rm -f "$root/etc/apt/sources.list"
fi
for f in /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list; do
  if [[ -f "$f" ]]; then cp "$f" "$root/etc/apt/sources.list.d/"; fi
done
for key in $(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.sources \
               /etc/apt/sources.list.d/*.list 2>/dev/null |
             grep -oiE '(signed-by:?[ =])[^] ]+' | sed -E 's/^[^:= ]+:?[ =]//' | sort -u); do
  if [[ "$key" == /* && -f "$key" && ! -e "$root$key" ]]; then
    mkdir -p "$root$(dirname "$key")"
    cp "$key" "$root$key"
  fi
done
# apt settings: those of this machine's own (files that no package installed);
# a package's file comes with the package if it is installed here. Files of a
# package copied in ahead of it would make its installation ask about them.
post_invoke=false
owned="$(dpkg-query -S /etc/apt/apt.conf.d/* /etc/apt/preferences.d/* 2>/dev/null |
         sed -n 's/^[^ ]*: //p')" || true
for f in /etc/apt/apt.conf.d/* /etc/apt/preferences.d/*; do
  [[ -f "$f" ]] || continue
  if grep -qxF "$f" <<<"$owned"; then continue; fi
  cp "$f" "$root$f"
  if grep -q 'Post-Invoke' "$f"; then post_invoke=true; fi
done
# The package cache is the machine's: nothing here may empty it.
{
  echo 'APT::Keep-Downloaded-Packages "true";'
  echo 'Binary::apt::APT::Keep-Downloaded-Packages "true";'
  if $post_invoke; then
    echo '#clear DPkg::Post-Invoke;'
    echo '#clear APT::Update::Post-Invoke;'
  fi
} >"$root/etc/apt/apt.conf.d/zz-fresh-root-keep-packages"
for f in /etc/npmrc /usr/etc/npmrc /root/.npmrc; do
  if [[ -f "$f" ]]; then
    mkdir -p "$root$(dirname "$f")"
    cp -p "$f" "$root$f"
  fi
done
# Certificate authorities this machine's owner added (the place the
# ca-certificates package reads them from when it is installed): a machine of
# this kind reaches its registries through them.
if compgen -G '/usr/local/share/ca-certificates/*' >/dev/null; then
  mkdir -p "$root/usr/local/share/ca-certificates"
  cp -a /usr/local/share/ca-certificates/. "$root/usr/local/share/ca-certificates/"
fi
# The new system is thrown away after the run: dpkg need not wait for each file
# to reach the disk, which on a busy disk is most of installing a package.
mkdir -p "$root/etc/dpkg/dpkg.cfg.d"
echo force-unsafe-io >"$root/etc/dpkg/dpkg.cfg.d/fresh-root-unsafe-io"
took configuring "$start"

start=$SECONDS
mkdir -p "$root$inside"
if git -C "$here" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (
    cd "$here"
    git ls-files -z -co --exclude-standard --exclude='/build*/'
    # .git as a folder (not a worktree's pointer file), so that git works there.
    if [[ -d .git ]]; then find .git -print0; fi
  ) | tar -C "$here" --null --no-recursion --ignore-failed-read -T - -cf - |
    tar -C "$root$inside" --no-same-owner -xf -
else
  tar -C "$here" --exclude='./build*' -cf - . | tar -C "$root$inside" --no-same-owner -xf -
fi
took copying "$start"

start=$SECONDS
say "running in $root$inside:" "$@"
# A clean environment as after a root login, but for CI; all signals at their
# defaults, whatever this script was started with.
setsid chroot "$root" /usr/bin/env -i --default-signal \
  HOME=/root USER=root LOGNAME=root SHELL=/bin/bash TERM="${TERM:-dumb}" LANG=C.UTF-8 \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin CI="${CI:-}" \
  /bin/bash -c 'cd "$0" && exec "$@"' "$inside" "$@" </dev/null &
command_pid=$!
status=0
wait "$command_pid" || status=$?
command_pid=''
took COMMAND "$start"
say "COMMAND exited with status $status"
exit "$status"
