#!/usr/bin/env bash
# The Debian package: built from the release configuration with scripts/package, checked by
# lintian, appstreamcli (when installed) and desktop-file-validate, unpacked into a temporary root
# and started from there through its launcher until its window shows.
# The compiler cache is the user's, found before lib.sh gives the test a home of its own.
export CCACHE_DIR=${CCACHE_DIR:-$(ccache -k cache_dir 2>/dev/null || true)}
[ -n "$CCACHE_DIR" ] || unset CCACHE_DIR
source "$(dirname "$0")/lib.sh"

# Its own release build folder inside the test build, kept between runs so only changes rebuild.
deb=$(bash "$ORVANE_SRC/scripts/package" --build-dir "$(dirname "$ORVANE_STATE")/package" --out "$E2E_TMP") ||
  fail "scripts/package failed"
[ -f "$deb" ] || fail "scripts/package named no package: $deb"
echo "package: $deb"

# lintian: no errors (its warnings and notes are shown, not failed on).
lintian --fail-on error --display-info "$deb" 2>&1 | tee "$E2E_TMP/lintian.txt" ||
  fail "lintian reported errors"
! grep -q '^E:' "$E2E_TMP/lintian.txt" || fail "lintian reported errors"

version=$(dpkg-deb -f "$deb" Version)
depends=$(dpkg-deb -f "$deb" Depends)
[ "$version" = "$(sed -n 's/^set(ORVANE_VERSION "\([^"]*\)".*/\1/p' "$ORVANE_SRC/CMakeLists.txt")" ] ||
  fail "the package's version $version is not the build's"
# Computed from the binaries (the vault library only the module links), plus the ones named by hand.
for dep in libqt6widgets libqt6keychain fonts-manrope; do
  grep -q "$dep" <<<"$depends" || fail "Depends lacks $dep: $depends"
done

root=$E2E_TMP/root
dpkg-deb -x "$deb" "$root"
app=$root/usr/lib/orvane-lumetra
for file in usr/share/applications/orvane-lumetra.desktop usr/share/metainfo/example.orvane_lumetra.OrvaneLumetra.metainfo.xml \
  usr/share/icons/hicolor/scalable/apps/orvane-lumetra.svg usr/share/man/man1/orvane-lumetra.1.gz \
  usr/share/doc/orvane-lumetra/copyright usr/lib/orvane-lumetra/data/app.so; do
  [ -f "$root/$file" ] || fail "the package has no $file"
done
desktop-file-validate "$root/usr/share/applications/orvane-lumetra.desktop" || fail "desktop-file-validate"
grep -qx 'MimeType=x-scheme-handler/orvane-lumetra;' "$root/usr/share/applications/orvane-lumetra.desktop" ||
  fail "the desktop entry does not take orvane-lumetra:// links"
# In its default form, which also checks that every address the metainfo names answers.
if command -v appstreamcli >/dev/null; then
  appstreamcli validate "$root/usr/share/metainfo/example.orvane_lumetra.OrvaneLumetra.metainfo.xml" ||
    fail "appstreamcli validate"
fi

# Every hicolor size is a PNG of that size (width and height are the 4-byte words at 16 and 20).
for size in 16 24 32 48 64 128 256 512; do
  png=$root/usr/share/icons/hicolor/${size}x${size}/apps/orvane-lumetra.png
  [ -f "$png" ] || fail "no ${size}x${size} icon"
  [ "$(od -An -tu1 -j16 -N8 "$png" | tr -s ' ' | sed 's/^ //')" = "0 0 $((size >> 8)) $((size & 255)) 0 0 $((size >> 8)) $((size & 255))" ] ||
    fail "the ${size}x${size} icon is not ${size} by ${size}"
done

# The font links resolve once the faces of fonts-manrope are there, as on an installed system.
ln -s /usr/share/fonts "$root/usr/share/fonts"
for face in "$app"/data/assets/fonts/*.ttf; do
  [ -L "$face" ] && [ -f "$face" ] || fail "the font link $(basename "$face") does not reach fonts-manrope"
done

launcher=$root/usr/bin/orvane-lumetra
[ "$(readlink -f "$launcher")" = "$app/orvane_lumetra" ] || fail "the launcher does not lead to the program"
[ "$("$launcher" --version)" = "Orvane Lumetra $version" ] || fail "--version printed: $("$launcher" --version)"

start_desktop
touch "$E2E_TMP/client.log"
ORVANE_TRACE_STARTUP=1 "$launcher" >>"$E2E_TMP/client.log" 2>&1 &
CLIENT_PID=$!
pids+=($CLIENT_PID)
wait_for 30 window_viewable || fail "the unpacked program showed no window"
wait_for 30 drew_frame_since 0 || fail "the unpacked program drew no frame"
shot package-window
# The desktop matches the window to its entry by this class.
wm_class=$(xprop -id "$(window_id)" WM_CLASS)
wm_entry=$(sed -n 's/^StartupWMClass=//p' "$root/usr/share/applications/orvane-lumetra.desktop")
grep -q "\"$wm_entry\"" <<<"$wm_class" || fail "the window's $wm_class does not match StartupWMClass=$wm_entry"
stop_client
echo "package: ok"
