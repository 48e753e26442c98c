#!/usr/bin/env bash
# Exercises every endpoint of a real orvane_server over HTTPS with curl, in a fresh state directory.
#   ORVANE_SERVER=path/to/orvane_server tests/server/smoke_test.sh
# Needs bash, curl, openssl, jq and base64.
set -uo pipefail

server=${ORVANE_SERVER:-$(dirname "$0")/../../build/test/out/orvane_server}
port=${ORVANE_SMOKE_PORT:-18471}
state=$(mktemp -d)
origin="https://localhost:$port"
pids=()
failures=0
# The source address of every request. Wrong passwords are throttled per source, so the checks
# that fail on purpose send from addresses of their own (all of 127/8 reaches the server).
source=127.0.0.1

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

# start DIR [args...]: starts a server, waits for its "listening" line (a minute at most).
start() {
  local dir=$1; shift
  # Emptied before the start: the server starts writing only later, and a restart would find the
  # line of the one before.
  : >"$dir.out"
  "$server" --state "$dir" "$@" >>"$dir.out" 2>>"$dir.err" &
  pids+=($!)
  server_pid=$!
  local deadline=$((SECONDS + 60))
  while ((SECONDS < deadline)); do
    grep -q '^listening on ' "$dir.out" 2>/dev/null && return 0
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "server did not start"; cat "$dir.err"; exit 1
}

# call METHOD PATH [JSON] [TOKEN]: sets status and body.
call() {
  local method=$1 path=$2 data=${3-} token=${4-}
  local args=(-s --interface "$source" --cacert "$state/ca.pem" -o "$state/body" -w '%{http_code}' -H 'Accept: application/json')
  [[ -n "$token" ]] && args+=(-H "Authorization: Bearer $token")
  [[ "$method" == POST ]] && args+=(-X POST -H 'Content-Type: application/json' --data-binary "$data")
  status=$(curl "${args[@]}" "$origin$path")
  body=$(cat "$state/body")
  # Every answer is kept, so the end can show that no secret was ever given out.
  cat "$state/body" >>"$state/answers"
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
source=127.0.0.2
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
source=127.0.0.1

# Five wrong passwords, then even the right one waits, with the wait in Retry-After.
source=127.0.0.5
for _ in 1 2 3 4 5; do call POST /api/v1/auth/login "{\"organisation\":\"orvane.lumetra\",\"email\":\"$staff\",\"password\":\"nope\"}"; done
check "fifth wrong password" 401 "$status"
retry=$(curl -s --interface "$source" --cacert "$state/ca.pem" -o /dev/null -D - -H 'Content-Type: application/json' \
  --data-binary "{\"organisation\":\"orvane.lumetra\",\"email\":\"$staff\",\"password\":\"$(password_of $staff)\"}" \
  "$origin/api/v1/auth/login" | tr -d '\r' | grep -iE '^HTTP/|^retry-after:' | cut -d' ' -f1,2 | tr '\n' ' ')
# The wait counts whole seconds from the fifth failure: a busy machine may cross a second or two
# before this call is answered.
[[ "$retry" =~ ^"HTTP/1.1 429 Retry-After: "(2[89]|30)" "$ ]] && retry=within || true
check "right password after five wrong ones" "within" "$retry"
source=127.0.0.1

# Header sections are bounded; the log takes every request as one escaped line.
check "150 header lines" 431 "$(curl -s --cacert "$state/ca.pem" -o /dev/null -w '%{http_code}' $(for i in $(seq 150); do printf -- '-H X-F%s:v ' "$i"; done) "$origin/api/v1/auth/options?organisation=demo")"
check "a header of 40 KB" 431 "$(curl -s --cacert "$state/ca.pem" -o /dev/null -w '%{http_code}' -H "X-Big: $(head -c 40000 /dev/zero | tr '\0' v)" "$origin/api/v1/auth/options?organisation=demo")"
curl -s --cacert "$state/ca.pem" -o /dev/null "$origin/api/v1/forged%0aGET%20/api/v1/auth/me%20200%1b%5b2J"
check "a decoded path is logged escaped" 1 "$(grep -c '^GET /api/v1/forged\\x0aGET\\x20/api/v1/auth/me\\x20200\\x1b\[2J 404$' "$state.err")"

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
  body=$(curl -s --interface "$source" --cacert "$state/ca.pem" -D "$state/headers" -w '\n%{http_code}' "$origin/sso/sign-in" "$@")
  status=$(tail -1 <<<"$body")
  location=$(grep -i '^location:' "$state/headers" | tr -d '\r' | sed 's/^[^:]*: //')
}
bp_pass=$(password_of $bluepeak_user)
source=127.0.0.3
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
source=127.0.0.4
verifier=$(new_verifier)
call POST /api/v1/auth/desktop/start "{\"organisation\":\"bluepeak\",\"challenge\":\"$(challenge_of "$verifier")\"}"
attempt=$(field id)
for _ in 1 2 3 4 5; do form --data-urlencode "attempt=$attempt" --data-urlencode "email=$bluepeak_user" --data-urlencode 'password=wrong'; done
check "fifth wrong password stops the attempt" 410 "$status"
form --data-urlencode "attempt=$attempt" --data-urlencode "email=$bluepeak_user" --data-urlencode "password=$bp_pass"
check "no sign-in after the attempt failed" 410 "$status"
call POST /api/v1/auth/desktop/poll "{\"id\":\"$attempt\",\"verifier\":\"$verifier\"}"
check "poll of a failed attempt" 410 "$status"
source=127.0.0.1

# --- projects
ids() { grep -o '"id":"[^"]*"' <<<"$body" | sed 's/^"id":"//; s/"$//' | tr '\n' ' ' | sed 's/ $//'; }
record() { grep -o "{\"id\":\"$1\"[^}]*}" <<<"$body"; }  # record ID: one flat record of $body
member() { grep -o "\"$2\":\"[^\"]*\"" <<<"$1" | head -1 | sed 's/^"[^"]*":"//; s/"$//'; }  # member RECORD KEY
header_hex() { base64 -d 2>/dev/null | head -c "$1" | od -An -tx1 | tr -d ' \n'; }  # first N decoded bytes of stdin
call POST /api/v1/auth/login "{\"organisation\":\"northwind\",\"email\":\"$client_user\",\"password\":\"$(password_of $client_user)\"}"
nils_token=$(field token)
call POST /api/v1/auth/demo '{}'
demo_token=$(field token)

all_projects="bluepeak-patient-app demo-storefront harbour-fleet lumen-brand-site lumen-render-farm northwind-portal northwind-suppliers northwind-warehouse"
while IFS='|' read -r name token expected_ids flags; do
  call GET /api/v1/projects "" "$token"
  check "projects for $name" "200 $expected_ids" "$status $(ids)"
  check "project flags for $name" "$flags" "$(grep -o '"can[A-Za-z]*":[a-z]*' <<<"$body" | sort -u | tr '\n' ' ')"
done <<TABLE
host admin|$admin_token|$all_projects|"canEdit":true "canSetServiceStatus":true 
host staff|$staff_token|bluepeak-patient-app harbour-fleet northwind-portal northwind-warehouse|"canEdit":true "canSetServiceStatus":true 
client user|$nils_token|northwind-portal northwind-suppliers northwind-warehouse|"canEdit":false "canSetServiceStatus":false 
client by browser sign-in|$sso_token|bluepeak-patient-app|"canEdit":false "canSetServiceStatus":false 
demo|$demo_token|demo-storefront|"canEdit":false "canSetServiceStatus":false 
TABLE
call GET /api/v1/projects
check "projects without token" 401 "$status"

