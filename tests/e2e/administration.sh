#!/usr/bin/env bash
# Administration with two programs side by side: a host administrator creates a client
# organisation with a logo and adds a user to another one; ending the sessions of a user signed in
# on a second profile brings that program back to sign-in within one check; a staff user who
# removes their own access to a project is back on the tabs without it.
E2E_SCREEN=2700x800x24
source "$(dirname "$0")/lib.sh"
start_desktop
start_profile peer
start_server

admin_email=$(credential orvane.lumetra administrator email)
admin_password=$(credential orvane.lumetra administrator password)
user_id=$(credential northwind user id)
user_email=$(credential northwind user email)
user_password=$(credential northwind user password)
staff_email=$(credential orvane.lumetra user email)
staff_password=$(credential orvane.lumetra user password)

# The administrator's window stays at (10, 10), where the points below are measured; the peer's
# window stands right of it, PEER pixels further on.
PEER=1390
click_at() { xdotool mousemove --sync "$1" "$2" click 1; }
peer_click() { click_at $(($1 + PEER)) "$2"; }
colour_at() { "$GRAB" "$SHOTS/probe.png" "$1" "$2"; }
peer_window() { window_of "$PROFILE_PID"; }
focus_peer() { xdotool windowfocus --sync "$(peer_window)"; }
peer_signed_in() { [ "$(colour_at $((300 + PEER)) 16)" = "#ffffff" ]; }
peer_signed_out() { [ "$(colour_at $((300 + PEER)) 16)" = "#f5f6f8" ]; }
peer_password_step() { [ "$(colour_at $((650 + PEER)) 100)" = "#ffffff" ]; }

# The server's log from a mark on: each step is proved by the requests it made.
mark() { wc -l <"$E2E_TMP/server.log"; }
logged_since() { tail -n +"$(($1 + 1))" "$E2E_TMP/server.log" | grep -q -- "$2"; }
# Waits for the request a step makes; names the step when it is not made.
expect_request() { wait_for 20 logged_since "$1" "$2" || fail "$3"; }

# A visible window of program $1 titled $2 (dialogs are windows of their own).
dialog_of() {
  local title
  title=$(sed 's/[][\.*^$?+(){}|]/\\&/g' <<<"$2")
  xdotool search --all --onlyvisible --pid "$1" --name "^$title\$" | head -n1 | grep .
}
# Shown and holding the keyboard: keys typed before that would go to the window below it.
dialog_focused() {
  local id
  id=$(dialog_of "$1" "$2") && [ "$(xdotool getwindowfocus)" = "$id" ]
}
# The dialogs keep their confirming button last in the bottom row, 24 from the right edge and 20
# from the bottom: a press just inside its right end, wherever the dialog's text put it.
press_confirming() {
  local geometry x y w h
  geometry=$(xdotool getwindowgeometry --shell "$1")
  x=$(sed -n 's/^X=//p' <<<"$geometry")
  y=$(sed -n 's/^Y=//p' <<<"$geometry")
  w=$(sed -n 's/^WIDTH=//p' <<<"$geometry")
  h=$(sed -n 's/^HEIGHT=//p' <<<"$geometry")
  click_at $((x + w - 44)) $((y + h - 39))
}

# The API as a signed-in user sees it: api TOKEN PATH
api() { curl -sf --max-time 10 --cacert "$ORVANE_STATE/ca.pem" -H "Authorization: Bearer $1" "$API$2"; }
token_of() {
  curl -sf --max-time 10 --cacert "$ORVANE_STATE/ca.pem" -H 'Content-Type: application/json' \
    -d "$(jq -nc --arg o "$1" --arg e "$2" --arg p "$3" '{organisation: $o, email: $e, password: $p}')" \
    "$API/api/v1/auth/login" | jq -er .token
}
admin_token=$(token_of orvane.lumetra "$admin_email" "$admin_password") || fail "the administrator cannot sign in through the API"

# --- The user signs in on the second profile.
start_profile_client peer
xdotool windowmove --sync "$(peer_window)" $((10 + PEER)) 10
wait_for 20 peer_signed_out || fail "the peer's sign-in card did not appear"
focus_peer
type_text "northwind"
key Return
wait_for 20 peer_password_step || fail "the peer's password step did not appear"
type_text "$user_email"
key Tab
type_text "$user_password"
key Return
wait_for 20 peer_signed_in || fail "the user did not sign in on the peer"
wait_for 10 profile_has_session_record peer || fail "no session record in the peer's keyring"
[ "$(api "$admin_token" /api/v1/organisations/northwind/users |
  jq --arg id "$user_id" '.users[] | select(.id == $id) | .sessions')" -ge 1 ] ||
  fail "the server holds no session of the peer's user"
# Nothing of the peer reached the administrator's profile.
! grep -q '"expiresAt"' "$XDG_DATA_HOME/keyrings/login.keyring" || fail "the peer's session landed in the test's keyring"

