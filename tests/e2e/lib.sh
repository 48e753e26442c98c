# Shared by the end-to-end tests: a private desktop (Xvfb, D-Bus session, Secret Service), the
# local workspace server and the real program. Sourced; expects ORVANE_BIN, ORVANE_SERVER,
# ORVANE_STATE and ORVANE_SRC from CTest.
set -euo pipefail

E2E_TMP=$(mktemp -d)
export HOME="$E2E_TMP/home"
export XDG_RUNTIME_DIR="$E2E_TMP/run"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME/keyrings"
chmod 700 "$XDG_RUNTIME_DIR"
SHOTS="${ORVANE_SHOTS:-$(dirname "$ORVANE_STATE")/e2e-shots}"
mkdir -p "$SHOTS"
GRAB="$(dirname "$ORVANE_STATE")/tests/screen_grab"
PORT=18443
API="https://localhost:$PORT"
pids=()

cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$E2E_TMP"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  [ -n "${DISPLAY:-}" ] && "$GRAB" "$SHOTS/failure-$(basename "$0" .sh).png" >/dev/null 2>&1 || true
  [ -f "$E2E_TMP/server.log" ] && tail -20 "$E2E_TMP/server.log" >&2
  [ -f "$E2E_TMP/client.log" ] && tail -20 "$E2E_TMP/client.log" >&2
  exit 1
}

# Waits up to $1 seconds for the command in the remaining arguments to succeed.
wait_for() {
  local limit=$1
  shift
  local deadline=$((SECONDS + limit))
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.2
  done
}

# An unlocked keyring for this test only: its plain-text form needs no password prompt, so the
# stored record can be read back from the file.
start_desktop() {
  printf '[keyring]\ndisplay-name=login\nctime=0\nmtime=0\nlock-on-idle=false\nlock-after=false\n' \
    >"$XDG_DATA_HOME/keyrings/login.keyring"
  printf 'login' >"$XDG_DATA_HOME/keyrings/default"
  eval "$(gnome-keyring-daemon --start --components=secrets 2>/dev/null)"
  wait_for 20 secret_service_up || fail "the Secret Service did not come up on the bus"
  local displayfd="$E2E_TMP/display"
  # -noreset: by default the server resets when its last client goes, and a program started in
  # that moment (the next start after stop_client) cannot connect to the display.
  Xvfb -displayfd 3 -screen 0 1400x800x24 -nolisten tcp -noreset 3>"$displayfd" >/dev/null 2>&1 &
  pids+=($!)
  wait_for 20 grep -qx '[0-9]\+' "$displayfd" || fail "Xvfb did not report its display"
  export DISPLAY=":$(head -n1 "$displayfd")"
  # Reporting the display is not yet serving it (seen on a loaded machine): a client must get
  # an answer first.
  wait_for 20 xdpyinfo || fail "the display $DISPLAY does not answer"
}

secret_service_up() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets | grep -q 'boolean true'
}

start_server() {
  rm -rf "$ORVANE_STATE"
  mkdir -p "$ORVANE_STATE"
  "$ORVANE_SERVER" --state "$ORVANE_STATE" --port $PORT "$@" >"$E2E_TMP/server.log" 2>&1 &
  pids+=($!)
  SERVER_PID=$!
  # The line comes before the server accepts; an answer over TLS with this run's CA proves it is
  # this server that serves, not one left over on the port.
  wait_for 30 server_answers || fail "server did not start"
}

# Any HTTP status will do (there may be no release to offer).
server_answers() {
  kill -0 "$SERVER_PID" &&
    curl -s --max-time 5 --cacert "$ORVANE_STATE/ca.pem" -o /dev/null -w '%{http_code}' \
      "$API/downloads/windows/latest.json" | grep -qv '^000$'
}

# The seeded credentials: credential ORGANISATION ROLE FIELD
credential() {
  "$ORVANE_SERVER" credentials --state "$ORVANE_STATE" |
    jq -r --arg org "$1" --arg role "$2" --arg field "$3" \
      '[.users[] | select(.organisation == $org and .role == $role)][0][$field]'
}

# Started means: its own window is mapped and viewable, and it has drawn its first frame (the
# program reports that on standard error when asked to).
start_client() {
  touch "$E2E_TMP/client.log"
  local frames
  frames=$(first_frames)
  ORVANE_TRACE_STARTUP=1 "$ORVANE_BIN/orvane_lumetra" "$@" >>"$E2E_TMP/client.log" 2>&1 &
  CLIENT_PID=$!
  pids+=($CLIENT_PID)
  wait_for 30 window_viewable || fail "no window"
  wait_for 30 drew_frame_since "$frames" || fail "the window drew no frame"
}

first_frames() { grep -c '^first frame at' "$E2E_TMP/client.log" || true; }
drew_frame_since() { [ "$(first_frames)" -gt "$1" ]; }

# The window of the client started last (a window of an earlier start may still be going away).
window_id() { xdotool search --all --onlyvisible --pid "$CLIENT_PID" --name '^Orvane Lumetra$' | head -n1 | grep .; }
# (Without an id xwininfo would wait for a click to choose a window.)
window_viewable() {
  local id
  id=$(window_id) && xwininfo -id "$id" | grep -q 'Map State: IsViewable'
}
client_window_gone() { ! xdotool search --all --pid "$CLIENT_PID" --name '^Orvane Lumetra$' >/dev/null; }

stop_client() {
  kill "$CLIENT_PID" 2>/dev/null || true
  wait "$CLIENT_PID" 2>/dev/null || true
  wait_for 10 client_window_gone || fail "the window stayed after the program ended"
}

focus_window() { xdotool windowactivate --sync "$(window_id)" 2>/dev/null || xdotool windowfocus --sync "$(window_id)"; }

type_text() { xdotool type --delay 15 -- "$1"; }
key() { xdotool key --delay 30 "$@"; }

# The colour of the window's top band: the signed-in header is the surface colour, the
# signed-out screens show the window background there.
top_band() { "$GRAB" "$SHOTS/probe.png" 300 16; }
signed_in() { [ "$(top_band)" = "#ffffff" ]; }
signed_out() { [ "$(top_band)" = "#f5f6f8" ]; }
# The password step makes the centred sign-in card taller: its top edge rises above this point.
password_step() { [ "$("$GRAB" "$SHOTS/probe.png" 650 100)" = "#ffffff" ]; }

# Nothing on the screen changes between two grabs a moment apart.
settled() {
  "$GRAB" "$E2E_TMP/settle-1.png" >/dev/null
  sleep 0.3
  "$GRAB" "$E2E_TMP/settle-2.png" >/dev/null
  cmp -s "$E2E_TMP/settle-1.png" "$E2E_TMP/settle-2.png"
}

# A picture for people to look at, taken once the screen has stopped changing (a blinking caret
# may keep it from ever doing so; then it is taken anyway).
shot() {
  wait_for 5 settled || true
  "$GRAB" "$SHOTS/$1.png" >/dev/null
}

# The session record the program keeps in the Secret Service, read through the keyring file.
session_record() {
  awk '/^\[/{section=$0} /^secret=/{sub(/^secret=/,""); print}' "$XDG_DATA_HOME/keyrings/login.keyring" |
    grep '"expiresAt"' | tail -n1
}
has_session_record() { session_record | jq -e '.token | type == "string"' >/dev/null; }