call GET /api/v1/projects "" "$admin_token"
portal=$(record northwind-portal)
contains "project record" '{"id":"northwind-portal","name":"Customer Portal","clientCode":"northwind","clientName":"Northwind Traders","jiraSoftwareKey":"NWCP","jiraServiceDeskKey":"NWCS","logoType":"","logoData":"","clientLogoType":"image/svg+xml","clientLogoData":"' "$portal"
contains "project record status and flags" '"serviceStatus":"Healthy","serviceStatusMessage":"","canEdit":true,"canSetServiceStatus":true}' "$portal"
contains "client SVG logo" "<svg " "$(member "$portal" clientLogoData | base64 -d)"
warehouse=$(record northwind-warehouse)
check "own PNG logo" "image/png 89504e470d0a1a0a" "$(member "$warehouse" logoType) $(member "$warehouse" logoData | header_hex 8)"
check "logo shared by two projects" "$(member "$warehouse" logoData)" "$(member "$(record northwind-suppliers)" logoData)"
# IHDR: width 480, height 96.
check "wide PNG logo" "0000000d49484452000001e000000060" "$(member "$(record lumen-brand-site)" clientLogoData | header_hex 24 | cut -c17-48)"
farm=$(record lumen-render-farm)
check "logo that is no image" "image/png 1" "$(member "$farm" logoType) $(member "$farm" logoData | header_hex 8 | grep -vc '^89504e47')"
contains "project without any logo" '"logoType":"","logoData":"","clientLogoType":"","clientLogoData":""' "$(record harbour-fleet)"

# Visibility of one project, the same for every per-project call.
visibility_table() {
  cat <<TABLE
granted staff|$staff_token|northwind-portal|200
staff without a grant|$staff_token|northwind-suppliers|404
client's own project|$nils_token|northwind-warehouse|200
another organisation's project|$nils_token|bluepeak-patient-app|404
unknown project|$admin_token|nowhere|404
without token||northwind-portal|401
TABLE
}
while IFS='|' read -r name token project expected; do
  call GET "/api/v1/jira/projects/$project/next-release" "" "$token"
  check "next release, $name" "$expected" "$status"
  call GET "/api/v1/jira/projects/$project/releases?includeReleased=true" "" "$token"
  check "releases, $name" "$expected" "$status"
done < <(visibility_table)

call GET /api/v1/jira/projects/northwind-portal/next-release "" "$nils_token"
contains "next release" '{"release":{"id":"' "$body"
contains "next release is unreleased" '"released":false,"totalIssues":' "$body"
call GET /api/v1/jira/projects/harbour-fleet/next-release "" "$staff_token"
check "no release planned" '200 {"release":null}' "$status $body"
call GET "/api/v1/jira/projects/northwind-portal/releases?includeReleased=false" "" "$nils_token"
check "unreleased only" '"released":false' "$(grep -o '"released":[a-z]*' <<<"$body" | sort -u)"
call GET "/api/v1/jira/projects/northwind-portal/releases?includeReleased=true" "" "$nils_token"
check "unreleased before released" '"released":false "released":true ' "$(grep -o '"released":[a-z]*' <<<"$body" | uniq | tr '\n' ' ')"
releases_before=$body
call GET "/api/v1/jira/projects/northwind-portal/releases?includeReleased=true" "" "$admin_token"
check "releases are the same for everyone" "$releases_before" "$body"
call GET "/api/v1/jira/projects/northwind-portal/releases?includeReleased=yes" "" "$nils_token"
check "releases with a bad includeReleased" 400 "$status"
# Counts fit in every release of every project: done + inProgress <= totalIssues.
bad_counts=""
for project in $all_projects; do
  call GET "/api/v1/jira/projects/$project/releases?includeReleased=true" "" "$admin_token"
  while read -r total done progress; do
    (( done + progress <= total && done >= 0 && progress >= 0 )) || bad_counts+="$project($total $done $progress) "
  done < <(grep -o '"totalIssues":[0-9]*,"done":[0-9]*,"inProgress":[0-9]*' <<<"$body" | sed 's/[^0-9,]//g; s/,/ /g')
done
check "release counts add up" "" "$bad_counts"

