#!/usr/bin/env bash
# Exercises every endpoint of a real orvane_server over HTTPS with curl, in a fresh state directory.
#   ORVANE_SERVER=path/to/orvane_server server/smoke_test.sh
# Needs bash, curl and openssl only.
set -uo pipefail

server=${ORVANE_SERVER:-$(dirname "$0")/../build/test/out/orvane_server}
port=${ORVANE_SMOKE_PORT:-18471}
state=$(mktemp -d)
origin="https://localhost:$port"
pids=()
failures=0

cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  rm -rf "$state"
}
trap cleanup EXIT

check() {  # check NAME EXPECTED ACTUAL
  if [[ "$2" == "$3" ]]; then echo "ok   $1"; else echo "FAIL $1: expected [$2], got [$3]"; failures=$((failures + 1)); fi
}
contains() {  # contains NAME NEEDLE HAYSTACK
  if [[ "$3" == *"$2"* ]]; then echo "ok   $1"; else echo "FAIL $1: [$2] not in [$3]"; failures=$((failures + 1)); fi
}

# start DIR [args...]: starts a server, waits for its "listening" line (10 s at most).
start() {
  local dir=$1; shift
  "$server" --state "$dir" "$@" >"$dir.out" 2>>"$dir.err" &
  pids+=($!)
  server_pid=$!
  for _ in $(seq 1 200); do
    grep -q '^listening on ' "$dir.out" 2>/dev/null && return 0
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "server did not start"; cat "$dir.err"; exit 1
}

# call METHOD PATH [JSON] [TOKEN]: sets status and body.
call() {
  local method=$1 path=$2 data=${3-} token=${4-}
  local args=(-s --cacert "$state/ca.pem" -o "$state/body" -w '%{http_code}' -H 'Accept: application/json')
  [[ -n "$token" ]] && args+=(-H "Authorization: Bearer $token")
  [[ "$method" == POST ]] && args+=(-X POST -H 'Content-Type: application/json' --data-binary "$data")
  status=$(curl "${args[@]}" "$origin$path")
  body=$(cat "$state/body")
}

field() {  # field KEY: the first string member KEY of $body
  grep -o "\"$1\":\"[^\"]*\"" <<<"$body" | head -1 | sed 's/^"[^"]*":"//; s/"$//'
}
password_of() {  # password_of EMAIL
  grep -A3 "\"email\": \"$1\"" "$state/creds.json" | grep -o '"password": "[^"]*"' | sed 's/.*: "//; s/"$//'
}
id_of() {
  grep -B1 "\"email\": \"$1\"" "$state/creds.json" | grep -o '"id": "[^"]*"' | sed 's/.*: "//; s/"$//'
}
challenge_of() { printf %s "$1" | openssl dgst -sha256 -binary | base64 | tr '+/' '-_' | tr -d '=\n'; }
new_verifier() { openssl rand 32 | base64 | tr '+/' '-_' | tr -d '=\n'; }

start "$state" --port "$port"
"$server" credentials --state "$state" >"$state/creds.json"
check "credentials command" 0 $?
check "credentials file mode" 600 "$(stat -c %a "$state/seed-credentials.json")"
check "ca key mode" 600 "$(stat -c %a "$state/ca-key.pem")"
openssl x509 -in "$state/server.pem" -noout -ext subjectAltName >"$state/san" 2>&1
contains "certificate names localhost" "DNS:localhost" "$(cat "$state/san")"
contains "certificate names 127.0.0.1" "IP Address:127.0.0.1" "$(cat "$state/san")"

# --- options
while read -r code expected; do
  call GET "/api/v1/auth/options?organisation=$code"
  check "options $code" "200 $expected" "$status $body"
done <<'TABLE'
orvane.lumetra {"demo":false,"google":false,"googleConfigured":false,"sso":false,"passwordLogin":true}
northwind {"demo":false,"google":false,"googleConfigured":false,"sso":false,"passwordLogin":true}
bluepeak {"demo":false,"google":false,"googleConfigured":false,"sso":true,"passwordLogin":false}
lumen.studio {"demo":false,"google":true,"googleConfigured":true,"sso":false,"passwordLogin":false}
harbour {"demo":false,"google":true,"googleConfigured":false,"sso":false,"passwordLogin":false}
demo {"demo":true,"google":false,"googleConfigured":false,"sso":false,"passwordLogin":false}
nowhere {"demo":false,"google":false,"googleConfigured":false,"sso":false,"passwordLogin":false}
Northwind {"demo":false,"google":false,"googleConfigured":false,"sso":false,"passwordLogin":false}
TABLE
call GET "/api/v1/auth/options"
check "options without organisation" 400 "$status"

