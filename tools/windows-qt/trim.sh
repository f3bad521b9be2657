#!/usr/bin/env bash
# Copies what keep.txt lists of a Qt install (FROM) into INTO, and leaves out
# the CMake files of the plugins not kept, which would name missing DLLs.
# Usage: trim.sh FROM INTO
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
from=$(cd "$1" && pwd)
into=$2
rm -rf "$into"
mkdir -p "$into"
into=$(cd "$into" && pwd)
cd "$from"
grep -v -e '^#' -e '^$' "$here/keep.txt" | while read -r pattern; do
    for path in $pattern; do
        mkdir -p "$into/$(dirname "$path")"
        cp -a "$path" "$into/$path"
    done
done
cd "$into"
for targets in lib/cmake/*/Qt6*PluginTargets-*.cmake; do
    dll=$(grep -o '/plugins/[^"]*\.dll' "$targets" | head -n 1)
    if [ -n "$dll" ] && [ ! -e ".$dll" ]; then rm -f "${targets%Targets-*.cmake}"*.cmake; fi
done