call GET /api/v1/jira/activity "" "$nils_token"
check "activity" 200 "$status"
check "activity keys of the client's projects" "NWCP NWCS NWSH NWSS NWWM NWWS" \
  "$(grep -o '"projectKey":"[^"]*"' <<<"$body" | sed 's/.*:"//; s/"$//' | sort -u | tr '\n' ' ' | sed 's/ $//')"
contains "activity project names" '"projectNames":{"NWCP":"Customer Portal","NWCS":"Customer Portal","NWSH":"Supplier Hub","NWSS":"Supplier Hub","NWWM":"Warehouse Mobile","NWWS":"Warehouse Mobile"}' "$body"
contains "activity logo of a project without its own" "\"NWCP\":{\"logoType\":\"image/svg+xml\",\"logoData\":\"$(member "$portal" clientLogoData)\"}" "$body"
contains "activity logo of a project with its own" "\"NWWM\":{\"logoType\":\"image/png\",\"logoData\":\"$(member "$warehouse" logoData)\"}" "$body"
contains "activity item" '{"projectKey":"' "$body"
updated=$(grep -o '"updated":"[^"]*"' <<<"$body" | sed 's/.*:"//; s/"$//')
check "activity times are ISO 8601 in UTC" "" "$(grep -vE '^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z$' <<<"$updated")"
check "activity newest first" "$updated" "$(sort -r <<<"$updated")"
check "activity not in the future" "" "$(awk -v now="$(date -u +%Y-%m-%dT%H:%M:%SZ)" '$0 > now' <<<"$updated")"
first_key=$(grep -o '"key":"[^"]*"' <<<"$body" | head -1 | sed 's/.*:"//; s/"$//')
contains "activity url" "\"key\":\"$first_key\",\"summary\":\"" "$body"
contains "activity url" "\"url\":\"https://jira.orvane-lumetra.example/browse/$first_key\"" "$body"
activity_before=$body
call GET /api/v1/jira/activity "" "$nils_token"
check "activity is stable" "$activity_before" "$body"
call GET /api/v1/jira/activity "" "$sso_token"
check "activity of another client" "BPPA BPSD" \
  "$(grep -o '"projectKey":"[^"]*"' <<<"$body" | sed 's/.*:"//; s/"$//' | sort -u | tr '\n' ' ' | sed 's/ $//')"
call GET /api/v1/jira/activity "" "$admin_token"
contains "activity statuses include Done" '"status":"Done"' "$body"
call GET /api/v1/jira/activity
check "activity without token" 401 "$status"

# --- service status
long_message=$(printf 'a%.0s' {1..2001})
wide_message=$(printf 'é%.0s' {1..2000})
while IFS='|' read -r name token project payload expected; do
  call POST "/api/v1/projects/$project/service-status" "$payload" "$token"
  check "service status $name" "$expected" "$status"
  [[ "$status" == 4* ]] && contains "service status $name error body" '{"error":' "$body"
done <<TABLE
of 2000 two-byte characters|$admin_token|northwind-portal|{"status":"Outage","message":"$wide_message"}|200
on a project without a grant|$staff_token|northwind-suppliers|{"status":"Outage","message":""}|404
by a client on its own project|$nils_token|northwind-portal|{"status":"Healthy","message":""}|403
by a client on another's project|$nils_token|bluepeak-patient-app|{"status":"Healthy","message":""}|404
by the demo user|$demo_token|demo-storefront|{"status":"Healthy","message":""}|403
without token||northwind-portal|{"status":"Healthy","message":""}|401
of an unknown project|$admin_token|nowhere|{"status":"Healthy","message":""}|404
unknown status|$admin_token|northwind-portal|{"status":"Maintenance","message":""}|400
lower-case status|$admin_token|northwind-portal|{"status":"healthy","message":""}|400
number status|$admin_token|northwind-portal|{"status":2,"message":""}|400
missing status|$admin_token|northwind-portal|{"message":"x"}|400
number message|$admin_token|northwind-portal|{"status":"Healthy","message":7}|400
message over 2000 characters|$admin_token|northwind-portal|{"status":"Healthy","message":"$long_message"}|400
array body|$admin_token|northwind-portal|["Healthy"]|400
broken JSON|$admin_token|northwind-portal|{"status":|400
TABLE
call GET /api/v1/projects "" "$nils_token"
contains "rejected changes keep the status" "\"serviceStatus\":\"Outage\",\"serviceStatusMessage\":\"$wide_message\"" "$(record northwind-portal)"
call POST /api/v1/projects/northwind-portal/service-status '{"status":"Outage","message":" \t\n\t "}' "$admin_token"
contains "a status message of white space is the empty message" '200 {' "$status $body"
contains "so it is stored empty" '"serviceStatus":"Outage","serviceStatusMessage":""' "$body"
call POST /api/v1/projects/northwind-portal/service-status '{"status":"Degraded","message":"  Slow searches\n  "}' "$staff_token"
check "service status by granted staff" 200 "$status"
contains "service status answer" '"serviceStatus":"Degraded","serviceStatusMessage":"Slow searches","canEdit":true' "$body"
call GET /api/v1/projects "" "$nils_token"
contains "client sees the new status" '"serviceStatus":"Degraded","serviceStatusMessage":"Slow searches"' "$(record northwind-portal)"

# --- project editor and staff access
call GET /api/v1/projects/options "" "$staff_token"
contains "project options" '{"organisations":[{"code":"bluepeak","name":"Bluepeak Health","kind":"client","logoType":"image/png","logoData":"' "$body"
check "project options hold clients only" 0 "$(grep -c '"kind":"host"' <<<"$body")"
check "project options leave out the demo organisation" 0 "$(grep -c '"code":"demo"' <<<"$body")"
call GET /api/v1/projects/options "" "$nils_token"
check "project options for a client" 403 "$status"

svg_logo=$(printf '<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"/>' | base64 -w0)
hex_bytes() { printf "$(sed 's/../\\x&/g' <<<"$1")"; }  # hex_bytes HEX: the bytes themselves
# Signature and IHDR chunk (with its CRC) of an RGBA image of 2 x 1 and of 1 x 2 pixels.
wide_png_header=89504e470d0a1a0a0000000d4948445200000002000000010806000000f4227f8a
tall_png_header=89504e470d0a1a0a0000000d49484452000000010000000208060000009981b627
wide_png=$(hex_bytes $wide_png_header | base64 -w0)
tall_png=$(hex_bytes $tall_png_header | base64 -w0)
fake_png=$(printf '\x89PNG\r\n\x1a\nthis is no header at all, only text' | base64 -w0)
bad_crc_png=$(hex_bytes "${wide_png_header%????????}00000000" | base64 -w0)
html_svg=$(printf '<?xml version="1.0"?><html><svg width="20" height="10"/></html>' | base64 -w0)
# An SVG that would make a client read a local file, and a PNG that declares 5600 x 2800 pixels.
file_svg=$(printf '<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="20" height="10"><image xlink:href="/dev/stdin" width="20" height="10"/></svg>' | base64 -w0)
huge_png=$(hex_bytes 89504e470d0a1a0a0000000d49484452000015e000000af00806000000622a5fbd | base64 -w0)
new_project() {  # new_project NAME SOFTWARE DESK CLIENT LOGOTYPE LOGODATA
  printf '{"name":"%s","jiraSoftwareKey":"%s","jiraServiceDeskKey":"%s","clientCode":"%s","logoType":"%s","logoData":"%s"}' "$@"
}
while IFS='|' read -r name token payload expected; do
  call POST /api/v1/projects "$payload" "$token"
  check "create project $name" "$expected" "$status"
done <<TABLE
by host staff|$staff_token|$(new_project Intranet NWIN NWIS northwind "" "")|403
by a client|$nils_token|$(new_project Intranet NWIN NWIS northwind "" "")|403
with a blank name|$admin_token|$(new_project "   " NWIN NWIS northwind "" "")|400
with a name of 121 characters|$admin_token|$(new_project "$(printf 'n%.0s' {1..121})" NWIN NWIS northwind "" "")|400
with a lower-case key|$admin_token|$(new_project Intranet nwin NWIS northwind "" "")|400
with a key starting with a digit|$admin_token|$(new_project Intranet 1NW NWIS northwind "" "")|400
with a key of 65 characters|$admin_token|$(new_project Intranet "N$(printf 'W%.0s' {1..64})" NWIS northwind "" "")|400
for the host organisation|$admin_token|$(new_project Intranet NWIN NWIS orvane.lumetra "" "")|400
for the demo organisation|$admin_token|$(new_project Intranet NWIN NWIS demo "" "")|400
for an unknown organisation|$admin_token|$(new_project Intranet NWIN NWIS nowhere "" "")|400
with an unknown logo type|$admin_token|$(new_project Intranet NWIN NWIS northwind image/gif "$svg_logo")|400
with a logo that is not base64|$admin_token|$(new_project Intranet NWIN NWIS northwind image/svg+xml "not*base64")|400
with SVG bytes called PNG|$admin_token|$(new_project Intranet NWIN NWIS northwind image/png "$svg_logo")|400
with PNG bytes called SVG|$admin_token|$(new_project Intranet NWIN NWIS northwind image/svg+xml "$wide_png")|400
with a PNG signature and no header|$admin_token|$(new_project Intranet NWIN NWIS northwind image/png "$fake_png")|400
with a PNG header of a wrong checksum|$admin_token|$(new_project Intranet NWIN NWIS northwind image/png "$bad_crc_png")|400
with an SVG of another root|$admin_token|$(new_project Intranet NWIN NWIS northwind image/svg+xml "$html_svg")|400
with an SVG that reads a local file|$admin_token|$(new_project Intranet NWIN NWIS northwind image/svg+xml "$file_svg")|400
with a PNG of 5600 x 2800 pixels|$admin_token|$(new_project Intranet NWIN NWIS northwind image/png "$huge_png")|400
with a control character in the name|$admin_token|$(new_project 'Intra\u0007net' NWIN NWIS northwind "" "")|400
without a client|$admin_token|{"name":"Intranet","jiraSoftwareKey":"NWIN","jiraServiceDeskKey":"NWIS"}|400
TABLE
# A landscape PNG header padded to the size limit, and one byte more.
big_logo() { { hex_bytes $wide_png_header; head -c $(($1 - 33)) /dev/zero; } | base64 -w0; }
new_project "Big logo" BIG BIGSD northwind image/png "$(big_logo 2000001)" >"$state/big.json"
call POST /api/v1/projects "@$state/big.json" "$admin_token"
check "create project with a logo over 2 MB" 400 "$status"
new_project "Big logo" BIG BIGSD northwind image/png "$(big_logo 2000000)" >"$state/big.json"
call POST /api/v1/projects "@$state/big.json" "$admin_token"
check "create project with a logo of 2 MB" 201 "$status"
call POST "/api/v1/projects/$(field id)/delete" '{}' "$admin_token"
rm -f "$state/big.json"

call POST /api/v1/projects "$(new_project "  Intranet  " NWIN NWIS northwind image/svg+xml "$svg_logo")" "$admin_token"
check "create project" 201 "$status"
contains "created project" "\"name\":\"Intranet\",\"clientCode\":\"northwind\",\"clientName\":\"Northwind Traders\",\"jiraSoftwareKey\":\"NWIN\",\"jiraServiceDeskKey\":\"NWIS\",\"logoType\":\"image/svg+xml\",\"logoData\":\"$svg_logo\"" "$body"
intranet=$(field id)
call GET /api/v1/projects "" "$admin_token"
contains "creating grants the creator" "{\"id\":\"$intranet\"" "$body"
call GET /api/v1/projects "" "$nils_token"
contains "client sees the new project" "{\"id\":\"$intranet\"" "$body"
call GET "/api/v1/jira/projects/$intranet/next-release" "" "$staff_token"
check "new project is hidden from staff without a grant" 404 "$status"
call GET "/api/v1/projects/$intranet/access" "" "$admin_token"
check "staff access" "200 {\"users\":[{\"id\":\"$(id_of $admin)\",\"name\":\"Ada Marsh\",\"email\":\"$admin\",\"granted\":true},{\"id\":\"$(id_of $staff)\",\"name\":\"Sam Okafor\",\"email\":\"$staff\",\"granted\":false}]}" "$status $body"
while IFS='|' read -r name token payload expected; do
  call POST "/api/v1/projects/$intranet/access" "$payload" "$token"
  check "save staff access $name" "$expected" "$status"
done <<TABLE
with a client's id|$admin_token|{"userIds":["$(id_of $client_user)"]}|400
with an unknown id|$admin_token|{"userIds":["nobody"]}|400
with a number|$admin_token|{"userIds":[7]}|400
without an array|$admin_token|{"userIds":"$(id_of $staff)"}|400
by a client|$nils_token|{"userIds":[]}|403
by staff without a grant|$staff_token|{"userIds":["$(id_of $staff)"]}|404
TABLE
call POST "/api/v1/projects/$intranet/access" "{\"userIds\":[\"$(id_of $staff)\",\"$(id_of $staff)\"]}" "$admin_token"
check "save staff access" 204 "$status"
call GET "/api/v1/projects/$intranet/access" "" "$staff_token"
contains "granted staff sees the access list" '"granted":false},{"id":"' "$body"
contains "granted staff is granted" "\"email\":\"$staff\",\"granted\":true}" "$body"
call GET /api/v1/projects "" "$admin_token"
check "an administrator without a grant no longer sees the project" 0 "$(grep -c "\"id\":\"$intranet\"" <<<"$body")"
call GET "/api/v1/jira/projects/$intranet/next-release" "" "$admin_token"
check "nor its releases" 404 "$status"
call POST "/api/v1/projects/$intranet" "$(new_project "Intranet" NWIN NWIS northwind "" "")" "$admin_token"
check "nor may change it" 404 "$status"

call POST "/api/v1/projects/$intranet" "$(new_project "Intranet 2" NWIN NWIS northwind "" "")" "$staff_token"
check "update project by granted staff" 200 "$status"
contains "update removes the own logo" '"name":"Intranet 2","clientCode":"northwind","clientName":"Northwind Traders","jiraSoftwareKey":"NWIN","jiraServiceDeskKey":"NWIS","logoType":"","logoData":"","clientLogoType":"image/svg+xml"' "$body"
call POST "/api/v1/projects/$intranet" "$(new_project "Intranet 3" NWIN NWIS northwind "" "")" "$nils_token"
check "update project by a client" 403 "$status"
call POST "/api/v1/projects/$intranet" "$(new_project "Intranet 3" nwin NWIS northwind "" "")" "$staff_token"
check "update project with a bad key" 400 "$status"
call POST "/api/v1/projects/$intranet" "$(new_project "Intranet 3" NWIN NWIS demo "" "")" "$staff_token"
check "update project moving it to the demo organisation" 400 "$status"
call POST /api/v1/projects/demo-storefront "$(new_project "Demo Storefront" DEMO DEMOSD demo "" "")" "$admin_token"
check "update a demo project, which stays there" 200 "$status"
call POST "/api/v1/projects/$intranet/delete" '{}' "$nils_token"
check "delete project by a client" 403 "$status"
call POST "/api/v1/projects/$intranet/delete" '{}' "$staff_token"
check "delete project" "204 " "$status $body"
call GET "/api/v1/jira/projects/$intranet/next-release" "" "$admin_token"
check "deleted project is gone" 404 "$status"
call POST "/api/v1/projects/$intranet/delete" '{}' "$admin_token"
check "delete a deleted project" 404 "$status"

# --- organisations (host administrators only)
typed_secret="cs-$(openssl rand -hex 12) kept as typed "
wide_svg=$(printf '<svg xmlns="http://www.w3.org/2000/svg" width="100%%" viewBox="0 0 300 100"/>' | base64 -w0)
sso_map() {  # sso_map [JQ FILTER]: a valid OpenID Connect map, changed by the filter
  jq -nc --arg secret "$typed_secret" '{issuer: "https://id.acme.example", authorizationUri: "https://id.acme.example/authorize",
    tokenUri: "https://id.acme.example/token", jwkSetUri: "https://id.acme.example/keys", userInfoUri: "",
    googleDomain: "", clientId: "orvane-app", clientSecret: $secret, authenticationMethod: "client_secret_post"}' | jq -c "${1:-.}"
}
org_payload() {  # org_payload NAME CODE AUTHENTICATION LOGOTYPE LOGODATA GOOGLEDOMAIN [SSO MAP]
  jq -nc --arg name "$1" --arg code "$2" --arg auth "$3" --arg type "$4" --arg data "$5" --arg domain "$6" \
    --argjson sso "${7:-null}" '{name: $name, code: $code, authentication: $auth, logoType: $type, logoData: $data,
    googleDomain: $domain} + (if $sso == null then {} else {sso: $sso} end)'
}
acme() { org_payload "${1:-Acme Ltd}" "${2:-acme}" sso image/png "$wide_png" "" "$(sso_map "${3:-.}")"; }
user_payload() {  # user_payload [JQ FILTER]: a valid dialog payload, changed by the filter
  jq -nc '{firstName: "Olga", lastName: "New", email: "olga.new@northwind.example", position: "", role: "user",
    enabled: true}' | jq -c "${1:-.}"
}
nils_id=$(id_of $client_user)