# --- demo
call POST /api/v1/auth/demo '{}'
check "demo grant" 200 "$status"
contains "demo user organisation" '"organisation":"demo"' "$body"
contains "demo expiresIn" '"expiresIn":28800,' "$body"
demo_token=$(field token)
check "token is 43 url-safe characters" 1 "$(grep -cE '^[A-Za-z0-9_-]{43}$' <<<"$demo_token")"
call GET /api/v1/auth/me "" "$demo_token"
contains "me for demo" '"displayName":"Demo Visitor","email":"demo@demo.example","role":"user","organisation":"demo","organisationName":"Demo Organisation","organisationType":"client"}' "$status $body"

# --- password login
admin=ada.marsh@orvane-lumetra.example
staff=sam.okafor@orvane-lumetra.example
client_admin=nora.lind@northwind.example
client_user=nils.berg@northwind.example
call POST /api/v1/auth/login "{\"organisation\":\"orvane.lumetra\",\"email\":\"$admin\",\"password\":\"$(password_of $admin)\"}"
check "login host admin" 200 "$status"
contains "login grant user" "{\"id\":\"$(id_of $admin)\",\"displayName\":\"Ada Marsh\",\"email\":\"$admin\",\"role\":\"administrator\",\"organisation\":\"orvane.lumetra\",\"organisationName\":\"Orvane Lumetra\",\"organisationType\":\"host\"}" "$body"
admin_token=$(field token)
call POST /api/v1/auth/login "{\"organisation\":\"orvane.lumetra\",\"email\":\"ADA.MARSH@orvane-lumetra.example\",\"password\":\"$(password_of $admin)\"}"
check "login email is case-insensitive" 200 "$status"
call POST /api/v1/auth/login "{\"organisation\":\"orvane.lumetra\",\"email\":\"$staff\",\"password\":\"$(password_of $staff)\"}"
staff_token=$(field token)
call POST /api/v1/auth/login "{\"organisation\":\"northwind\",\"email\":\"$client_admin\",\"password\":\"$(password_of $client_admin)\"}"
client_admin_token=$(field token)

bluepeak_user=ben.cole@bluepeak.example
while IFS='|' read -r name payload expected; do
  call POST /api/v1/auth/login "$payload"
  check "login $name" "$expected" "$status"
  [[ "$status" == 4* ]] && contains "login $name error body" '{"error":' "$body"
