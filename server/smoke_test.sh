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
call POST /api/v1/projects/northwind-portal/service-status '{"status":"Degraded","message":"  Slow searches\n  "}' "$staff_token"
check "service status by granted staff" 200 "$status"
contains "service status answer" '"serviceStatus":"Degraded","serviceStatusMessage":"Slow searches","canEdit":true' "$body"
call GET /api/v1/projects "" "$nils_token"
contains "client sees the new status" '"serviceStatus":"Degraded","serviceStatusMessage":"Slow searches"' "$(record northwind-portal)"

# --- project editor and staff access
call GET /api/v1/projects/options "" "$staff_token"
contains "project options" '{"organisations":[{"code":"bluepeak","name":"Bluepeak Health","kind":"client","logoType":"image/png","logoData":"' "$body"
check "project options hold clients only" 0 "$(grep -c '"kind":"host"' <<<"$body")"
call GET /api/v1/projects/options "" "$nils_token"
check "project options for a client" 403 "$status"

svg_logo=$(printf '<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"/>' | base64 -w0)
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
for an unknown organisation|$admin_token|$(new_project Intranet NWIN NWIS nowhere "" "")|400
with an unknown logo type|$admin_token|$(new_project Intranet NWIN NWIS northwind image/gif "$svg_logo")|400
with a logo that is not base64|$admin_token|$(new_project Intranet NWIN NWIS northwind image/svg+xml "not*base64")|400
with SVG bytes called PNG|$admin_token|$(new_project Intranet NWIN NWIS northwind image/png "$svg_logo")|400
without a client|$admin_token|{"name":"Intranet","jiraSoftwareKey":"NWIN","jiraServiceDeskKey":"NWIS"}|400
TABLE
# A PNG header padded to the size limit, and one byte more.
big_logo() { { printf '\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x00\x00\x01\x00\x00\x00\x01'; head -c $(($1 - 24)) /dev/zero; } | base64 -w0; }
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
contains "administrator still sees a project it is not granted" "{\"id\":\"$intranet\"" "$body"

call POST "/api/v1/projects/$intranet" "$(new_project "Intranet 2" NWIN NWIS northwind "" "")" "$staff_token"
check "update project by granted staff" 200 "$status"
contains "update removes the own logo" '"name":"Intranet 2","clientCode":"northwind","clientName":"Northwind Traders","jiraSoftwareKey":"NWIN","jiraServiceDeskKey":"NWIS","logoType":"","logoData":"","clientLogoType":"image/svg+xml"' "$body"
call POST "/api/v1/projects/$intranet" "$(new_project "Intranet 3" NWIN NWIS northwind "" "")" "$nils_token"
check "update project by a client" 403 "$status"
call POST "/api/v1/projects/$intranet" "$(new_project "Intranet 3" nwin NWIS northwind "" "")" "$staff_token"
check "update project with a bad key" 400 "$status"
call POST "/api/v1/projects/$intranet/delete" '{}' "$nils_token"
check "delete project by a client" 403 "$status"
call POST "/api/v1/projects/$intranet/delete" '{}' "$staff_token"
check "delete project" "204 " "$status $body"
call GET "/api/v1/jira/projects/$intranet/next-release" "" "$admin_token"
check "deleted project is gone" 404 "$status"
call POST "/api/v1/projects/$intranet/delete" '{}' "$admin_token"
check "delete a deleted project" 404 "$status"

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
call GET /api/v1/projects "" "$nils_token"
contains "service status kept across restarts" '"serviceStatus":"Degraded","serviceStatusMessage":"Slow searches"' "$(record northwind-portal)"
call GET "/api/v1/jira/projects/northwind-portal/releases?includeReleased=true" "" "$nils_token"
check "releases kept across restarts" "$releases_before" "$body"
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
