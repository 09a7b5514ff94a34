#!/usr/bin/env bash
# Builds the Debian package and checks it.
#
#   scripts/package.sh [build folder]        (default: build-package)
#
# 1. Configures the build folder for the package (the programs only, with the
#    compiler and linker flags of a Debian build from dpkg-buildflags, hardening
#    included), builds it and runs cpack -G DEB there.
# 2. lintian --info on the package: any error or warning fails. The notes the
#    package leaves on purpose are explained in packaging/lintian-overrides.
# 3. Validates what lintian leaves alone: the manual pages (groff -ww), the
#    AppStream metadata (appstreamcli), the desktop entry and, where systemd is
#    present, the judge's service (systemd-analyze verify).
# 4. Unpacks the package into a scratch root (dpkg -x) and checks that every
#    file is where it belongs with its mode, that the programs are stripped,
#    and the control fields.
# 5. Runs the unpacked programs: sievegate-check --help, and the desktop
#    program in German, which must read the installed German language file.
# The tools come with `scripts/install-deps.sh --package`.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build-package}"

failures=0
fail() {
  echo "package.sh: FAIL: $*" >&2
  failures=$((failures + 1))
}
step() { echo "== $*"; }

for tool in cmake cpack dpkg-deb dpkg-shlibdeps lintian appstreamcli desktop-file-validate groff; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "package.sh: $tool is missing; run scripts/install-deps.sh --package (as root)" >&2
    exit 2
  fi
done

step "Building in $build"
# A Debian build's flags; CMake takes CPPFLAGS only through the compiler flags.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# cpack strips the programs with CMAKE_STRIP; like dh_strip, this one also drops
# the compiler's notes, which a program has no use for.
mkdir -p "$build"
printf '#!/bin/sh\nexec strip --remove-section=.comment --remove-section=.note "$@"\n' \
  >"$build/strip-for-package"
chmod +x "$build/strip-for-package"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" \
  -DSIEVEGATE_BUILD_TESTS=OFF -DSIEVEGATE_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$CPPFLAGS $CXXFLAGS" -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" \
  -DCMAKE_STRIP="$build/strip-for-package" >/dev/null
cmake --build "$build" -j"$(nproc)"
rm -f "$build"/sievegate_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/sievegate_*.deb)
echo "$deb"

step "lintian"
# Run as root, lintian says it would rather not be; that line is dropped.
lintian --info --fail-on error,warning "$deb" 2> >(grep -v 'running with root privileges' >&2) ||
  fail "lintian found errors or warnings"

