#!/usr/bin/env bash
# Checks that every include under src/ points down the layer order: a file
# may include files of its own layer and of the layers before it, never of a
# layer after it. A file's layer is its folder under src/ (per-OS subfolders
# belong to the folder that holds them). Prints each upward include and fails.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../src"

# The layer order, lowest first: the first column of cmake/layers.txt.
layers="$(grep -v '^#' ../cmake/layers.txt | awk 'NF { print $1 }')"

find . -type f \( -name '*.hpp' -o -name '*.cpp' -o -name '*.h' \) | sed 's|^\./||' | sort |
    xargs grep -H '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' /dev/null |
    awk -v layers="$layers" '
        BEGIN { n = split(layers, names, "\n"); count = 0
                for (i = 1; i <= n; i++) if (names[i] != "") order[++count] = names[i] }
        function rank(path,   i) {
            for (i = 1; i <= count; i++) if (index(path, order[i] "/") == 1) return i
            return 0
        }
        {
            file = substr($0, 1, index($0, ":") - 1)
            target = $0; sub(/^[^"]*"/, "", target); sub(/".*$/, "", target)
            own = rank(file); theirs = rank(target)
            if (own == 0 && file != "main.cpp" && !(file in reported)) {
                print file ": in no layer (add its folder to cmake/layers.txt)"; reported[file] = 1; bad = 1
            }
            if (own > 0 && theirs > own) {
                print file ": includes \"" target "\" from " order[theirs] "/, above " order[own] "/"; bad = 1
            }
        }
        END { if (!bad) print "layers: every include points down"; exit bad }'