# Everyone but a host administrator is refused every administrative call, before anything is read.
admin_calls() {
  cat <<TABLE
GET|/api/v1/organisations|
GET|/api/v1/organisations/own|
POST|/api/v1/organisations|$(acme "Acme Ltd" acme-refused)
POST|/api/v1/organisations/northwind|$(org_payload Northwind northwind password image/png "$wide_png" "")
POST|/api/v1/organisations/own|{"name":"Taken over","logoType":"","logoData":""}
GET|/api/v1/organisations/northwind/users|
POST|/api/v1/organisations/northwind/users|$(user_payload)
POST|/api/v1/organisations/northwind/users/$nils_id|$(user_payload '.email = "nils.berg@northwind.example"')
POST|/api/v1/organisations/northwind/users/$nils_id/role|{"role":"administrator"}
POST|/api/v1/organisations/northwind/users/$nils_id/delete|{}
POST|/api/v1/organisations/northwind/users/$nils_id/end-session|{}
GET|/api/v1/orvane-settings|
POST|/api/v1/orvane-settings|{"values":{"jiraApiKey":"taken over"},"clear":[]}
TABLE
}
while IFS='|' read -r who token expected; do
  while IFS='|' read -r method path payload; do
    call "$method" "$path" "$payload" "$token"
    check "$method $path by $who" "$expected" "$status"
  done < <(admin_calls)
done <<TABLE
host staff|$staff_token|403
a client administrator|$client_admin_token|403
a client user|$nils_token|403
the demo user|$demo_token|403
nobody||401
TABLE
call GET /api/v1/auth/me "" "$nils_token"
check "the refused calls changed nothing" 200 "$status"