step "Manual pages, AppStream metadata, desktop entry"
for page in "$here"/packaging/man/*.1; do
  warnings=$(groff -ww -z -man "$page" 2>&1)
  [[ -z $warnings ]] || fail "groff warns about $page: $warnings"
done
appstreamcli validate --no-net "$here"/packaging/*.metainfo.xml >/dev/null ||
  fail "appstreamcli rejects the metadata"
desktop-file-validate "$here/packaging/sievegate.desktop" | grep -v '^.*: hint: ' ||
  true
if desktop-file-validate "$here/packaging/sievegate.desktop" | grep -qE ': (error|warning): '; then
  fail "desktop-file-validate rejects sievegate.desktop"
fi

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"

step "Files of the package"
expected=(
  usr/bin/sievegate
  usr/bin/sievegate-check
  usr/bin/sievegate-gateway
  usr/bin/sievegate-judge
  usr/bin/sievegate-pool
  usr/lib/systemd/system/sievegate-gateway.service
  usr/lib/systemd/system/sievegate-judge.service
  usr/share/applications/sievegate.desktop
  usr/share/bash-completion/completions/sievegate-check
  usr/share/bash-completion/completions/sievegate-gateway
  usr/share/bash-completion/completions/sievegate-judge
  usr/share/bash-completion/completions/sievegate-pool
  usr/share/doc/sievegate/changelog.gz
  usr/share/doc/sievegate/copyright
  usr/share/icons/hicolor/scalable/apps/sievegate.svg
  usr/share/lintian/overrides/sievegate
  usr/share/man/man1/sievegate-check.1.gz
  usr/share/man/man1/sievegate-gateway.1.gz
  usr/share/man/man1/sievegate-judge.1.gz
  usr/share/man/man1/sievegate-pool.1.gz
  usr/share/man/man1/sievegate.1.gz
  usr/share/metainfo/com.kestran.Sievegate.metainfo.xml
  usr/share/sievegate/Languages/German.lang.txt
  usr/share/sievegate/Languages/LanguageCodes.csv
  usr/share/sievegate/Languages/Turkish.lang.txt
  usr/share/sievegate/license.txt
)
actual=$(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
wanted=$(printf '%s\n' "${expected[@]}" | LC_ALL=C sort)
if [[ $actual != "$wanted" ]]; then
  fail "the package's files differ from the expected ones:"
  diff <(echo "$wanted") <(echo "$actual") | sed -n 's/^[<>]/  &/p' >&2
fi
# In the archive: owned by root, folders and programs 0755, everything else 0644.
while read -r mode owner _ _ _ path; do
  path=${path#./}
  case $mode in
    d*) want=drwxr-xr-x ;;
    *) [[ $path == usr/bin/* ]] && want=-rwxr-xr-x || want=-rw-r--r-- ;;
  esac
  [[ $mode == "$want" ]] || fail "$path has mode $mode, not $want"
  [[ $owner == root/root ]] || fail "$path is owned by $owner"
done < <(dpkg-deb -c "$deb")
for program in sievegate sievegate-check sievegate-judge sievegate-pool sievegate-gateway; do
  file "$root/usr/bin/$program" | grep -q ', stripped' || fail "$program is not stripped"
done
for gz in "$root"/usr/share/man/man1/*.gz "$root/usr/share/doc/sievegate/changelog.gz"; do
  gzip -t "$gz" || fail "$gz is no gzip file"
done

step "Control fields"
field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Section) == *net ]] || fail "Section is '$(field Section)'"
[[ -n $(field Priority) ]] || fail "no Priority"
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] ||
  fail "Maintainer '$(field Maintainer)' has no mail address"
[[ $(field Depends) == *libqt6widgets6* && $(field Depends) == *libc6* ]] ||
  fail "Depends '$(field Depends)' is not computed from the programs"
while IFS= read -r line; do
  ((${#line} <= 80)) || fail "description line over 80 characters: $line"
done < <(field Description)
changelog=$(mktemp)
zcat "$root/usr/share/doc/sievegate/changelog.gz" >"$changelog"
newest=$(dpkg-parsechangelog -l "$changelog" -S Version)
rm -f "$changelog"
[[ $newest == "$(field Version)" ]] ||
  fail "the changelog's newest entry is $newest, the package $(field Version)"

if command -v systemd-analyze >/dev/null 2>&1; then
  step "systemd-analyze verify"
  # The unit as installed, with ExecStart pointing at the unpacked program and
  # its Documentation= page looked up among the unpacked manual pages.
  mkdir "$root/verify"
  sed "s|/usr/bin/sievegate-judge|$root/usr/bin/sievegate-judge|" \
    "$root/usr/lib/systemd/system/sievegate-judge.service" >"$root/verify/sievegate-judge.service"
  verify=$(MANPATH="$root/usr/share/man" systemd-analyze verify \
    "$root/verify/sievegate-judge.service" 2>&1) ||
    fail "systemd-analyze verify rejects the service: $verify"
  [[ -z $verify ]] || echo "$verify"
fi

step "The unpacked programs"
"$root/usr/bin/sievegate-check" --help | head -n 1
"$root/usr/bin/sievegate-check" --version
"$root/usr/bin/sievegate-judge" --version
# The desktop program in German reads the German language file of the
# installed layout, not one from the build tree. Its settings and update state
# go to a scratch folder, and the update check to a port where nothing listens.
if command -v strace >/dev/null 2>&1; then
  home="$root/home"
  mkdir -p "$home"
  trace="$root/open.log"
  # In a session of its own, so that the program and strace end together.
  setsid env -i PATH="$PATH" HOME="$home" XDG_CONFIG_HOME="$home/.config" LANG=de_DE.UTF-8 \
    QT_QPA_PLATFORM=offscreen SIEVEGATE_VENDOR_HOST=127.0.0.1:9 \
    strace -f -qq -e trace=openat -o "$trace" "$root/usr/bin/sievegate" >/dev/null 2>&1 &
  gui=$!
  german="$root/usr/share/sievegate/Languages/German.lang.txt"
  for _ in $(seq 300); do
    grep -qF "\"$german\"" "$trace" 2>/dev/null && break
    kill -0 "$gui" 2>/dev/null || break
    sleep 0.1
  done
  grep -qF "\"$german\"" "$trace" 2>/dev/null ||
    fail "the desktop program did not open $german"
  kill -- -"$gui" 2>/dev/null || true
  wait "$gui" 2>/dev/null || true
  [[ -d $home/.config/KESTRAN/Sievegate ]] ||
    fail "the installed desktop program did not take its settings folder from ~/.config"
else
  echo "strace is missing: the language file of the unpacked desktop program is not checked"
fi

if ((failures)); then
  echo "package.sh: $failures check(s) failed" >&2
  exit 1
fi
echo "package.sh: $deb passed every check"
