#!/usr/bin/env bash
# Builds the Debian package build/release/parlo_<version>_amd64.deb: installs
# what the build needs, builds the pages and the program (release preset) and
# packs it with CPack. Install it with: sudo apt install ./build/release/parlo_*_amd64.deb
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
"$PARLO_ROOT/scripts/setup.sh"
"$PARLO_ROOT/scripts/build.sh" release --target parlo
say "packing the Debian package"
cd "$PARLO_ROOT"
rm -f build/release/parlo_*_amd64.deb
cpack --preset release >/dev/null
say "package: $(ls build/release/parlo_*_amd64.deb)"
