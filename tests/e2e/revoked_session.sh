#!/usr/bin/env bash
# A session revoked on the server signs the program out within one check period (30 seconds).
source "$(dirname "$0")/lib.sh"
start_desktop
start_server
email=$(credential northwind user email)
password=$(credential northwind user password)
start_client
wait_for 20 signed_out || fail "the sign-in card did not appear"
focus_window
type_text "northwind"
key Return
wait_for 20 password_step || fail "the password step did not appear"
type_text "$email"
key Tab
type_text "$password"
key Return
wait_for 20 signed_in || fail "password sign-in failed"
"$ORVANE_SERVER" revoke --state "$ORVANE_STATE" --email "$email" >/dev/null || fail "revoke failed"
wait_for 40 signed_out || fail "the revoked session was not noticed within one check period"
shot session-expired
wait_for 10 bash -c '! grep -q "\"expiresAt\"" "$XDG_DATA_HOME/keyrings/login.keyring"' || fail "the session record was not removed"
stop_client
echo "revoked_session: ok"
