#!/usr/bin/env bash
# Checks the bash completion of sievegate-check, sievegate-judge and
# sievegate-gateway by calling
# their completion functions as bash would for a command line, and that the
# completion and the manual page know every option the program's --help lists.
#
#   completion_test.sh PACKAGING_FOLDER SIEVEGATE_CHECK SIEVEGATE_JUDGE SIEVEGATE_POOL \
#                      SIEVEGATE_GATEWAY
set -uo pipefail
packaging=$(realpath "$1")
check_program=$(realpath "$2")
judge_program=$(realpath "$3")
pool_program=$(realpath "$4")
gateway_program=$(realpath "$5")

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

source "$packaging/completions/sievegate-check"
source "$packaging/completions/sievegate-judge"
source "$packaging/completions/sievegate-pool"
source "$packaging/completions/sievegate-gateway"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/pages"
touch "$scratch/list.txt" "$scratch/countries.mmdb" "$scratch/notes.csv"
cd "$scratch" || exit 1

# Completes the words given (the last one is the word under the cursor, as bash
# splits them, "=" being a word of its own) and prints the candidates sorted,
# one line.
complete_words() {
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    local function
    function=$(complete -p "$1" | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
    "$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd' '
}

# Each case: the expected candidates, then the words.
cases=(
    "--format|sievegate-check --fo"
    "csv full jsonl list|sievegate-check --format "
    "jsonl|sievegate-check --format j"
    "csv full jsonl list|sievegate-check --format = "
    "list|sievegate-check list.txt --format = l"
    "anonymous elite transparent|sievegate-check --anonymity "
    "socks4 socks4a|sievegate-check --protocol socks4"
    "notes.csv|sievegate-check -o no"
    "countries.mmdb pages|sievegate-check --geo-db "
    "pages|sievegate-check --pages p"
    "list.txt|sievegate-check --working-only li"
    "|sievegate-check --country "
    "--sequential|sievegate-check --se"
    "--log --log-headers|sievegate-judge --lo"
    "0.0.0.0:8080 127.0.0.1:8080 [::1]:8080 [::]:8080|sievegate-judge --listen "
    "countries.mmdb|sievegate-judge --cert co"
    "root|sievegate-judge --user roo"
    "check|sievegate-pool ch"
    "--due|sievegate-pool check pool.db --du"
    "--min-uptime|sievegate-pool list pool.db --mi"
    "|sievegate-pool add pool.db --du"
    "10m 1d 1h|sievegate-pool check --every 1"
    "notes.csv|sievegate-pool list pool.db -o no"
    "list.txt|sievegate-gateway --list li"
    "list.txt|sievegate-gateway --list = li"
    "127.0.0.1:1080 [::1]:1080|sievegate-gateway --socks-listen "
    "request session|sievegate-gateway --rotate "
    "socks5|sievegate-gateway --protocol socks5"
    "elite|sievegate-gateway --anonymity e"
    "|sievegate-gateway --auth "
    "--max-connections --max-errors --max-latency --max-tries|sievegate-gateway --max"
)
for c in "${cases[@]}"; do
    expected=${c%%|*}
    IFS=' ' read -r -a words <<<"${c#*|}"
    # A line ending in a space completes an empty word.
    [[ ${c: -1} == " " ]] && words+=("")
    got=$(complete_words "${words[@]}")
    [[ $got == "$expected" ]] || fail "'${c#*|}' completed to '$got', expected '$expected'"
done

# Every option of --help is completed and described in the manual page.
options_of_help() {
    "$1" --help | grep -oE '^ +(-[a-z], )?--?[a-z][a-z-]*( --[a-z][a-z-]*)?' |
        grep -oE -- '--?[a-z][a-z-]*' | sort -u
}
# The pool's options are offered after the command that takes them.
pool_commands="check list add"
for program in "$check_program" "$judge_program" "$pool_program" "$gateway_program"; do
    name=$(basename "$program")
    if [[ $name == sievegate-pool ]]; then
        offered=$(for command in $pool_commands; do
            complete_words "$name" "$command" "-" | tr ' ' '\n'
        done | sort -u)
    else
        offered=$(complete_words "$name" "-" | tr ' ' '\n')
    fi
    manual="$packaging/man/$name.1"
    mapfile -t listed < <(options_of_help "$program")
    ((${#listed[@]} > 5)) || fail "$name --help lists only: ${listed[*]}"
    for option in "${listed[@]}"; do
        [[ $option == -h ]] && continue
        grep -qxF -- "$option" <<<"$offered" || fail "$name: $option is not completed"
        # Written "\-\-log" in roff, and not just the start of "\-\-log\-headers".
        pattern="${option//-/\\\\-}"'($|[^a-z\\]|\\[^-])'
        grep -qE -- "$pattern" "$manual" || fail "$name: $option is not in $manual"
    done
done

if ((failures)); then
    echo "$failures failure(s)" >&2
    exit 1
fi
echo "completion and manual pages: all cases passed"
