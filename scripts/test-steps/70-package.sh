# The Debian package: built from the release preset (already built by the
# full-program step, which runs the same objects), checked by lintian,
# desktop-file-validate and appstreamcli, then unpacked into a temporary root
# whose program runs the headless demo against the simulator, with the window
# class its desktop entry names and its icon.
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"
cd "$PARLO_ROOT"
"$PARLO_ROOT/scripts/package.sh"
deb="$(ls build/release/parlo_*_amd64.deb)"
id=com.tamber.parlo
root="$(mktemp -d "${TMPDIR:-/tmp}/parlo-package.XXXXXX")"
trap 'rm -rf "$root"' EXIT

say "lintian $(basename "$deb")"
lintian --fail-on error "$deb"
dpkg-deb -x "$deb" "$root/unpacked"
desktop-file-validate "$root/unpacked/usr/share/applications/$id.desktop"
appstreamcli validate --no-net "$root/unpacked/usr/share/metainfo/$id.metainfo.xml"
for file in usr/bin/parlo usr/share/icons/hicolor/{128x128,256x256,512x512}/apps/$id.png \
            usr/share/icons/hicolor/scalable/apps/$id.svg; do
    [ -f "$root/unpacked/$file" ] || { say "the package lacks /$file"; exit 1; }
done
# The windows are Qt Widgets: nothing of a web engine is needed.
depends="$(dpkg-deb -f "$deb" Depends)"
if grep -qi "webengine\|webchannel" <<<"$depends"; then
    say "the package depends on a web engine: $depends"; exit 1
fi
# The shipped program carries the shipped token endpoints, never the test
# program's (which share its objects).
if grep -qaF "sim-certs/ca.pem" "$root/unpacked/usr/bin/parlo"; then
    say "the packaged program holds the test program's certificate authority"; exit 1
fi
# Nor the test program's inspection of its windows.
if grep -qaF "inspection: cannot listen at" "$root/unpacked/usr/bin/parlo"; then
    say "the packaged program holds the test program's inspection"; exit 1
fi
# A distributor's `cmake --install` puts the same files in place.
DESTDIR="$root/installed" cmake --install build/release --prefix /usr >/dev/null
if ! diff <(cd "$root/unpacked" && find . -type f | sort) <(cd "$root/installed" && find . -type f | sort); then
    say "cmake --install and the package hold different files"; exit 1
fi

say "the unpacked program runs the headless demo"
wm_class="$(sed -n 's/^StartupWMClass=//p' "$root/unpacked/usr/share/applications/$id.desktop")"
PARLO_BINARY="$root/unpacked/usr/bin/parlo" PARLO_DEMO_WM_CLASS="$wm_class" \
    "$PARLO_ROOT/scripts/start.sh" --headless --shots "$root/shots"
