#!/usr/bin/env bash
# Signs in with a password and to the demo organisation against the local server, finds the
# session record in the Secret Service, and comes back signed in after a restart.
source "$(dirname "$0")/lib.sh"
start_desktop
start_server

email=$(credential northwind user email)
password=$(credential northwind user password)
[ -n "$email" ] && [ "$email" != null ] || fail "no seeded northwind user"

start_client
wait_for 20 signed_out || fail "the sign-in card did not appear"
shot signin-card
focus_window
type_text "northwind"
key Return
wait_for 20 password_step || fail "the password step did not appear"
shot password-step
type_text "$email"
key Tab
type_text "$password"
key Return
wait_for 20 signed_in || fail "password sign-in did not reach the signed-in frame"
shot password-signed-in
wait_for 10 has_session_record || fail "no session record in the vault after the password sign-in"
record=$(session_record)
echo "$record" | jq -e 'keys_unsorted == ["token","expiresAt"] and (.expiresAt | test("^[0-9-]+T[0-9:]+\\.[0-9]{3}([0-9]{3})?Z$"))' >/dev/null ||
  fail "unexpected record: $(echo "$record" | jq -c 'keys_unsorted')"
password_token=$(echo "$record" | jq -r .token)
stop_client

# A new start with the stored session is signed in without a prompt.
start_client
wait_for 20 signed_in || fail "the stored session was not restored"
shot restored
stop_client

# Without a stored session the card shows again; the demo organisation needs no credentials.
secret-tool clear server "Orvane Lumetra" || fail "could not clear the stored session"
start_client
wait_for 20 signed_out || fail "the sign-in card did not appear without a stored session"
focus_window
key ctrl+a BackSpace
type_text "demo"
key Return
wait_for 20 signed_in || fail "demo sign-in did not reach the signed-in frame"
shot demo-signed-in
wait_for 10 has_session_record || fail "no session record after the demo sign-in"
[ "$(session_record | jq -r .token)" != "$password_token" ] || fail "the record still holds the password session"
stop_client
echo "signin: ok"
