#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# lint.sh [build dir]: static checks of src/ and wexo/ -- clang-tidy with the checks of
# .clang-tidy, then cppcheck with the suppressions of .cppcheck-suppressions. Exits non-zero on
# any finding of either.
#
# clang-tidy compiles each file as the build does, from the tree's compile_commands.json
# (build/lint by default, configured and built here when needed: the tests include sources that
# moc generates at build time).
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=$(realpath -m "${1:-$top/build/lint}")
jobs=2

for tool in clang-tidy cppcheck python3; do
    if ! command -v "$tool" >/dev/null; then
        echo "lint.sh: $tool is missing (Debian packages clang-tidy, cppcheck)" >&2
        exit 2
    fi
done

cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DDORIX_WERROR=ON \
    >/dev/null || exit 2
cmake --build "$dir" -j"$jobs" >/dev/null || {
    echo "lint.sh: the build of $dir failed" >&2
    exit 2
}

# Each source of ours once, though some are compiled into more than one target.
mapfile -t files < <(python3 - "$dir/compile_commands.json" "$top" <<'PY'
import json, os, sys
entries = json.load(open(sys.argv[1]))
top = sys.argv[2]
roots = tuple(os.path.join(top, d) + os.sep for d in ("src", "wexo"))
files = set()
for entry in entries:
    path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    if path.startswith(roots):
        files.add(path)
print("\n".join(sorted(files)))
PY
)
if [ ${#files[@]} -eq 0 ]; then
    echo "lint.sh: no sources of src/ or wexo/ in $dir/compile_commands.json" >&2
    exit 2
fi

status=0
echo "=== clang-tidy (${#files[@]} files)"
# Findings are errors (WarningsAsErrors in .clang-tidy): any makes its clang-tidy fail, and
# xargs then fails too.
printf '%s\0' "${files[@]}" |
    xargs -0 -n1 -P"$jobs" clang-tidy -p "$dir" --quiet 2> >(grep -v ' warnings\? generated\.$' >&2) ||
    status=1

echo "=== cppcheck"
includes=()
for d in "$top"/src/*/ "$top/wexo/include"; do
    d=${d%/}
    includes+=(-I "${d#"$top"/}")
done
# From the top, so that the file names match those of the suppressions.
cd "$top" || exit 2
# QTEST_SET_MAIN_SOURCE_PATH comes from a Qt header that cppcheck is not given; --force keeps
# every configuration checked although one macro is defined. Qt's and the system's headers are
# described by cppcheck's library files instead. A suppression that no longer matches anything
# counts as a finding too, so that none outlives its reason.
cppcheck --std=c++17 --language=c++ --library=qt --library=googletest --library=posix \
    -DQTEST_SET_MAIN_SOURCE_PATH= --force \
    --enable=warning,style,performance,portability,information --inline-suppr \
    --suppressions-list="$top/.cppcheck-suppressions" --error-exitcode=1 -q \
    --template='{file}:{line}: {severity}: {message} [{id}]' \
    "${includes[@]}" src wexo || status=1

if [ $status -eq 0 ]; then
    echo "lint: clean"
else
    echo "lint: findings above" >&2
fi
exit $status