call GET /api/v1/organisations "" "$admin_token"
check "organisations" 200 "$status"
check "organisations: the clients and the demo, not the host" "bluepeak demo harbour lumen.studio northwind" "$(jq -r '[.organisations[].code] | join(" ")' <<<"$body")"
check "organisation record" '["name","code","kind","authentication","sso","googleDomain","hasClientSecret","logoType","logoData"]' "$(jq -c '.organisations[0] | keys_unsorted' <<<"$body")"
check "organisation sso map" '["issuer","authorizationUri","tokenUri","jwkSetUri","userInfoUri","googleDomain","clientId","authenticationMethod"]' "$(jq -c '.organisations[0].sso | keys_unsorted' <<<"$body")"
check "seeded methods" "sso demo google google password" "$(jq -r '[.organisations[].authentication] | join(" ")' <<<"$body")"
check "seeded client secret is held" "true https://login.bluepeak.example" "$(jq -r '.organisations[0] | "\(.hasClientSecret) \(.sso.issuer)"' <<<"$body")"
check "seeded Google domain" "harbour.example" "$(jq -r '.organisations[] | select(.code == "harbour") | .googleDomain' <<<"$body")"
call GET /api/v1/organisations/own "" "$admin_token"
check "own organisation" '200 {"name":"Orvane Lumetra","code":"orvane.lumetra","kind":"host"}' "$status $(jq -c '{name, code, kind}' <<<"$body")"
check "own organisation has no sso map" false "$(jq 'has("sso")' <<<"$body")"

oversized_svg=$(printf '<svg xmlns="http://www.w3.org/2000/svg" width="20mm" height="1cm"/>' | base64 -w0)
while IFS='|' read -r name payload expected; do
  call POST /api/v1/organisations "$payload" "$admin_token"
  check "create organisation $name" "$expected" "$status"
  [[ "$status" == 4* ]] && contains "create organisation $name error body" '{"error":' "$body"
done <<TABLE
with a code in use|$(acme "Northwind again" northwind)|409
with the host's code|$(acme "Host again" orvane.lumetra)|409
with the demo's code|$(acme "Demo again" demo)|409
with a reserved code|$(acme "Own" own)|409
with an upper-case code|$(acme "Acme" Acme)|400
with a code starting with a hyphen|$(acme "Acme" -acme)|400
with a code of 64 characters|$(acme "Acme" "a$(printf 'b%.0s' {1..63})")|400
with a blank name|$(acme "   ")|400
with an unknown method|$(org_payload Acme acme saml image/png "$wide_png" "")|400
without an sso map|$(org_payload Acme acme sso image/png "$wide_png" "")|400
with an http issuer|$(acme Acme acme '.issuer = "http://id.acme.example"')|400
with an ftp token endpoint|$(acme Acme acme '.tokenUri = "ftp://id.acme.example/token"')|400
without a JWKS endpoint|$(acme Acme acme '.jwkSetUri = ""')|400
with an http userinfo endpoint|$(acme Acme acme '.userInfoUri = "http://id.acme.example/me"')|400
with a localhost issuer|$(acme Acme acme '.issuer = "https://localhost/"')|400
with a loopback authorization endpoint|$(acme Acme acme '.authorizationUri = "https://127.0.0.1:8443/a"')|400
with a private-network token endpoint|$(acme Acme acme '.tokenUri = "https://10.1.2.3/token"')|400
with user information in a URL|$(acme Acme acme '.issuer = "https://me@id.acme.example"')|400
without a client id|$(acme Acme acme '.clientId = " "')|400
without a client secret|$(acme Acme acme '.clientSecret = ""')|400
with an unknown token authentication|$(acme Acme acme '.authenticationMethod = "private_key_jwt"')|400
with a number for a URL|$(acme Acme acme '.issuer = 5')|400
for Google without a domain|$(org_payload Acme acme google image/png "$wide_png" "")|400
for Google with an at sign|$(org_payload Acme acme google image/png "$wide_png" "@acme.example")|400
for Google with a wildcard|$(org_payload Acme acme google image/png "$wide_png" "*.acme.example")|400
for Google with one label|$(org_payload Acme acme google image/png "$wide_png" "acme")|400
for Google with 254 characters|$(org_payload Acme acme google image/png "$wide_png" "$(printf 'a%.0s' {1..61}).$(printf 'b%.0s' {1..61}).$(printf 'c%.0s' {1..61}).$(printf 'd%.0s' {1..60}).example")|400
without a logo|$(org_payload Acme acme password "" "" "")|400
with a portrait PNG|$(org_payload Acme acme password image/png "$tall_png" "")|400
with a square SVG|$(org_payload Acme acme password image/svg+xml "$svg_logo" "")|400
with a fake PNG|$(org_payload Acme acme password image/png "$fake_png" "")|400
with an SVG of another root|$(org_payload Acme acme password image/svg+xml "$html_svg" "")|400
with an SVG that reads a local file|$(org_payload Acme acme password image/svg+xml "$file_svg" "")|400
with a PNG of 5600 x 2800 pixels|$(org_payload Acme acme password image/png "$huge_png" "")|400
with a NUL in the name|$(org_payload Acme acme password image/png "$wide_png" "" | jq -c '.name = "Ac\u0000me"')|400
with a GIF|$(org_payload Acme acme password image/gif "$wide_png" "")|400
with a number for a name|{"name":5,"code":"acme","authentication":"password","logoType":"image/png","logoData":"$wide_png"}|400
nested too deeply|{"name":$(printf '[%.0s' {1..40})$(printf ']%.0s' {1..40})}|400
TABLE
# Sizes in other absolute units: 20 mm is wider than 1 cm.
call POST /api/v1/organisations "$(org_payload "Millimetre Works" mm password image/svg+xml "$oversized_svg" "")" "$admin_token"
check "create organisation with an SVG sized in mm and cm" 201 "$status"
big_organisation() { printf '{"name":"Big Logo","code":"big.logo","authentication":"password","logoType":"image/png","logoData":"%s","googleDomain":""}' "$(big_logo "$1")"; }
big_organisation 2000001 >"$state/big.json"
call POST /api/v1/organisations "@$state/big.json" "$admin_token"
check "create organisation with a logo over 2 MB" 400 "$status"
big_organisation 2000000 >"$state/big.json"
call POST /api/v1/organisations "@$state/big.json" "$admin_token"
check "create organisation with a logo of 2 MB" 201 "$status"
rm -f "$state/big.json"

call POST /api/v1/organisations "$(acme "  Acme Ltd  " " acme ")" "$admin_token"
check "create organisation" 201 "$status"
check "created organisation" '{"name":"Acme Ltd","code":"acme","kind":"client","authentication":"sso","hasClientSecret":true,"issuer":"https://id.acme.example","authenticationMethod":"client_secret_post"}' \
  "$(jq -c '.organisation | {name, code, kind, authentication, hasClientSecret, issuer: .sso.issuer, authenticationMethod: .sso.authenticationMethod}' <<<"$body")"
check "the secret is not in the record" false "$(jq '.organisation.sso | has("clientSecret")' <<<"$body")"
instructions=$(jq -r .instructions <<<"$body")
contains "instructions name the code" 'organisation code "acme"' "$instructions"
contains "instructions name the method" "identity provider (OpenID Connect)" "$instructions"
contains "instructions give the redirect address" "$origin/login/oauth2/code/acme" "$instructions"
check "the redirect address answers with a page" 404 "$(curl -s --cacert "$state/ca.pem" -o /dev/null -w '%{http_code}' "$origin/login/oauth2/code/acme?code=x&state=y")"
call GET "/api/v1/auth/options?organisation=acme"
check "new organisation signs in with sso" '{"demo":false,"google":false,"googleConfigured":false,"sso":true,"passwordLogin":false}' "$body"