# --- The administrator signs in.
start_client
wait_for 20 signed_out || fail "the sign-in card did not appear"
focus_window
type_text "orvane.lumetra"
key Return
wait_for 20 password_step || fail "the password step did not appear"
type_text "$admin_email"
key Tab
type_text "$admin_password"
key Return
wait_for 20 signed_in || fail "the administrator did not sign in"

# --- A new client organisation, with a landscape logo chosen in the file picker.
logo="$E2E_TMP/kestrel-logo.svg"
printf '%s' '<svg xmlns="http://www.w3.org/2000/svg" width="240" height="80" viewBox="0 0 240 80">' \
  '<rect width="240" height="80" rx="12" fill="#1b6e5a"/><circle cx="40" cy="40" r="22" fill="#f4c542"/>' \
  '<rect x="76" y="30" width="140" height="20" rx="6" fill="#ffffff"/></svg>' >"$logo"
m=$(mark)
click_at 391 102
expect_request "$m" '^GET /api/v1/organisations/own 200' "the Organisations tab did not load"
wait_for 10 eval '[ "$(colour_at 640 244)" = "#ffffff" ]' || fail "the organisations list shows no card"
click_at 1245 170
# The editor's empty name field stands where the list had a card.
wait_for 10 eval '[ "$(colour_at 650 218)" = "#fafbfc" ]' || fail "Add organisation did not open the editor"
click_at 650 218
type_text "Kestrel Foods"
click_at 650 302
type_text "kestrel"
click_at 356 388
wait_for 10 dialog_focused "$CLIENT_PID" Open || fail "Choose logo did not open the file picker"
# Its file-name field takes a full path.
type_text "$logo"
key Return
wait_for 10 eval '! dialog_of "$CLIENT_PID" Open' || fail "the file picker did not take the typed path"
shot administration-organisation-details
# Sign-in through Google: only a domain to give.
click_at 400 87
click_at 640 217
key Down Return
click_at 650 300
type_text "kestrel-foods.example"
m=$(mark)
click_at 362 362
expect_request "$m" '^POST /api/v1/organisations 201' "the new organisation was not saved"
wait_for 10 dialog_of "$CLIENT_PID" "Organisation saved" || fail "no instructions after saving"
shot administration-instructions
press_confirming "$(dialog_of "$CLIENT_PID" "Organisation saved")"
wait_for 10 eval '! dialog_of "$CLIENT_PID" "Organisation saved"' || fail "Done did not close the instructions"
api "$admin_token" /api/v1/organisations | jq -e --arg logo "$(base64 -w0 "$logo")" \
  '[.organisations[] | select(.code == "kestrel")] | length == 1 and (.[0] | .name == "Kestrel Foods"
    and .authentication == "google" and .googleDomain == "kestrel-foods.example"
    and .logoType == "image/svg+xml" and .logoData == $logo)' >/dev/null ||
  fail "the server does not hold the organisation as entered: $(api "$admin_token" /api/v1/organisations | jq -c '.organisations[] | select(.code == "kestrel") | del(.logoData)')"
m=$(mark)
click_at 313 689
expect_request "$m" '^GET /api/v1/organisations/own 200' "closing the editor did not reload the list"

# --- A user added to northwind (a password organisation) through its Users tab.
# Kestrel Foods joins the list, before Lumen Studio: Northwind Traders is the fifth card now.
wait_for 10 settled || true
wait_for 10 eval '[ "$(colour_at 640 628)" = "#ffffff" ]' || fail "the new organisation is not in the list"
# The editor loads the users as it opens, whichever tab shows.
m=$(mark)
click_at 640 628
expect_request "$m" '^GET /api/v1/organisations/northwind/users 200' "the editor of northwind did not load its users"
click_at 497 87
wait_for 10 settled || true
click_at 991 171
wait_for 10 dialog_focused "$CLIENT_PID" "Add user" || fail "Add user did not open the dialog"
type_text "Astrid"
key Tab
type_text "Holm"
key Tab
type_text "astrid.holm@northwind.example"
key Tab
type_text "Analyst"
m=$(mark)
press_confirming "$(dialog_of "$CLIENT_PID" "Add user")"
expect_request "$m" '^POST /api/v1/organisations/northwind/users 201' "the user was not added"
expect_request "$m" '^GET /api/v1/organisations/northwind/users 200' "the users list did not reload after adding"
api "$admin_token" /api/v1/organisations/northwind/users | jq -e '[.users[] | select(.email == "astrid.holm@northwind.example")]
  | length == 1 and (.[0] | .firstName == "Astrid" and .lastName == "Holm" and .position == "Analyst"
    and .role == "user" and .enabled == true)' >/dev/null || fail "the server does not hold the added user as entered"
# The new account has no password yet: its set-password link is shown this once, over the list.
wait_for 10 dialog_of "$CLIENT_PID" "User added" || fail "the added user's link was not shown"
shot administration-invitation
press_confirming "$(dialog_of "$CLIENT_PID" "User added")"
wait_for 10 eval '! dialog_of "$CLIENT_PID" "User added"' || fail "Done did not close the link"
wait_for 10 settled || true
shot administration-users

