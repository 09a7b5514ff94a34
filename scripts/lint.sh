#!/usr/bin/env bash
# Checks the names in engine/, gui/, cli/, judge/, tests/, bench/ and fuzz/ against the
# house style (.clang-tidy: readability-identifier-naming) with clang-tidy 14,
# and fails on any finding.
#
#   scripts/lint.sh [--fix] [build folder]
#
# The build folder (default: build) is configured with a compilation database;
# the GUI's moc output is generated first, since its sources include it. The fuzz
# targets need clang to build, so they get entries made from an engine source's.
# --fix renames every declaration clang-tidy flags, and every use of it in the
# sources the database lists, through the compiler's view of the code (string
# literals and comments stay as they are); build and test afterwards. clang-tidy
# does not see when a new name meets one already in scope (a function Value()
# becoming value() inside a function with a local called value): such places
# stop the build and are renamed by hand. Comments that name the old spelling
# are left for a text search.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
fix=()
if [[ "${1:-}" == "--fix" ]]; then
  fix=(-fix -format -style=file)
  shift
fi
build="${1:-$here/build}"

cmake -S "$here" -B "$build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
mapfile -t autogen < <(cmake --build "$build" --target help |
  sed -n 's/^\(\.\.\. \)\{0,1\}\([A-Za-z0-9_]*_autogen\)\(: .*\)\{0,1\}$/\2/p')
if ((${#autogen[@]})); then
  cmake --build "$build" -j"$(nproc)" --target "${autogen[@]}" >/dev/null
fi

database="$build/lint"
mkdir -p "$database"
python3 - "$here" "$build/compile_commands.json" "$database/compile_commands.json" <<'PY'
import json, pathlib, sys
here, source, target = pathlib.Path(sys.argv[1]), sys.argv[2], sys.argv[3]
entries = json.load(open(source))
model = next(e for e in entries if e["file"].endswith("/engine/probe/probe.cpp"))
for fuzz in sorted((here / "fuzz").glob("*.cpp")):
    entry = dict(model)
    entry["command"] = model["command"].replace(model["file"], str(fuzz))
    entry["file"] = str(fuzz)
    entries.append(entry)
json.dump(entries, open(target, "w"), indent=1)
PY

parts="(engine|gui|cli|judge|tests|bench|fuzz)"
run-clang-tidy-14 -quiet -j "$(nproc)" -p "$database" \
  -clang-tidy-binary "$(command -v clang-tidy-14)" \
  -clang-apply-replacements-binary "$(command -v clang-apply-replacements-14)" \
  -header-filter "^$here/$parts/" "${fix[@]}" "^$here/$parts/.*\.cpp$"