while IFS='|' read -r name path payload expected; do
  call POST "$path" "$payload" "$admin_token"
  check "update organisation $name" "$expected" "$status"
done <<TABLE
with another code|/api/v1/organisations/acme|$(acme "Acme Ltd" acme-two)|400
that does not exist|/api/v1/organisations/nowhere|$(acme "Nowhere" nowhere)|404
demo|/api/v1/organisations/demo|$(org_payload Demo demo password image/png "$wide_png" "")|403
host through the client path|/api/v1/organisations/orvane.lumetra|$(org_payload Host orvane.lumetra password image/png "$wide_png" "")|400
to sso without a secret held|/api/v1/organisations/mm|$(org_payload Mm mm sso image/png "$wide_png" "" "$(sso_map '.clientSecret = ""')")|400
TABLE
call POST /api/v1/organisations/acme "$(acme "Acme Group" acme '.clientSecret = "" | .userInfoUri = "https://id.acme.example/me"')" "$admin_token"
check "update organisation keeping the secret" "200 true Acme Group https://id.acme.example/me" "$status $(jq -r '.organisation | "\(.hasClientSecret) \(.name) \(.sso.userInfoUri)"' <<<"$body")"
call POST /api/v1/organisations/acme "$(org_payload "Acme Group" acme google image/svg+xml "$wide_svg" "acme.example")" "$admin_token"
check "switch to Google" "200 google acme.example https://id.acme.example orvane-app" "$status $(jq -r '.organisation | "\(.authentication) \(.googleDomain) \(.sso.issuer) \(.sso.clientId)"' <<<"$body")"
instructions=$(jq -r .instructions <<<"$body")
contains "Google instructions name the domain" "Google account of the domain acme.example" "$instructions"
contains "Google instructions say it is not configured" "$origin/login/oauth2/code/_google" "$instructions"
call POST /api/v1/organisations/acme "$(acme "Acme Group" acme '.clientSecret = ""')" "$admin_token"
check "back to sso, the secret still held" "200 sso true" "$status $(jq -r '.organisation | "\(.authentication) \(.hasClientSecret)"' <<<"$body")"

call POST /api/v1/organisations/own '{"name":"  Orvane Lumetra  ","logoType":"","logoData":""}' "$admin_token"
check "save own organisation without a logo" "200 Orvane Lumetra host" "$status $(jq -r '.organisation | "\(.name) \(.kind)"' <<<"$body")"
call POST /api/v1/organisations/own "{\"name\":\"Orvane Lumetra\",\"logoType\":\"image/png\",\"logoData\":\"$wide_png\"}" "$admin_token"
check "save own organisation with a logo" "200 $wide_png" "$status $(jq -r .organisation.logoData <<<"$body")"
call POST /api/v1/organisations/own "{\"name\":\"Orvane Lumetra\",\"logoType\":\"image/png\",\"logoData\":\"$tall_png\"}" "$admin_token"
check "save own organisation with a portrait logo" 400 "$status"
call POST /api/v1/organisations/own '{"name":" ","logoType":"","logoData":""}' "$admin_token"
check "save own organisation without a name" 400 "$status"
call POST /api/v1/organisations/own '{"name":"Orvane Lumetra","logoType":"","logoData":""}' "$admin_token"

# --- organisation users
user_keys='["id","displayName","email","firstName","lastName","position","role","enabled","sessions"]'
while IFS='|' read -r code expected; do
  call GET "/api/v1/organisations/$code/users" "" "$admin_token"
  check "users of $code" "$expected" "$status $(jq -c '[.readOnly, .canManageRoles, .canDeleteUsers, .canEditUsers]' <<<"$body")"
done <<TABLE
northwind|200 [false,true,true,true]
orvane.lumetra|200 [false,true,true,true]
bluepeak|200 [true,true,true,true]
lumen.studio|200 [true,true,true,true]
demo|200 [true,false,false,false]
TABLE
demo_account=$(jq -r '.users[0].id' <<<"$body")
call GET /api/v1/organisations/nowhere/users "" "$admin_token"
check "users of an unknown organisation" 404 "$status"
call GET /api/v1/organisations/northwind/users "" "$admin_token"
check "user record" "$user_keys" "$(jq -c '.users[0] | keys_unsorted' <<<"$body")"
check "users in name order" "nils.berg@northwind.example nora.lind@northwind.example" "$(jq -r '[.users[].email] | join(" ")' <<<"$body")"
check "a signed-in user's sessions" '{"displayName":"Nils Berg","role":"user","enabled":true,"sessions":1}' "$(jq -c ".users[] | select(.id == \"$nils_id\") | {displayName, role, enabled, sessions}" <<<"$body")"

while IFS='|' read -r name code payload expected; do
  call POST "/api/v1/organisations/$code/users" "$payload" "$admin_token"
  check "add user $name" "$expected" "$status"
done <<TABLE
to an organisation with an identity provider|bluepeak|$(user_payload '.email = "olga@bluepeak.example"')|403
to the demo organisation|demo|$(user_payload '.email = "olga@demo.example"')|403
to an unknown organisation|nowhere|$(user_payload)|404
with an e-mail address in use|northwind|$(user_payload '.email = "NILS.BERG@northwind.example"')|409
without a first name|northwind|$(user_payload '.firstName = "  "')|400
without a last name|northwind|$(user_payload 'del(.lastName)')|400
with a first name of 81 characters|northwind|$(user_payload ".firstName = \"$(printf 'f%.0s' {1..81})\"")|400
with a last name of 81 characters|northwind|$(user_payload ".lastName = \"$(printf 'l%.0s' {1..81})\"")|400
with a position of 121 characters|northwind|$(user_payload ".position = \"$(printf 'p%.0s' {1..121})\"")|400
with an e-mail address of 255 characters|northwind|$(user_payload ".email = \"$(printf 'e%.0s' {1..243})@example.com\"")|400
with an e-mail address without a dot|northwind|$(user_payload '.email = "olga@northwind"')|400
with a space in the e-mail address|northwind|$(user_payload '.email = "olga new@northwind.example"')|400
with two at signs|northwind|$(user_payload '.email = "olga@new@northwind.example"')|400
with an unknown role|northwind|$(user_payload '.role = "owner"')|400
with enabled as text|northwind|$(user_payload '.enabled = "true"')|400
without enabled|northwind|$(user_payload 'del(.enabled)')|400
TABLE
call POST /api/v1/organisations/northwind/users "$(user_payload ".firstName = \"  $(printf 'f%.0s' {1..80})  \" | .position = \"   \"")" "$admin_token"
check "add user" "201 80 \"\" 0" "$status $(jq -r '.user | "\(.firstName | length) \(.position | tojson) \(.sessions)"' <<<"$body")"
olga_id=$(jq -r .user.id <<<"$body")

# Every change to an account ends its sessions: the next request of a session gets a 401.
login_nils() {
  call POST /api/v1/auth/login "{\"organisation\":\"northwind\",\"email\":\"$client_user\",\"password\":\"$(password_of $client_user)\"}"
  nils_token=$(field token)
}
while IFS='|' read -r name path payload; do
  login_nils
  call POST "/api/v1/organisations/northwind/users/$nils_id$path" "$payload" "$admin_token"
  check "$name" 200 "$status"
  check "$name: sessions counted" 0 "$(jq .user.sessions <<<"$body")"
  call GET /api/v1/auth/me "" "$nils_token"
  check "$name ends the session" 401 "$status"
