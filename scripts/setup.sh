#!/usr/bin/env bash
# Installs what Parlo needs on Debian 12 (skipping what is already there),
# then the page, simulator and workflow-check packages from their lock files.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

mapfile -t wanted < <(grep -v '^\s*#' "$PARLO_ROOT/scripts/deps.txt" | sed '/^\s*$/d')
missing=()
for pkg in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$pkg")
    fi
done
# Node.js and npm come either from Debian or from a Node.js distribution that
# bundles npm; only ask apt for them when the commands are missing.
if ! command -v node >/dev/null 2>&1; then missing+=(nodejs); fi
if ! command -v npm >/dev/null 2>&1; then missing+=(npm); fi
if [ ${#missing[@]} -gt 0 ]; then
    say "installing Debian packages: ${missing[*]}"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
else
    say "Debian packages: all present"
fi

for dir in tools/discord-sim tools/workflow-check; do npm_install "$dir"; done
