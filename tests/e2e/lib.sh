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
# A build configured for another port (a second build folder beside the usual one) says so here.
PORT=${ORVANE_E2E_PORT:-18443}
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
  # A test with two windows side by side sets E2E_SCREEN to a wider screen.
  # -noreset: by default the server resets when its last client goes, and a program started in
  # that moment (the next start after stop_client) cannot connect to the display.
  Xvfb -displayfd 3 -screen 0 "${E2E_SCREEN:-1400x800x24}" -nolisten tcp -noreset 3>"$displayfd" >/dev/null 2>&1 &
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

# From the sign-in card to the signed-in frame, typed as a user does: organisation code, email,
# password, then what to say if the frame does not come.
sign_in_with_password() {
  wait_for 20 signed_out || fail "the sign-in card did not appear"
  focus_window
  type_text "$1"
  key Return
  wait_for 20 password_step || fail "the password step did not appear"
  type_text "$2"
  key Tab
  type_text "$3"
  key Return
  wait_for 20 signed_in || fail "$4"
}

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

# A notification daemon (dunst) on the test's session bus, drawing on the test's display, so start
# it after start_desktop. Notifications stay until they are acted on or closed, however long a
# check takes.
start_notification_daemon() {
  printf '[global]\n    follow = none\n[urgency_low]\n    timeout = 0\n[urgency_normal]\n    timeout = 0\n[urgency_critical]\n    timeout = 0\n' \
    >"$E2E_TMP/dunstrc"
  dunst -config "$E2E_TMP/dunstrc" >"$E2E_TMP/dunst.log" 2>&1 &
  pids+=($!)
  wait_for 20 notification_service_up || fail "the notification daemon did not come up on the bus"
}

notification_service_up() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.Notifications | grep -q 'boolean true'
}

# How many notifications the daemon shows now.
desktop_notifications() { dunstctl count displayed; }

# A second profile of the program's user on the same desktop (call after start_desktop): its own
# HOME and XDG folders, its own runtime folder (where the single-instance socket lives) and its
# own session bus and keyring, so that a second program runs beside the first, sharing nothing.
start_profile() {
  local root="$E2E_TMP/profiles/$1"
  mkdir -p "$root/home/.config" "$root/home/.local/share/keyrings" "$root/run"
  chmod 700 "$root/run"
  printf '[keyring]\ndisplay-name=login\nctime=0\nmtime=0\nlock-on-idle=false\nlock-after=false\n' \
    >"$root/home/.local/share/keyrings/login.keyring"
  printf 'login' >"$root/home/.local/share/keyrings/default"
  dbus-daemon --session --nofork --print-address=3 3>"$root/bus" >/dev/null 2>&1 &
  pids+=($!)
  wait_for 20 grep -q . "$root/bus" || fail "the session bus of profile $1 did not start"
  profile_env "$1"
  # In the foreground (and so in pids), unlike the test's own keyring, which its bus takes along.
  env "${PROFILE_ENV[@]}" gnome-keyring-daemon --foreground --components=secrets >/dev/null 2>&1 &
  pids+=($!)
  wait_for 20 in_profile "$1" secret_service_up || fail "the Secret Service of profile $1 did not come up"
}

# The environment of profile $1 as arguments for env, in PROFILE_ENV.
profile_env() {
  local root="$E2E_TMP/profiles/$1"
  PROFILE_ENV=(-u GNOME_KEYRING_CONTROL -u SSH_AUTH_SOCK HOME="$root/home" XDG_RUNTIME_DIR="$root/run"
    XDG_CONFIG_HOME="$root/home/.config" XDG_DATA_HOME="$root/home/.local/share"
    DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$root/bus")")
}

# Runs a command (a function too) with profile $1's environment, in a subshell.
in_profile() {
  local root="$E2E_TMP/profiles/$1"
  shift
  (
    unset GNOME_KEYRING_CONTROL SSH_AUTH_SOCK
    export HOME="$root/home" XDG_RUNTIME_DIR="$root/run" XDG_CONFIG_HOME="$root/home/.config" \
      XDG_DATA_HOME="$root/home/.local/share" DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$root/bus")"
    "$@"
  )
}

# Starts the program in profile $1 as start_client does in the test's own; its id is left in
# PROFILE_PID (see window_of), its output in $E2E_TMP/profiles/$1/client.log.
start_profile_client() {
  local log="$E2E_TMP/profiles/$1/client.log" frames
  touch "$log"
  frames=$(grep -c '^first frame at' "$log" || true)
  profile_env "$1"
  env "${PROFILE_ENV[@]}" ORVANE_TRACE_STARTUP=1 "$ORVANE_BIN/orvane_lumetra" >>"$log" 2>&1 &
  PROFILE_PID=$!
  pids+=($PROFILE_PID)
  wait_for 30 window_of_viewable "$PROFILE_PID" || fail "no window in profile $1"
  wait_for 30 eval '[ "$(grep -c "^first frame at" "$log" || true)" -gt "$frames" ]' ||
    fail "the window of profile $1 drew no frame"
}

# The main window of the program with id $1.
window_of() { xdotool search --all --onlyvisible --pid "$1" --name '^Orvane Lumetra$' | head -n1 | grep .; }
window_of_viewable() {
  local id
  id=$(window_of "$1") && xwininfo -id "$id" | grep -q 'Map State: IsViewable'
}

# Whether profile $1's Secret Service holds a session record (see session_record).
profile_has_session_record() {
  grep -q '"expiresAt"' "$E2E_TMP/profiles/$1/home/.local/share/keyrings/login.keyring"
}