# --- Ending the sessions of the user signed in on the peer: the second of three cards now.
# The question names the account it acts on.
user_name=$(api "$admin_token" /api/v1/organisations/northwind/users |
  jq -r --arg id "$user_id" '.users[] | select(.id == $id) | .displayName')
click_at 774 516
wait_for 10 dialog_of "$CLIENT_PID" "End all sessions of $user_name?" || fail "End Session asked nothing"
shot administration-end-sessions
m=$(mark)
press_confirming "$(dialog_of "$CLIENT_PID" "End all sessions of $user_name?")"
expect_request "$m" "^POST /api/v1/organisations/northwind/users/$user_id/end-session 200" "End Session did not end the user's sessions"
ended=$SECONDS
[ "$(api "$admin_token" /api/v1/organisations/northwind/users |
  jq --arg id "$user_id" '.users[] | select(.id == $id) | .sessions')" = 0 ] || fail "the user still has sessions"
# One check period is 30 seconds.
wait_for 40 peer_signed_out || fail "the peer was not back at sign-in within one check"
echo "the peer was back at sign-in $((SECONDS - ended)) s after End Session"
logged_since "$m" '^GET /api/v1/auth/me 401' || fail "the peer's check was not refused"
wait_for 10 eval '! profile_has_session_record peer' || fail "the peer's session record stayed"
api "$(session_record | jq -r .token)" /api/v1/auth/me >/dev/null || fail "the administrator's own session ended too"
shot administration-peer-signed-out

# --- A host staff user removes their own access to a project, on the peer.
focus_peer
# The card of the ended session still names northwind and its user.
m=$(mark)
peer_click 580 295
key ctrl+a
type_text "orvane.lumetra"
key Return
expect_request "$m" '^GET /api/v1/auth/options 200' "the peer did not look up the host organisation"
wait_for 10 settled || true
key ctrl+a
type_text "$staff_email"
key Tab
type_text "$staff_password"
key Return
wait_for 20 peer_signed_in || fail "the staff user did not sign in on the peer"
staff_token=$(token_of orvane.lumetra "$staff_email" "$staff_password") || fail "the staff user cannot sign in through the API"
api "$staff_token" /api/v1/projects | jq -e '[.projects[].id] | index("harbour-fleet") != null' >/dev/null ||
  fail "the staff user does not see Fleet Tracker to begin with"
m=$(mark)
peer_click 290 102
expect_request "$m" '^GET /api/v1/projects 200' "the Projects tab did not load the list"
wait_for 10 eval '[ "$(colour_at $((640 + PEER)) 532)" = "#ffffff" ]' || fail "the staff user's list does not show four projects"
# Patient App, Fleet Tracker, Customer Portal, Warehouse Mobile.
m=$(mark)
peer_click 640 340
expect_request "$m" '^GET /api/v1/jira/projects/harbour-fleet/releases 200' "Fleet Tracker's page did not open"
m=$(mark)
peer_click 1253 38
expect_request "$m" '^GET /api/v1/projects/options 200' "Edit project did not open the editor"
wait_for 10 settled || true
m=$(mark)
peer_click 504 653
expect_request "$m" '^GET /api/v1/projects/harbour-fleet/access 200' "Manage staff access did not load the staff"
wait_for 10 settled || true
# Ada Marsh, then Sam Okafor: untick the second row, their own.
peer_click 400 246
peer_click 343 320
wait_for 10 dialog_of "$PROFILE_PID" "Save staff access?" || fail "Save access asked nothing"
shot administration-staff-access
m=$(mark)
press_confirming "$(dialog_of "$PROFILE_PID" "Save staff access?")"
expect_request "$m" '^POST /api/v1/projects/harbour-fleet/access 204' "the staff access was not saved"
saved=$(grep -n '^POST /api/v1/projects/harbour-fleet/access 204' "$E2E_TMP/server.log" | tail -n1 | cut -d: -f1)
expect_request "$saved" '^GET /api/v1/projects 200' "the projects list did not reload after the save"
wait_for 10 peer_signed_in || fail "the staff user is not back on the tabs"
wait_for 10 eval '[ "$(colour_at $((640 + PEER)) 532)" = "#f5f6f8" ]' || fail "the list still shows a fourth card"
[ "$(colour_at $((640 + PEER)) 436)" = "#ffffff" ] || fail "the list lost more than the project"
shot administration-back-on-tabs
api "$staff_token" /api/v1/projects | jq -e '[.projects[].id] | index("harbour-fleet") == null and length == 3' >/dev/null ||
  fail "the staff user still sees Fleet Tracker: $(api "$staff_token" /api/v1/projects | jq -c '[.projects[].id]')"
api "$admin_token" /api/v1/projects/harbour-fleet/access | jq -e --arg admin "$admin_email" \
  '[.users[] | select(.granted) | .email] == [$admin]' >/dev/null || fail "the grants are not the administrator's alone"

stop_client
echo "administration: ok"
