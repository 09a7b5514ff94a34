#!/usr/bin/env bash
# Checks that every system file a build read comes from a Debian package that
# scripts/install-deps.sh installs, from a package those depend on (Depends and
# Pre-Depends, all the way down), or from one every Debian root has (Essential or
# Priority required). A package that was installed by hand on this machine, and
# that a fresh machine would lack, fails it.
#
#   scripts/check-deps.sh [--test|--lint|--bench|--fuzz|--package] BUILD_FOLDER...
#
# The option picks the group of install-deps.sh that counts besides the build's
# own packages (default --test); install-deps.sh --list names them.
# The files read are taken from the CMake build folders given (Makefiles or
# Ninja; a Ninja build's are written out in the Makefiles' shapes): the
# compiler's dependency files (*.d, compiler_depend.make, depend.make), the link
# lines (link.txt, with -l libraries looked up as the linker would), the rules
# (build.make: libraries linked, tools the build runs), the Qt tools
# (AutogenInfo.json), and from configuring: CMake's own modules and the config
# file of each package it found (CMakeFiles/Makefile.cmake), and the programs it
# runs (CMakeCache.txt: cmake, the compilers, make, pkg-config). What a package's
# config file pulls in after it (GTest's optional GMock targets), and what
# configuring found without the build using it (FindOpenGL's EGL and GLU), is
# left out: a fresh machine builds without those. Paths under /usr, /lib*, /bin
# and /sbin count; a symbolic link counts for its own package and its target's.
# A file no package owns (generated, or under /usr/local) is passed over; under
# /usr/local it is named as a note, since a fresh machine lacks it.
# Each missing package is named with one file the build read from it; the exit
# status is 1 when any is missing. Needs only bash, awk, dpkg and apt.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

usage() {
  echo "usage: scripts/check-deps.sh [--test|--lint|--bench|--fuzz|--package] BUILD_FOLDER..." >&2
  exit 2
}
group=--test
folders=()
for arg in "$@"; do
  case "$arg" in
    --test | --lint | --bench | --fuzz | --package) group="$arg" ;;
    -*) usage ;;
    *) folders+=("$arg") ;;
  esac
