#!/usr/bin/env bash
# Checks a proxy list on several hosts at once and writes the merged results to
# standard output, in the order of the list, as one sievegate-check run would.
#
#   scripts/check-on-hosts.sh -S HOSTS [--block SIZE] [--check-program PATH]
#                             [sievegate-check options...] LIST > out.csv
#
# -S HOSTS       the hosts, as GNU parallel's --sshlogin takes them: a comma-
#                separated list of [user@]host, each optionally "N/host" to run
#                N chunks on it at once; ":" is this machine.
# --block SIZE   bytes of the list per chunk (default 1M, about 40,000 lines);
#                K, M and G suffixes as GNU parallel reads them.
# --check-program PATH
#                sievegate-check on the hosts (default: sievegate-check, found on
#                each host's PATH).
# LIST           the list file, or "-" for standard input; text with a line per
#                entry (UTF-8 or ASCII: the list is cut at line ends).
# Every other option goes to sievegate-check on each host, for example -j 16000
# for the probes in flight per chunk, --test-url or --format. -o and --pages
# are refused: the results come back on standard output, and the pages would
# stay on the hosts, numbered per chunk.
#
# The list is cut into contiguous chunks of whole lines, which GNU parallel
# sends over ssh to the hosts; each host checks its chunk with sievegate-check
# reading standard input and writing standard output, and the chunks' results
# come back in the chunks' order. A line can become several rows (one without a
# scheme is checked as each protocol), but never across chunks, so the merged
# rows are in the list's order. With --format full, the header comes once.
set -euo pipefail

usage() {
  sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"
}

fail() {
  echo "check-on-hosts: $*" >&2
  exit 2
}

hosts=""
block="1M"
program="sievegate-check"
check_args=()
full_format=false

if (($# == 1)) && [[ "$1" == "-h" || "$1" == "--help" ]]; then
  usage
  exit 0
fi

# Every argument but the last is an option; the last is the list.
while (($# > 1)); do
  case "$1" in
  -h | --help)
    usage
    exit 0
    ;;
  -S | --sshlogin)
    (($# > 2)) || fail "$1 needs hosts"
    hosts="$2"
    shift 2
    ;;
  --block)
    (($# > 2)) || fail "--block needs a size"
    block="$2"
    shift 2
    ;;
  --check-program)
    (($# > 2)) || fail "--check-program needs a path"
    program="$2"
    shift 2
    ;;
  -o | --output | --output=* | --pages | --pages=*)
    fail "$1 is not taken here: the results go to standard output"
    ;;
  --format)
    (($# > 2)) || fail "--format needs a name"
    [[ "${2,,}" == full ]] && full_format=true
    check_args+=("$1" "$2")
    shift 2
    ;;
  --format=*)
    [[ "${1#--format=}" == [Ff][Uu][Ll][Ll] ]] && full_format=true
    check_args+=("$1")
    shift
    ;;
  *)
    check_args+=("$1")
    shift
    ;;
  esac
done

(($# == 1)) || fail "no list given (use - for standard input); see --help"
list="$1"
[[ -n "$hosts" ]] || fail "no hosts given: -S host1,host2 (or -S : for this machine)"
command -v parallel >/dev/null 2>&1 || fail "GNU parallel is not installed"

if [[ "$list" != - ]]; then
  [[ -f "$list" && -r "$list" ]] || fail "cannot read $list"
  exec <"$list"
fi

# With --format full each chunk starts with the header: the first is kept.
merge() {
  if $full_format; then
    awk 'NR == 1 { header = $0; print; next } $0 != header'
  else
    cat
  fi
}

# Replacement strings no option text holds, so that "{}", "{#}" and the like in
# an option (a user agent, say) reach sievegate-check as they are; with --pipe
# the command takes none of them anyway.
literal=(
  -I '{sievegate:chunk}' --er '{sievegate:ext}' --bnr '{sievegate:base}'
  --dnr '{sievegate:dir}' --bner '{sievegate:baseext}' --seqreplace '{sievegate:seq}'
  --slotreplace '{sievegate:slot}' --parens '{sievegate:=,=sievegate:}'
)
# -q: the program and its options reach each host's shell quoted as they are.
# --halt soon,fail=1: a failed chunk starts no more chunks, and its status is
# the script's.
parallel --pipe --block "$block" --keep-order --sshlogin "$hosts" "${literal[@]}" \
  --halt soon,fail=1 -q "$program" "${check_args[@]}" - | merge