done <<TABLE
wrong password|{"organisation":"orvane.lumetra","email":"$admin","password":"nope"}|401
unknown email|{"organisation":"orvane.lumetra","email":"who@example.com","password":"nope"}|401
other organisation|{"organisation":"northwind","email":"$admin","password":"$(password_of $admin)"}|401
organisation without password login|{"organisation":"bluepeak","email":"$bluepeak_user","password":"$(password_of $bluepeak_user)"}|401
missing password|{"organisation":"orvane.lumetra","email":"$admin"}|400
number email|{"organisation":"orvane.lumetra","email":5,"password":"x"}|400
array body|[1,2]|400
string body|"hello"|400
broken JSON|{"organisation":|400
empty body||400
TABLE

# --- me and logout
call GET /api/v1/auth/me
check "me without token" 401 "$status"
call GET /api/v1/auth/me "" "not-a-token"
check "me with unknown token" 401 "$status"
call GET /api/v1/auth/me "" "$admin_token"
check "me" 200 "$status"
call POST /api/v1/auth/logout '{}' "$demo_token"
check "logout" "204 " "$status $body"
call GET /api/v1/auth/me "" "$demo_token"
check "me after logout" 401 "$status"
call POST /api/v1/auth/logout '{}' "$demo_token"
check "logout of a revoked token" 401 "$status"

# --- Login-As
target=$(id_of $client_user)
call POST "/api/v1/organisations/northwind/users/$target/login-as" '{}' "$admin_token"
check "login-as by host admin" 200 "$status"
contains "login-as grant" "\"expiresIn\":28800,\"user\":{\"id\":\"$target\"" "$body"
as_token=$(field token)
call GET /api/v1/auth/me "" "$as_token"
contains "me as the other user" "\"email\":\"$client_user\"" "$body"
call POST "/api/v1/organisations/northwind/users/$(id_of $client_admin)/login-as" '{}' "$as_token"
check "login-as from an impersonation session" 403 "$status"
call POST /api/v1/auth/logout '{}' "$as_token"
call GET /api/v1/auth/me "" "$admin_token"
check "own session survives the impersonation logout" 200 "$status"
while IFS='|' read -r name path token expected; do
  call POST "$path" '{}' "$token"
  check "login-as $name" "$expected" "$status"
done <<TABLE
by host user|/api/v1/organisations/northwind/users/$target/login-as|$staff_token|403
by client admin|/api/v1/organisations/northwind/users/$target/login-as|$client_admin_token|403
without token|/api/v1/organisations/northwind/users/$target/login-as||401
unknown user|/api/v1/organisations/northwind/users/nobody/login-as|$admin_token|404
user of another organisation|/api/v1/organisations/bluepeak/users/$target/login-as|$admin_token|404
host staff|/api/v1/organisations/orvane.lumetra/users/$(id_of $staff)/login-as|$admin_token|403
TABLE

# --- browser sign-in
verifier=$(new_verifier)
challenge=$(challenge_of "$verifier")
call POST /api/v1/auth/desktop/start "{\"organisation\":\"bluepeak\",\"challenge\":\"$challenge\"}"
check "start" 200 "$status"
attempt=$(field id)
url=$(field url)
contains "start url" "$origin/sso/sign-in?attempt=$attempt" "$url"
call POST /api/v1/auth/desktop/start "{\"organisation\":\"bluepeak\",\"challenge\":\"$challenge\"}"
check "attempt ids differ" 1 "$([[ "$(field id)" != "$attempt" ]] && echo 1)"
while IFS='|' read -r name payload expected; do
  call POST /api/v1/auth/desktop/start "$payload"
  check "start $name" "$expected" "$status"
done <<TABLE
password organisation|{"organisation":"northwind","challenge":"$challenge"}|400
google not configured|{"organisation":"harbour","challenge":"$challenge"}|400
google configured|{"organisation":"lumen.studio","challenge":"$challenge"}|200
unknown organisation|{"organisation":"nowhere","challenge":"$challenge"}|400
short challenge|{"organisation":"bluepeak","challenge":"abc"}|400
challenge with padding|{"organisation":"bluepeak","challenge":"${challenge:0:42}="}|400
missing challenge|{"organisation":"bluepeak"}|400
TABLE

call POST /api/v1/auth/desktop/poll "{\"id\":\"$attempt\",\"verifier\":\"$verifier\"}"
check "poll while pending" "204 " "$status $body"
call POST /api/v1/auth/desktop/poll "{\"id\":\"$attempt\",\"verifier\":\"$(new_verifier)\"}"
check "poll with a wrong verifier while pending" 400 "$status"

page=$(curl -s --cacert "$state/ca.pem" -w '\n%{http_code}' "$url&returnTo=native")
check "sign-in page" 200 "$(tail -1 <<<"$page")"
contains "sign-in page form" '<form method="post" action="/sso/sign-in">' "$page"
contains "sign-in page keeps returnTo" 'name="returnTo" value="native"' "$page"
contains "sign-in page names the organisation" 'Sign in to Bluepeak Health' "$page"
headers=$(curl -s --cacert "$state/ca.pem" -D - -o /dev/null "$url")
contains "sign-in page CSP" "Content-Security-Policy: default-src 'none'" "$headers"
check "unknown attempt page" 404 "$(curl -s --cacert "$state/ca.pem" -o /dev/null -w '%{http_code}' "$origin/sso/sign-in?attempt=nope")"

form() {  # form ARGS...: posts the sign-in form; sets status, body and location
  body=$(curl -s --cacert "$state/ca.pem" -D "$state/headers" -w '\n%{http_code}' "$origin/sso/sign-in" "$@")
  status=$(tail -1 <<<"$body")
  location=$(grep -i '^location:' "$state/headers" | tr -d '\r' | sed 's/^[^:]*: //')
}
bp_pass=$(password_of $bluepeak_user)
form --data-urlencode "attempt=$attempt" --data-urlencode 'email=<script>x</script>' --data-urlencode 'password=wrong'
check "form with wrong password" 401 "$status"
contains "form escapes echoed email" 'value="&lt;script&gt;x&lt;/script&gt;"' "$body"
form -H 'Origin: https://evil.example' --data-urlencode "attempt=$attempt" --data-urlencode "email=$bluepeak_user" --data-urlencode "password=$bp_pass"
check "form from another origin" 403 "$status"
form --data-urlencode "attempt=$attempt" --data-urlencode "email=$client_user" --data-urlencode "password=$(password_of $client_user)"
check "form with a user of another organisation" 401 "$status"
form -H "Origin: $origin" --data-urlencode "attempt=$attempt" --data-urlencode "returnTo=native" --data-urlencode "email=$bluepeak_user" --data-urlencode "password=$bp_pass"
check "form signs in" 302 "$status"
check "form redirects to the app" "orvane-lumetra://auth/complete" "$location"
contains "form fallback link" 'href="orvane-lumetra://auth/complete"' "$body"
form --data-urlencode "attempt=$attempt" --data-urlencode "email=$bluepeak_user" --data-urlencode "password=$bp_pass"
check "form after completion" 409 "$status"

call POST /api/v1/auth/desktop/poll "{\"id\":\"$attempt\",\"verifier\":\"$(new_verifier)\"}"
check "poll with a wrong verifier" 400 "$status"
call POST /api/v1/auth/desktop/poll "{\"id\":\"$attempt\",\"verifier\":\"$verifier\"}"
check "poll grant" 200 "$status"
contains "poll grant user" "\"email\":\"$bluepeak_user\"" "$body"
sso_token=$(field token)
call GET /api/v1/auth/me "" "$sso_token"
check "me after browser sign-in" 200 "$status"
call POST /api/v1/auth/desktop/poll "{\"id\":\"$attempt\",\"verifier\":\"$verifier\"}"
check "second collection" 410 "$status"
call POST /api/v1/auth/desktop/poll "{\"id\":\"unknown\",\"verifier\":\"$verifier\"}"
check "poll unknown id" 404 "$status"
call POST /api/v1/auth/desktop/poll "{\"id\":7,\"verifier\":\"$verifier\"}"
check "poll with a number id" 400 "$status"

# Too many wrong passwords end the attempt.
verifier=$(new_verifier)
call POST /api/v1/auth/desktop/start "{\"organisation\":\"bluepeak\",\"challenge\":\"$(challenge_of "$verifier")\"}"
attempt=$(field id)
for _ in 1 2 3 4 5; do form --data-urlencode "attempt=$attempt" --data-urlencode "email=$bluepeak_user" --data-urlencode 'password=wrong'; done
check "fifth wrong password stops the attempt" 410 "$status"
form --data-urlencode "attempt=$attempt" --data-urlencode "email=$bluepeak_user" --data-urlencode "password=$bp_pass"
check "no sign-in after the attempt failed" 410 "$status"
call POST /api/v1/auth/desktop/poll "{\"id\":\"$attempt\",\"verifier\":\"$verifier\"}"
check "poll of a failed attempt" 410 "$status"

# --- revoke command
call GET /api/v1/auth/me "" "$client_admin_token"
check "client admin signed in" 200 "$status"
"$server" revoke --state "$state" --email "$client_admin" >/dev/null
check "revoke command" 0 $?
call GET /api/v1/auth/me "" "$client_admin_token"
check "me after revoke" 401 "$status"
"$server" revoke --state "$state" --email nobody@example.com 2>/dev/null
check "revoke of an unknown email" 1 $?

# --- other routes
call GET /api/v1/nothing-here
check "unknown route" '404 {"error":"Not found."}' "$status $body"
call GET /downloads/windows/latest.json
check "release offer stub" 404 "$status"

# --- restart keeps everything
cp "$state/ca.pem" "$state.ca-before"
kill -TERM "$server_pid"
wait "$server_pid"
check "clean exit on SIGTERM" 0 $?
start "$state" --port "$port"
cmp -s "$state/ca.pem" "$state.ca-before"
check "CA kept across restarts" 0 $?
call GET /api/v1/auth/me "" "$admin_token"
check "session kept across restarts" 200 "$status"
kill -INT "$server_pid"
wait "$server_pid"
check "clean exit on SIGINT" 0 $?

# --- short lifetimes: expiry is observed by polling with a deadline
short="$state-short"
mkdir -p "$short"
start "$short" --port "$port" --token-lifetime 1 --sso-lifetime 1
cp "$short/ca.pem" "$state/ca.pem"
"$server" credentials --state "$short" >"$state/creds.json"
call POST /api/v1/auth/login "{\"organisation\":\"northwind\",\"email\":\"$client_user\",\"password\":\"$(password_of $client_user)\"}"
contains "short token lifetime" '"expiresIn":1,' "$body"
short_token=$(field token)
verifier=$(new_verifier)
call POST /api/v1/auth/desktop/start "{\"organisation\":\"bluepeak\",\"challenge\":\"$(challenge_of "$verifier")\"}"
attempt=$(field id)
deadline=$((SECONDS + 10))
token_status=200 poll_status=204
while (( SECONDS < deadline )) && [[ "$token_status" != 401 || "$poll_status" != 410 ]]; do
  call GET /api/v1/auth/me "" "$short_token"; token_status=$status
  call POST /api/v1/auth/desktop/poll "{\"id\":\"$attempt\",\"verifier\":\"$verifier\"}"; poll_status=$status
  sleep 0.2
done
check "expired token" 401 "$token_status"
check "expired sign-in" 410 "$poll_status"

# Sanitizer reports and handler failures end up on the servers' standard error.
problems=$(cat "$state.err" "$short.err" | grep -E 'AddressSanitizer|LeakSanitizer|runtime error|^error:' | head -5)
check "no sanitizer or handler errors" "" "$problems"
rm -rf "$short" "$short.out" "$short.err"

rm -f "$state.out" "$state.err" "$state.ca-before"
echo
if (( failures )); then echo "$failures check(s) failed"; exit 1; fi
echo "all checks passed"