done <<TABLE
edit user||$(user_payload '.firstName = "Nils" | .lastName = "Berg" | .email = "nils.berg@northwind.example" | .position = "Head Buyer"')
change role|/role|{"role":"administrator"}
change role back|/role|{"role":"user"}
end sessions|/end-session|{}
TABLE
call GET /api/v1/organisations/northwind/users "" "$admin_token"
check "edits are kept" '{"firstName":"Nils","position":"Head Buyer","role":"user","enabled":true}' "$(jq -c ".users[] | select(.id == \"$nils_id\") | {firstName, position, role, enabled}" <<<"$body")"
call POST "/api/v1/organisations/northwind/users/$nils_id/login-as" '{}' "$admin_token"
as_token=$(field token)
call POST "/api/v1/organisations/northwind/users/$nils_id/end-session" '{}' "$admin_token"
call GET /api/v1/auth/me "" "$as_token"
check "ending sessions ends a Login-As session as the account" 401 "$status"
call POST /api/v1/organisations/bluepeak/users/$(id_of $bluepeak_user) "$(user_payload '.email = "ben.cole@bluepeak.example" | .firstName = "Benjamin" | .lastName = "Cole"')" "$admin_token"
check "edit a user of an organisation with an identity provider" 200 "$status"
call GET /api/v1/auth/me "" "$sso_token"
check "that edit ends the session too" 401 "$status"

while IFS='|' read -r name path payload expected; do
  call POST "$path" "$payload" "$admin_token"
  check "$name" "$expected" "$status"
done <<TABLE
edit with an e-mail address in use|/api/v1/organisations/northwind/users/$olga_id|$(user_payload '.email = "Nora.Lind@northwind.example"')|409
edit an unknown user|/api/v1/organisations/northwind/users/nobody|$(user_payload)|404
edit a user through another organisation|/api/v1/organisations/bluepeak/users/$nils_id|$(user_payload)|404
edit with a bad e-mail address|/api/v1/organisations/northwind/users/$olga_id|$(user_payload '.email = "olga"')|400
edit a demo account|/api/v1/organisations/demo/users/$demo_account|$(user_payload '.email = "demo@demo.example"')|403
change to an unknown role|/api/v1/organisations/northwind/users/$nils_id/role|{"role":"owner"}|400
change the own role|/api/v1/organisations/orvane.lumetra/users/$(id_of $admin)/role|{"role":"user"}|403
disable the own account|/api/v1/organisations/orvane.lumetra/users/$(id_of $admin)|$(user_payload ".email = \"$admin\" | .role = \"administrator\" | .enabled = false")|403
delete the own account|/api/v1/organisations/orvane.lumetra/users/$(id_of $admin)/delete|{}|403
delete an unknown user|/api/v1/organisations/northwind/users/nobody/delete|{}|404
end sessions of a demo account|/api/v1/organisations/demo/users/$demo_account/end-session|{}|403
TABLE
call GET /api/v1/auth/me "" "$admin_token"
check "the refused changes to the own account keep its session" 200 "$status"

