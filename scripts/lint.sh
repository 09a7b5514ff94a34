#!/usr/bin/env bash
# Checks the names in engine/, gui/, the programs' folders (cli/, judge/, pool/, gateway/),
# tests/, bench/ and fuzz/ against the house style (.clang-tidy:
# readability-identifier-naming) with clang-tidy 14, and fails on any finding.
#
#   scripts/lint.sh [--fix] [build folder]
#
# The build folder (default: build-lint) is configured with a compilation
# database, each source file on its own (no unity build) and the benchmarks in;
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
build="${1:-$here/build-lint}"

cmake -S "$here" -B "$build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
  -DSIEVEGATE_UNITY_BUILD=OFF -DSIEVEGATE_BUILD_BENCH=ON >/dev/null
# Each target's moc step is run on its own, as its build rule runs it: building
# the _autogen targets would first build every library the targets link, which
# the check does not need.
build_type="$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")"
while IFS= read -r -d '' info; do
  (cd "${info%/CMakeFiles/*}" && cmake -E cmake_autogen "$info" "$build_type" >/dev/null)
done < <(find "$build" -name AutogenInfo.json -path '*_autogen.dir/*' -print0)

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

parts="(engine|gui|cli|judge|pool|gateway|tests|bench|fuzz)"
run-clang-tidy-14 -quiet -j "$(nproc)" -p "$database" \
  -clang-tidy-binary "$(command -v clang-tidy-14)" \
  -clang-apply-replacements-binary "$(command -v clang-apply-replacements-14)" \
  -header-filter "^$here/$parts/" "${fix[@]}" "^$here/$parts/.*\.cpp$"
