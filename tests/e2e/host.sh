#!/usr/bin/env bash
# The program itself: its window, one instance per user (also after a crash), and a clear
# failure when the module is missing.
source "$(dirname "$0")/lib.sh"
start_desktop
start_server

# Without data/app.so beside it the program says so in one line and ends with 1.
mkdir -p "$E2E_TMP/bare"
cp "$ORVANE_BIN/orvane_lumetra" "$E2E_TMP/bare/"
set +e
"$E2E_TMP/bare/orvane_lumetra" >"$E2E_TMP/bare.out" 2>"$E2E_TMP/bare.err"
code=$?
set -e
[ "$code" = 1 ] || fail "a missing module ended with $code"
[ "$(grep -vc 'QStandardPaths' "$E2E_TMP/bare.err")" = 1 ] || fail "a missing module wrote: $(cat "$E2E_TMP/bare.err")"
[ ! -s "$E2E_TMP/bare.out" ] || fail "a missing module wrote to standard output"

start_client
geometry=$(xdotool getwindowgeometry "$(window_id)")
grep -q 'Position: 10,10' <<<"$geometry" || fail "window not at (10, 10): $geometry"
grep -q 'Geometry: 1280x720' <<<"$geometry" || fail "window not 1280 x 720: $geometry"

# A second start without a link only raises the first one.
timeout 60 "$ORVANE_BIN/orvane_lumetra" || fail "a second start did not end with 0"
[ "$(xdotool search --onlyvisible --name '^Orvane Lumetra$' | wc -l)" = 1 ] || fail "a second start opened another window"

# After a crash the socket and lock are left behind; the next start owns them again.
kill -9 "$CLIENT_PID"
wait "$CLIENT_PID" 2>/dev/null || true
wait_for 5 bash -c '! xdotool search --onlyvisible --name "^Orvane Lumetra$"' || fail "the crashed window stayed"
start_client
kill -0 "$CLIENT_PID" || fail "the start after a crash did not stay up"
[ "$(xdotool search --onlyvisible --name '^Orvane Lumetra$' | wc -l)" = 1 ] || fail "no single window after a crash"
stop_client
echo "host: ok"
