#!/usr/bin/env bash
# An administrator adds an account to a password organisation; its owner opens the one-time link
# in the browser page, chooses a password there and signs in with it in the real program. The link
# is refused the second time.
source "$(dirname "$0")/lib.sh"
start_desktop
start_server

admin_email=$(credential orvane.lumetra administrator email)
admin_password=$(credential orvane.lumetra administrator password)
[ -n "$admin_email" ] && [ "$admin_email" != null ] || fail "no seeded host administrator"

api() {  # api METHOD PATH [JSON] [TOKEN]: the answer's body; the status in $E2E_TMP/status
  local args=(-s --cacert "$ORVANE_STATE/ca.pem" -o "$E2E_TMP/body" -w '%{http_code}' -X "$1")
  [ -n "${3:-}" ] && args+=(-H 'Content-Type: application/json' --data-binary "$3")
  [ -n "${4:-}" ] && args+=(-H "Authorization: Bearer $4")
  curl "${args[@]}" "$API$2" >"$E2E_TMP/status"
  cat "$E2E_TMP/body"
}
status() { cat "$E2E_TMP/status"; }

admin_token=$(api POST /api/v1/auth/login "$(jq -nc --arg e "$admin_email" --arg p "$admin_password" \
  '{organisation: "orvane.lumetra", email: $e, password: $p}')" | jq -r .token)
[ "$(status)" = 200 ] || fail "the administrator could not sign in"

email="pia.new@northwind.example"
password="pia's own password"
answer=$(api POST /api/v1/organisations/northwind/users "$(jq -nc --arg e "$email" \
  '{firstName: "Pia", lastName: "New", email: $e, position: "", role: "user", enabled: true}')" "$admin_token")
[ "$(status)" = 201 ] || fail "adding the account answered $(status)"
link=$(jq -r '.invitationLink // empty' <<<"$answer")
case "$link" in
  "$API/sso/set-password?invitation="?*) ;;
  *) fail "the add answer carries no set-password link: $answer" ;;
esac
token=${link#*invitation=}

# The browser page: a form to fetch, and the form to send as a browser sends it.
page=$(curl -s --cacert "$ORVANE_STATE/ca.pem" -w '\n%{http_code}' "$link")
[ "$(tail -n1 <<<"$page")" = 200 ] || fail "the set-password page answered $(tail -n1 <<<"$page")"
grep -q 'name="confirmation"' <<<"$page" || fail "the page has no confirmation field"
set_password() {
  curl -s --cacert "$ORVANE_STATE/ca.pem" -o "$E2E_TMP/page" -w '%{http_code}' -H "Origin: $API" \
    --data-urlencode "invitation=$token" --data-urlencode "password=$1" --data-urlencode "confirmation=$1" \
    "$API/sso/set-password"
}
[ "$(set_password "short")" = 400 ] || fail "a short password was taken"
grep -q "at least 12 characters" "$E2E_TMP/page" || fail "no message for a short password"
[ "$(set_password "$password")" = 200 ] || fail "the password was not set: $(cat "$E2E_TMP/page")"
[ "$(set_password "someone else's now")" = 404 ] || fail "the link was taken a second time"
grep -q "Link not valid" "$E2E_TMP/page" || fail "the second use says nothing"
[ "$(curl -s --cacert "$ORVANE_STATE/ca.pem" -o /dev/null -w '%{http_code}' "$link")" = 404 ] ||
  fail "the spent link still shows its form"
"$ORVANE_SERVER" credentials --state "$ORVANE_STATE" --port "$PORT" | jq -e '.invitations | length == 0' >/dev/null ||
  fail "the spent link is still listed"
grep -qaF -- "$token" "$E2E_TMP/server.log" "$ORVANE_STATE"/workspace.sqlite* && fail "the token is kept in the clear"

# The owner signs in with the chosen password in the program.
start_client
sign_in_with_password northwind "$email" "$password" "the new account did not sign in with its password"
shot invitation-signed-in
wait_for 10 has_session_record || fail "no session record after the sign-in"
me=$(api GET /api/v1/auth/me "" "$(session_record | jq -r .token)")
[ "$(jq -r .email <<<"$me")" = "$email" ] || fail "signed in as someone else: $me"
stop_client
echo "invitation: ok"
