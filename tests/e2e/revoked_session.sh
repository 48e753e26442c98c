#!/usr/bin/env bash
# A session revoked on the server signs the program out within one check period (30 seconds).
source "$(dirname "$0")/lib.sh"
start_desktop
start_server
email=$(credential northwind user email)
password=$(credential northwind user password)
start_client
sign_in_with_password northwind "$email" "$password" "password sign-in failed"
"$ORVANE_SERVER" revoke --state "$ORVANE_STATE" --email "$email" >/dev/null || fail "revoke failed"
wait_for 40 signed_out || fail "the revoked session was not noticed within one check period"
shot session-expired
wait_for 10 bash -c '! grep -q "\"expiresAt\"" "$XDG_DATA_HOME/keyrings/login.keyring"' || fail "the session record was not removed"
stop_client
echo "revoked_session: ok"
