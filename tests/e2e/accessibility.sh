#!/usr/bin/env bash
# Walks every main screen through the desktop's accessibility bus, as a screen reader reads it:
# names and roles, the reading order of the signed-in frame and the announced sign-in error (the
# rules are in accessibility_walk.py). The tree of each screen goes to the log and to
# $SHOTS/accessibility/.
source "$(dirname "$0")/lib.sh"
start_desktop
start_server

# The accessibility bus as a desktop session starts it: the launcher owns org.a11y.Bus on the
# session bus and starts the registry on its own bus when the first client asks for it.
# Asked first whether the name has an owner: a call to it would have D-Bus start a second launcher.
a11y_bus_up() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus | grep -q 'boolean true' &&
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress | grep -q 'string "unix:'
}
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$E2E_TMP/a11y-bus.log" 2>&1 &
pids+=($!)
wait_for 20 a11y_bus_up || fail "the accessibility bus did not come up"

export WALK_EMAIL WALK_PASSWORD
WALK_EMAIL=$(credential orvane.lumetra administrator email)
WALK_PASSWORD=$(credential orvane.lumetra administrator password)
[ -n "$WALK_EMAIL" ] && [ "$WALK_EMAIL" != null ] || fail "no seeded host administrator"

export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
start_client
wait_for 20 signed_out || fail "the sign-in card did not appear"
focus_window
WALK_WINDOW=$(window_id) /usr/bin/python3 "$(dirname "$0")/accessibility_walk.py" --trees "$SHOTS/accessibility" "$@" ||
  fail "the accessibility walk failed"
stop_client
echo "accessibility: ok"