call POST "/api/v1/organisations/northwind/users/$olga_id/login-as" '{}' "$admin_token"
olga_token=$(field token)
call POST "/api/v1/organisations/northwind/users/$olga_id/delete" '{}' "$admin_token"
check "delete user" "204 " "$status $body"
call GET /api/v1/auth/me "" "$olga_token"
check "a deleted account's session ends at once" 401 "$status"
call GET /api/v1/organisations/northwind/users "" "$admin_token"
check "a deleted account is gone" 0 "$(jq "[.users[] | select(.id == \"$olga_id\")] | length" <<<"$body")"
call POST "/api/v1/organisations/northwind/users/$olga_id/delete" '{}' "$admin_token"
check "delete a deleted user" 404 "$status"
call POST /api/v1/organisations/northwind/users "$(user_payload '.email = "olga.new@northwind.example" | .enabled = false')" "$admin_token"
check "an e-mail address is free again after a delete" "201 false" "$status $(jq .user.enabled <<<"$body")"
call POST "/api/v1/organisations/northwind/users/$(jq -r .user.id <<<"$body")/login-as" '{}' "$admin_token"
check "no Login-As for a disabled account" 409 "$status"

# An account added to a password organisation chooses its password through a one-time link.
call POST /api/v1/organisations/northwind/users "$(user_payload '.email = "pia.new@northwind.example"')" "$admin_token"
invitation=$(jq -r '.invitationLink // ""' <<<"$body")
invitation_token=${invitation#"$origin/sso/set-password?invitation="}
check "an added account's invitation link" "201 43" "$status ${#invitation_token}"
check "the user record is as before" "$user_keys" "$(jq -c '.user | keys_unsorted' <<<"$body")"
"$server" credentials --state "$state" --port "$port" >"$state/invited.json"
check "the credentials command prints the open link" "$invitation" \
  "$(jq -r '.invitations[] | select(.email == "pia.new@northwind.example") | .link' "$state/invited.json")"
check "the seed passwords stay where they were" "$(jq -c .users "$state/creds.json")" "$(jq -c .users "$state/invited.json")"
set_password() {  # set_password ARGS...: posts the set-password form; sets status and body
  body=$(curl -s --interface "$source" --cacert "$state/ca.pem" -w '\n%{http_code}' "$origin/sso/set-password" "$@")
  status=$(tail -1 <<<"$body")
}
check "the set-password page" 200 "$(curl -s --cacert "$state/ca.pem" -o /dev/null -w '%{http_code}' "$invitation")"
set_password --data-urlencode "invitation=$invitation_token" --data-urlencode 'password=pia chose this' \
  --data-urlencode 'confirmation=pia chose this'
check "set the password" 200 "$status"
call POST /api/v1/auth/login '{"organisation":"northwind","email":"pia.new@northwind.example","password":"pia chose this"}'
check "sign in with the chosen password" 200 "$status"
set_password --data-urlencode "invitation=$invitation_token" --data-urlencode 'password=someone else now' \
  --data-urlencode 'confirmation=someone else now'
check "a spent link" 404 "$status"
leaks=""
for file in "$state.out" "$state.err" "$state"/workspace.sqlite*; do
  grep -qaF -- "$invitation_token" "$file" && leaks+="$(basename "$file") "
done
check "the invitation token is neither logged nor stored in the clear" "" "$leaks"

# A browser sign-in that nobody has completed yet is cancelled with the organisation's sessions.
verifier=$(new_verifier)
call POST /api/v1/auth/desktop/start "{\"organisation\":\"bluepeak\",\"challenge\":\"$(challenge_of "$verifier")\"}"
attempt=$(field id)
call POST /api/v1/organisations/bluepeak/users/$(id_of $bluepeak_user)/end-session '{}' "$admin_token"
form --data-urlencode "attempt=$attempt" --data-urlencode "email=$bluepeak_user" --data-urlencode "password=$bp_pass"
check "ending sessions cancels a pending browser sign-in" 410 "$status"
login_nils

# --- platform settings
ten_blank='{"roamClientId":"","roamApiKey":"","roamWebhookSigningSecret":"","roamPersonaCode":"","jiraApiKey":"","openaiApiKey":"","googleClientId":"","googleClientSecret":"","pushPublicConfig":"","pushServiceAccount":""}'
settings() {  # settings VALUES-FILTER [CLEAR JSON]: a POST body from the ten blank values
  jq -nc --argjson values "$ten_blank" --argjson clear "${2:-[]}" '{values: $values, clear: $clear}' | jq -c ".values |= ($1)"
}
jira_secret="jira-$(openssl rand -hex 12)"
google_secret="google-$(openssl rand -hex 12)"
push_config=$(printf '  {\n  "projectId": "p-%s"\n}  ' "$(openssl rand -hex 6)")
call GET /api/v1/orvane-settings "" "$admin_token"
check "nothing configured" '200 {"configured":[]}' "$status $body"
call POST /api/v1/orvane-settings "$(settings .)" "$admin_token"
check "save nothing" '200 {"configured":[]}' "$status $body"
call POST /api/v1/orvane-settings "$(jq -nc --arg jira "$jira_secret" --arg google "$google_secret" --arg push "$push_config" --argjson values "$ten_blank" \
  '{values: ($values + {jiraApiKey: $jira, googleClientId: "id.apps.example", googleClientSecret: $google, pushPublicConfig: $push}), clear: []}')" "$admin_token"
check "save values" '200 {"configured":["jiraApiKey","googleClientId","googleClientSecret","pushPublicConfig"]}' "$status $body"
call GET /api/v1/orvane-settings "" "$admin_token"
check "configured keys" '{"configured":["jiraApiKey","googleClientId","googleClientSecret","pushPublicConfig"]}' "$body"
call GET "/api/v1/auth/options?organisation=harbour"
check "Google sign-in is set up once the platform holds its credentials" true "$(jq .googleConfigured <<<"$body")"
call POST /api/v1/auth/desktop/start "{\"organisation\":\"harbour\",\"challenge\":\"$(challenge_of "$(new_verifier)")\"}"
check "so Google organisations can start a browser sign-in" 200 "$status"

push_20000=$(printf 'p%.0s' {1..20000})
while IFS='|' read -r name payload expected; do
  call POST /api/v1/orvane-settings "$payload" "$admin_token"
  check "save settings $name" "$expected" "$status"
done <<TABLE
with an unknown key|$(settings '. + {smtpPassword: "x"}')|400
clearing an unknown key|$(settings . '["smtpPassword"]')|400
with a number|$(settings '.jiraApiKey = 5')|400
with values as a list|{"values":[],"clear":[]}|400
with clear as text|$(settings . '"jiraApiKey"')|400
with a push value of 20 001 characters|$(settings ".pushServiceAccount = \"${push_20000}x\"")|400
with a push value of 20 000 characters|$(settings ".pushServiceAccount = \"$push_20000\"")|200
with another value of 20 001 characters|$(settings ".openaiApiKey = \"${push_20000}x\"")|200
TABLE
call POST /api/v1/orvane-settings "$(settings . '["pushServiceAccount","openaiApiKey","googleClientSecret"]')" "$admin_token"
check "clear values; blanks keep the others" '{"configured":["jiraApiKey","googleClientId","pushPublicConfig"]}' "$body"
call POST /api/v1/orvane-settings "$(settings ".jiraApiKey = \"$jira_secret-2\"" '["jiraApiKey"]')" "$admin_token"
check "a value and a clear of one key keep the new value" '{"configured":["jiraApiKey","googleClientId","pushPublicConfig"]}' "$body"
call GET "/api/v1/auth/options?organisation=harbour"
check "Google sign-in is not set up without the secret" false "$(jq .googleConfigured <<<"$body")"

# No secret that was typed in is ever given out, logged or stored in the clear.
secrets_typed=("${typed_secret% }" "$jira_secret" "$google_secret" "$(grep -o 'p-[0-9a-f]*' <<<"$push_config")")
leaks=""
for secret in "${secrets_typed[@]}"; do
  for file in "$state/answers" "$state.out" "$state.err" "$state"/workspace.sqlite*; do
    grep -qaF -- "$secret" "$file" && leaks+="$(basename "$file") "
  done
done
check "secrets never leave in the clear" "" "$leaks"
check "secrets key mode and size" "600 32" "$(stat -c '%a %s' "$state/secrets.key")"

# --- revoke command
call GET /api/v1/auth/me "" "$client_admin_token"
check "client admin signed in" 200 "$status"
"$server" revoke --state "$state" --email "$client_admin" >/dev/null
check "revoke command" 0 $?
call GET /api/v1/auth/me "" "$client_admin_token"
check "me after revoke" 401 "$status"
"$server" revoke --state "$state" --email nobody@example.com 2>/dev/null
check "revoke of an unknown email" 1 $?
# The Login-As sessions an account opened end with it: they hold the client user's rights.
call POST "/api/v1/organisations/northwind/users/$(id_of $client_user)/login-as" '{}' "$admin_token"
as_token=$(field token)
call GET /api/v1/auth/me "" "$as_token"
check "login-as before revoke" 200 "$status"
"$server" revoke --state "$state" --email "$admin" >/dev/null
check "revoke of the host admin" 0 $?
call GET /api/v1/auth/me "" "$as_token"
check "login-as after its opener is revoked" 401 "$status"
call GET /api/v1/auth/me "" "$admin_token"
check "host admin after revoke" 401 "$status"
call POST /api/v1/auth/login "{\"organisation\":\"orvane.lumetra\",\"email\":\"$admin\",\"password\":\"$(password_of $admin)\"}"
admin_token=$(field token)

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
call GET /api/v1/projects "" "$nils_token"
contains "service status kept across restarts" '"serviceStatus":"Degraded","serviceStatusMessage":"Slow searches"' "$(record northwind-portal)"
call GET "/api/v1/jira/projects/northwind-portal/releases?includeReleased=true" "" "$nils_token"
check "releases kept across restarts" "$releases_before" "$body"
call GET /api/v1/orvane-settings "" "$admin_token"
check "settings kept across restarts" '{"configured":["jiraApiKey","googleClientId","pushPublicConfig"]}' "$body"
call GET /api/v1/organisations "" "$admin_token"
check "client secret kept across restarts" true "$(jq '.organisations[] | select(.code == "acme") | .hasClientSecret' <<<"$body")"
check "every stored secret opens with the key" 0 "$(grep -c '^warning:' "$state.err")"
kill -INT "$server_pid"
wait "$server_pid"
check "clean exit on SIGINT" 0 $?

# The key is checked: values sealed under another key are reported by name, never used.
cp "$state/secrets.key" "$state.key-before"
openssl rand 32 >"$state/secrets.key"
start "$state" --port "$port"
contains "values sealed under another key are reported" "warning: 5 stored secret(s) do not open with secrets.key and must be entered again: setting googleClientId, setting jiraApiKey, setting pushPublicConfig, client secret of acme, client secret of bluepeak" "$(grep '^warning:' "$state.err")"
kill -TERM "$server_pid"
wait "$server_pid"
head -c 31 "$state.key-before" >"$state/secrets.key"
"$server" --state "$state" --port "$port" >/dev/null 2>"$state.short-key"
check "a damaged key stops the start" "1 1" "$? $(grep -c 'secrets.key is not a key of 32 bytes' "$state.short-key")"
mv "$state.key-before" "$state/secrets.key"
rm -f "$state.short-key"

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
deadline=$((SECONDS + 30))
token_status=200 poll_status=204
while (( SECONDS < deadline )) && [[ "$token_status" != 401 || "$poll_status" != 404 ]]; do
  call GET /api/v1/auth/me "" "$short_token"; token_status=$status
  call POST /api/v1/auth/desktop/poll "{\"id\":\"$attempt\",\"verifier\":\"$verifier\"}"; poll_status=$status
  sleep 0.2
done
check "expired token" 401 "$token_status"
check "an expired sign-in is gone" 404 "$poll_status"

# Sanitizer reports and handler failures end up on the servers' standard error.
problems=$(cat "$state.err" "$short.err" | grep -E 'AddressSanitizer|LeakSanitizer|runtime error|^error:' | head -5)
check "no sanitizer or handler errors" "" "$problems"
rm -rf "$short" "$short.out" "$short.err"

rm -f "$state.out" "$state.err" "$state.ca-before"
echo
if (( failures )); then echo "$failures check(s) failed"; exit 1; fi
echo "all checks passed"
