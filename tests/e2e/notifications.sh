#!/usr/bin/env bash
# Notifications end to end: host staff send one for a project through the API; the program of a
# user of that project's client shows it within one poll, and, with desktop delivery enabled, on
# the desktop (dunst); activating it there opens the panel; signing out takes it off the desktop.
source "$(dirname "$0")/lib.sh"
start_desktop
start_notification_daemon
start_server

# Every Notify call on the bus, to check what reaches the desktop.
dbus-monitor --session "type='method_call',interface='org.freedesktop.Notifications',member='Notify'" \
  >"$E2E_TMP/notify.log" 2>&1 &
pids+=($!)

api() { # api METHOD PATH [JSON] [TOKEN]: the answer's body; fails on a status outside 200-299
  local args=(-sS --fail-with-body --cacert "$ORVANE_STATE/ca.pem" -H 'Accept: application/json')
  [ -n "${4:-}" ] && args+=(-H "Authorization: Bearer $4")
  [ "$1" = POST ] && args+=(-X POST -H 'Content-Type: application/json' --data-binary "$3")
  curl "${args[@]}" "$API$2"
}
sign_in_api() { # sign_in_api ORGANISATION ROLE: a bearer token
  local email password
  email=$(credential "$1" "$2" email)
  password=$(credential "$1" "$2" password)
  api POST /api/v1/auth/login "$(jq -nc --arg o "$1" --arg e "$email" --arg p "$password" \
    '{organisation: $o, email: $e, password: $p}')" | jq -r .token
}
# send TITLE MESSAGE BODY: host staff preview the project's recipients, confirm them and send.
send() {
  local target recipients request
  target='{"targetType":"project","targetId":"northwind-portal"}'
  recipients=$(api POST /api/v1/notifications/preview "$target" "$host_token" | jq -c '[.recipients[].id]')
  request=$(cat /proc/sys/kernel/random/uuid)
  api POST /api/v1/notifications/send "$(jq -nc --argjson r "$recipients" --arg id "$request" \
    --arg t "$1" --arg m "$2" --arg b "$3" \
    '{targetType: "project", targetId: "northwind-portal", severity: "warning", title: $t, message: $m,
      body: $b, recipients: $r, requestId: $id}')" "$host_token" >/dev/null || fail "the send was refused"
}

host_token=$(sign_in_api orvane.lumetra administrator)
[ -n "$host_token" ] && [ "$host_token" != null ] || fail "host staff could not sign in"
email=$(credential northwind user email)
password=$(credential northwind user password)
client_id=$(api POST /api/v1/notifications/preview '{"targetType":"project","targetId":"northwind-portal"}' "$host_token" |
  jq -r --arg e "$email" '.recipients[] | select(.email == $e) | .id')
[ -n "$client_id" ] || fail "the northwind user is no recipient of the project"

start_client
sign_in_with_password northwind "$email" "$password" "sign-in failed"
lists() { grep -c '^GET /api/v1/notifications 200' "$E2E_TMP/server.log" || true; }
wait_for 20 eval '[ "$(lists)" -ge 1 ]' || fail "the bell did not load the inbox"

# The bell sits at the header's right end (the window's origin is (10, 10)); its panel takes the
# keyboard on its first row, and the enable button comes before the list.
# (The name search also finds the main window, so each window's own name is checked.)
panel_shown() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$CLIENT_PID" --name '^Notifications$'); do
    [ "$(xdotool getwindowname "$w")" = Notifications ] && return 0
  done
  return 1
}
click_at() { xdotool mousemove --sync "$1" "$2" click 1; }
panel_shown && fail "a panel is shown before the bell was pressed"
click_at 1246 46
wait_for 20 panel_shown || fail "the bell did not open the panel"
key shift+Tab space
sleep 1
shot notifications-panel-enabled
key Escape
wait_for 10 eval '! panel_shown' || fail "Escape did not close the panel"
[ "$(desktop_notifications)" = 0 ] || fail "notifications reached the desktop before anything new arrived"

# Sent now: within one poll (15 s) the program lists it and raises it on the desktop.
before=$(lists)
send "Maintenance tonight" "The portal is down from 22:00 to 23:00." "The long explanation stays in the app."
wait_for 25 eval '[ "$(desktop_notifications)" -ge 1 ]' || fail "no desktop notification within one poll"
[ "$(lists)" -gt "$before" ] || fail "the desktop notification came without a poll"
[ "$(desktop_notifications)" = 1 ] || fail "more than the one new notification on the desktop"
grep -q 'string "Orvane"' "$E2E_TMP/notify.log" || fail "the notification is not from Orvane"
grep -q 'string "Maintenance tonight"' "$E2E_TMP/notify.log" || fail "the desktop shows another title"
grep -q 'string "The portal is down from 22:00 to 23:00."' "$E2E_TMP/notify.log" || fail "the desktop shows another text"
grep -q 'string "Open notifications"' "$E2E_TMP/notify.log" || fail "no default action named Open notifications"
! grep -q 'long explanation' "$E2E_TMP/notify.log" || fail "the body reached the desktop"
shot notifications-desktop

# Activating it (its default action) opens the panel.
dunstctl action 0
wait_for 20 panel_shown || fail "activating the desktop notification did not open the panel"
shot notifications-activated
key Escape
wait_for 10 eval '! panel_shown' || fail "Escape did not close the panel"

# Another one is on the desktop when the user signs out: it goes with the session.
shown=$(desktop_notifications)
send "Release 2.4 is out" "Faster exports and a new dashboard." ""
wait_for 25 eval '[ "$(desktop_notifications)" -gt "$shown" ]' || fail "the second notification did not reach the desktop"
grep -q 'string "Release 2.4 is out"' "$E2E_TMP/notify.log" || fail "the second notification shows another title"
# The user menu is a window of its own: keys pressed before it shows go to the window below.
client_windows() { xdotool search --all --onlyvisible --pid "$CLIENT_PID" --name '' | wc -l; }
windows=$(client_windows)
click_at 1190 46
wait_for 20 eval '[ "$(client_windows)" -gt "$windows" ]' || fail "the user menu did not open"
key Down Return
wait_for 20 signed_out || fail "logout did not reach the sign-in card"
wait_for 10 eval '[ "$(desktop_notifications)" = 0 ]' || fail "signing out left the notification on the desktop"
stop_client
echo "notifications: ok"