done
((${#folders[@]})) || usage

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The packages install-deps.sh installs for the group.
bash "$here/scripts/install-deps.sh" --list "$group" >"$work/wanted"
[[ -s "$work/wanted" ]] || { echo "check-deps: install-deps.sh --list named nothing" >&2; exit 2; }

# Their closure over the installed packages' Depends and Pre-Depends, with the
# Essential and required packages as further roots. Every alternative of an
# "a | b" that is installed is followed, and every installed provider of a
# virtual package. Packages named but not installed here are written to
# $work/absent; their dependencies come from apt-cache below.
dpkg-query -W -f='${db:Status-Status}\t${Package}\t${Essential}\t${Priority}\t${Pre-Depends}, ${Depends}\t${Provides}\n' \
  >"$work/status"
awk -F '\t' -v absent="$work/absent" '
    function bare(name) {
      sub(/\(.*$/, "", name); sub(/:.*$/, "", name)
      gsub(/[ \t]/, "", name)
      return name
    }
    function reach(name,    i, n, list) {
      if (name == "" || (name in reached)) return
      reached[name] = 1
      queue[++tail] = name
      if (name in providers) {
        n = split(providers[name], list, " ")
        for (i = 1; i <= n; i++) reach(list[i])
      }
    }
    FNR == NR { root[$0] = 1; next }
    $1 == "installed" {
      installed[$2] = 1
      depends[$2] = $5
      if ($3 == "yes" || $4 == "required") root[$2] = 1
      n = split($6, list, ",")
      for (i = 1; i <= n; i++) {
        v = bare(list[i])
        if (v != "") providers[v] = providers[v] " " $2
      }
    }
    END {
      for (name in root) reach(name)
      for (head = 1; head <= tail; head++) {
        name = queue[head]
        if (!(name in installed)) {
          if (!(name in providers) && (name in root)) print name > absent
          continue
        }
        n = split(depends[name], clauses, ",")
        for (i = 1; i <= n; i++) {
          m = split(clauses[i], alternatives, "|")
          for (j = 1; j <= m; j++) {
            a = bare(alternatives[j])
            if ((a in installed) || (a in providers)) reach(a)
          }
        }
      }
      for (name in reached) print name
    }' "$work/wanted" "$work/status" >"$work/closure"
if [[ -s "$work/absent" ]]; then
  # apt-cache prints every package it reaches unindented, virtual ones in <>,
  # and recurses into every alternative and provider.
  xargs -r apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts \
    --no-breaks --no-replaces --no-enhances <"$work/absent" 2>/dev/null |
    sed -n '/^[^ ]/s/^<\{0,1\}\([^ <>:]*\).*$/\1/p' >>"$work/closure" || true
fi
sort -u -o "$work/closure" "$work/closure"

# The files the builds read. A path counts where it starts a word, so that
# /work/x/usr/y is not taken for /usr/y.
path_pattern='(^|[][[:space:]"'\''=,:;(])/(usr|lib|lib32|lib64|libx32|bin|sbin)/[A-Za-z0-9_+.@%/-]+'
for folder in "${folders[@]}"; do
  if [[ ! -d "$folder" ]]; then
    echo "check-deps: $folder is no folder" >&2
    exit 2
  fi
  find "$folder" -type f \( -name '*.d' -o -name compiler_depend.make -o -name depend.make \
    -o -name link.txt -o -name build.make -o -name AutogenInfo.json \) -print0 >>"$work/inputs"
  find "$folder" -type f -path '*/CMakeFiles/Makefile.cmake' -print0 >>"$work/configured"
  find "$folder" -type f -name CMakeCache.txt -print0 >>"$work/caches"
  if [[ -f "$folder/build.ninja" ]]; then
    # A Ninja build keeps the compiler's dependencies in its own log (ninja -t
    # deps), the link lines and the tools' commands in build.ninja, and what
    # configuring read as the inputs of the rule that configures again. They are
    # written out in the shapes the Makefiles' files have above.
    ninja_files="$work/ninja-${#folders[@]}-$RANDOM"
    mkdir -p "$ninja_files"
    ninja -C "$folder" -t deps >"$ninja_files/deps.d"
    compiler="$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$folder/CMakeCache.txt")"
    sed -n 's/^ *LINK_\(LIBRARIES\|FLAGS\|PATH\) = /'"${compiler//\//\\/}"' /p' \
      "$folder/build.ninja" >"$ninja_files/link.txt"
    # Configuring's inputs stand twice more: as the configure rule's inputs and
    # as phony rules of their own.
    grep -v -e ': RERUN_CMAKE ' -e ': phony$' "$folder/build.ninja" >"$ninja_files/build.make"
    grep ': RERUN_CMAKE ' "$folder/build.ninja" | tr ' ' '\n' >"$ninja_files/Makefile.cmake"
    printf '%s\0' "$ninja_files/deps.d" "$ninja_files/link.txt" "$ninja_files/build.make" \
      >>"$work/inputs"
    printf '%s\0' "$ninja_files/Makefile.cmake" >>"$work/configured"
  fi
done
if [[ ! -s "$work/inputs" ]]; then
  echo "check-deps: no CMake build files in ${folders[*]}" >&2
  exit 2
fi
{
  xargs -0 -r grep -ohE -- "$path_pattern" <"$work/inputs" || true
  if [[ -s "$work/configured" ]]; then
    xargs -0 -r grep -ohE -- "$path_pattern" <"$work/configured" |
      grep -E '^.?(/usr/share/cmake-[^/]+/|.*/(Find[^/]*|[^/]*(Config|-config)(Version|-version)?)\.cmake$)' ||
      true
  fi
  if [[ -s "$work/caches" ]]; then
    xargs -0 -r grep -hE '^(CMAKE_COMMAND|CMAKE_[A-Z]+_COMPILER|CMAKE_MAKE_PROGRAM|PKG_CONFIG_EXECUTABLE):[A-Z]+=/' \
      <"$work/caches" | sed 's/^[^=]*=/=/' || true
  fi
} | sed 's/^[^/]//' | sort -u >"$work/words"

# Libraries the links name as -lNAME: the first libNAME.so or libNAME.a in the
# link's -L folders, then in the compiler's own library folders.
xargs -0 -r grep -h -- '' < <(grep -z '/link\.txt$' "$work/inputs") >"$work/links" || true
if [[ -s "$work/links" ]]; then
  mapfile -t names < <(grep -oE -- '(^|[[:space:]])-l[A-Za-z0-9_+.-]+' "$work/links" |
    sed 's/^[[:space:]]*-l//' | sort -u)
  mapfile -t search < <(
    grep -oE -- '(^|[[:space:]])-L/[^[:space:]]+' "$work/links" | sed 's/^[[:space:]]*-L//'
    awk '{ print $1 }' "$work/links" | sort -u | while read -r compiler; do
      [[ -x "$compiler" ]] && "$compiler" -print-search-dirs 2>/dev/null |
        sed -n 's/^libraries: =//p' | tr ':' '\n'
    done | awk '!seen[$0]++'
  )
  for name in "${names[@]}"; do
    for folder in "${search[@]}"; do
      if [[ -e "$folder/lib$name.so" ]]; then
        echo "$folder/lib$name.so" && break
      elif [[ -e "$folder/lib$name.a" ]]; then
        echo "$folder/lib$name.a" && break
      fi
    done
  done >>"$work/words"
fi

# Each file read, with the names its package may list it under: its own, its
# target's (through every symbolic link) and, with /bin, /sbin and /lib* being
# links into /usr, the same with or without /usr.
while read -r path; do
  [[ -f "$path" ]] && printf '%s\n' "$path"
done < <(sort -u "$work/words") >"$work/files"
xargs -r -d '\n' realpath -m -- <"$work/files" >"$work/real"
paste "$work/files" "$work/real" | awk -F '\t' '
  function names(name) {
    print name "\t" $1
    if (name ~ /^\/usr\/(bin|sbin|lib[^\/]*)\//) print substr(name, 5) "\t" $1
    else if (name ~ /^\/(bin|sbin|lib[^\/]*)\//) print "/usr" name "\t" $1
  }
  { names($1); if ($2 != $1) names($2) }' | sort -u >"$work/names"
files=$(grep -c . "$work/files" || true)

# dpkg -S prints "pkg[:arch], other[:arch]: path" for each name a package lists.
cut -f 1 "$work/names" | sort -u | xargs -r -d '\n' dpkg-query -S -- 2>/dev/null |
  grep -v '^diversion by ' >"$work/owners" || true

awk -F '\t' -v closure="$work/closure" -v group="$group" '
  FILENAME == closure { have[$0] = 1; next }
  FILENAME ~ /owners$/ {
    at = index($0, ": /")
    if (!at) next
    path = substr($0, at + 2)
    n = split(substr($0, 1, at - 1), list, ",")
    for (i = 1; i <= n; i++) {
      p = list[i]; gsub(/[ \t]/, "", p); sub(/:.*$/, "", p)
      owners[path] = owners[path] " " p
    }
    next
  }
  {
    name = $1; path = $2
    if (name in owners) {
      owned[path] = 1
      n = split(owners[name], list, " ")
      for (i = 1; i <= n; i++)
        if (!(list[i] in have)) {
          # The shortest name stands for the package: its main header, mostly.
          if (!(list[i] in missing)) count++
          else if (length(path) >= length(missing[list[i]])) continue
          missing[list[i]] = path
        }
    } else if (path ~ /^\/usr\/local\//) unowned[path] = 1
  }
  END {
    for (path in unowned) if (!(path in owned))
      print "check-deps: note: the build read " path ", which no Debian package installs"
    for (p in missing)
      print "check-deps: " p " is not installed by scripts/install-deps.sh (" group \
        "), but the build read " missing[p] " from it"
    exit (count ? 1 : 0)
  }' "$work/closure" "$work/owners" "$work/names" | sort >"$work/report" && status=0 || status=$?
cat "$work/report"
packages=$(grep -c . "$work/closure" || true)
if ((status == 0)); then
  echo "check-deps: the $files system files the build read all come from the $packages" \
    "packages that install-deps.sh $group brings (with their dependencies and the required ones)"
elif ((status == 1)); then
  echo "check-deps: $(grep -c ' is not installed by ' "$work/report") package(s) the build" \
    "read from are missing from scripts/install-deps.sh ($group)" >&2
fi
exit "$status"
