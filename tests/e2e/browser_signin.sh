#!/usr/bin/env bash
# A browser sign-in: the program opens the sign-in page in "the browser" (a script that records
# the URL), a scripted browser completes the page, and a second start hands the completion link
# to the first instance, which signs in and stays the only window.
source "$(dirname "$0")/lib.sh"
start_desktop
start_server

# The system browser of this desktop: records what it was asked to open.
mkdir -p "$E2E_TMP/bin"
cat >"$E2E_TMP/bin/xdg-open" <<SCRIPT
#!/usr/bin/env bash
printf '%s\n' "\$1" >>"$E2E_TMP/opened"
SCRIPT
chmod +x "$E2E_TMP/bin/xdg-open"
export PATH="$E2E_TMP/bin:$PATH"

email=$(credential bluepeak user email)
password=$(credential bluepeak user password)
start_client
wait_for 20 signed_out || fail "the sign-in card did not appear"
focus_window
type_text "bluepeak"
key Return
wait_for 20 test -s "$E2E_TMP/opened" || fail "the sign-in page was not opened in the browser"
shot browser-waiting
url=$(head -n1 "$E2E_TMP/opened")
case "$url" in
  "$API/sso/"*returnTo=native*) ;;
  *) fail "unexpected sign-in URL: $url" ;;
esac
attempt=$(sed -n 's/.*[?&]attempt=\([^&]*\).*/\1/p' <<<"$url")

# The scripted browser: loads the page, then posts the form as a user would.
curl -sf --cacert "$ORVANE_STATE/ca.pem" "$url" | grep -q '<form' || fail "the sign-in page has no form"
location=$(curl -s --cacert "$ORVANE_STATE/ca.pem" -o /dev/null -w '%{redirect_url}' -H "Origin: $API" \
  --data-urlencode "attempt=$attempt" --data-urlencode "returnTo=native" \
  --data-urlencode "email=$email" --data-urlencode "password=$password" "$API/sso/sign-in")
[ "$location" = "orvane-lumetra://auth/complete" ] || fail "the page did not hand back to the app: $location"

# The desktop starts the program with the link; that start hands it over and ends at once.
windows_before=$(xdotool search --onlyvisible --name '^Orvane Lumetra$' | wc -l)
timeout 60 "$ORVANE_BIN/orvane_lumetra" "orvane-lumetra://auth/complete" || fail "the second start did not end with 0"
wait_for 10 signed_in || fail "the first instance did not sign in after the completion link"
shot browser-signed-in
[ "$(xdotool search --onlyvisible --name '^Orvane Lumetra$' | wc -l)" = "$windows_before" ] || fail "the second start opened a window"
kill -0 "$CLIENT_PID" || fail "the first instance ended"
wait_for 10 has_session_record || fail "no session record after the browser sign-in"

# Links that are not the completion link, and oversized input, change nothing and crash nothing.
# A later start ends only once the first instance has taken its message, so the checks can follow.
timeout 60 "$ORVANE_BIN/orvane_lumetra" "orvane-lumetra://auth/complete?x=1" || fail "forwarding a foreign link failed"
timeout 60 "$ORVANE_BIN/orvane_lumetra" "$(head -c 100000 /dev/zero | tr '\0' 'a')" || fail "forwarding an oversized link failed"
kill -0 "$CLIENT_PID" || fail "the first instance ended after odd links"
signed_in || fail "odd links changed the session"
stop_client
echo "browser_signin: ok"
