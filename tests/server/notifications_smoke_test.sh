#!/usr/bin/env bash
# The notification endpoints of a real orvane_server over HTTPS with curl and jq, in a fresh state
# directory: inbox paging and counts, read, dismiss, detail, whose records are whose, and the
# preview and send protocol (recipients, confirmation, request ids, validation).
#   ORVANE_SERVER=path/to/orvane_server tests/server/notifications_smoke_test.sh
# Needs bash, curl, jq and sqlite3 (to disable an account, which the API under test cannot do).
set -uo pipefail

server=${ORVANE_SERVER:-$(dirname "$0")/../../build/test/out/orvane_server}
port=${ORVANE_NOTIFY_SMOKE_PORT:-18475}
tmp=$(mktemp -d)
state=$tmp/state
origin="https://localhost:$port"
server_pid=
failures=0

cleanup() {
  [[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

check() {  # check NAME EXPECTED ACTUAL
  if [[ "$2" == "$3" ]]; then echo "ok   $1"; else echo "FAIL $1: expected [$2], got [$3]"; failures=$((failures + 1)); fi
}

# start: starts the server on $state, waits for its "listening" line (a minute at most).
start() {
  # Emptied before the start: the server starts writing only later, and a restart would find the
  # line of the one before.
  : >"$tmp/server.out"
  "$server" --state "$state" --port "$port" >>"$tmp/server.out" 2>>"$tmp/server.err" &
  server_pid=$!
  local deadline=$((SECONDS + 60))
  while ((SECONDS < deadline)); do
    grep -q '^listening on ' "$tmp/server.out" 2>/dev/null && return 0
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "server did not start"; cat "$tmp/server.err"; exit 1
}
stop() {
  kill -TERM "$server_pid"
  wait "$server_pid"
  server_pid=
}

# call METHOD PATH [JSON] [TOKEN]: sets status and body.
call() {
  local method=$1 path=$2 data=${3-} token=${4-}
  local args=(-s --cacert "$state/ca.pem" -o "$tmp/body" -w '%{http_code}' -H 'Accept: application/json')
  [[ -n "$token" ]] && args+=(-H "Authorization: Bearer $token")
  [[ "$method" == POST ]] && args+=(-X POST -H 'Content-Type: application/json' --data-binary "$data")
  status=$(curl "${args[@]}" "$origin$path")
  body=$(cat "$tmp/body")
}
q() { jq -c "$@" <<<"$body"; }  # q FILTER: jq over $body

sql() { sqlite3 -cmd ".timeout 5000" "$state/workspace.sqlite" "$1"; }
user_id() { jq -r --arg e "$1" '.users[] | select(.email == $e) | .id' "$tmp/creds.json"; }
login() {  # login ORGANISATION EMAIL: prints a bearer token
  local password
  password=$(jq -r --arg e "$2" '.users[] | select(.email == $e) | .password' "$tmp/creds.json")
  call POST /api/v1/auth/login "$(jq -nc --arg o "$1" --arg e "$2" --arg p "$password" \
    '{organisation: $o, email: $e, password: $p}')"
  [[ "$status" == 200 ]] || { echo "cannot sign in $2: $status $body" >&2; exit 1; }
  q -r .token
}

# inbox TOKEN: every listed record of the user, pages joined in order, into $tmp/inbox; the page
# sizes into $tmp/pages and the unread counts each page reported into $tmp/unread.
inbox() {
  local offset=0 count
  echo '[]' >"$tmp/inbox"; : >"$tmp/pages"; : >"$tmp/unread"
  while :; do
    call GET "/api/v1/notifications?offset=$offset" "" "$1"
    [[ "$status" == 200 ]] || { echo "FAIL inbox page at $offset: $status $body"; failures=$((failures + 1)); return; }
    count=$(q '.notifications | length')
    echo "$count" >>"$tmp/pages"
    q .unread >>"$tmp/unread"
    jq -c --argjson page "$(q .notifications)" '. + $page' "$tmp/inbox" >"$tmp/inbox.next" && mv "$tmp/inbox.next" "$tmp/inbox"
    (( count < 50 )) && return
    offset=$((offset + count))
  done
}
unread_of() { call GET /api/v1/notifications "" "$1"; q .unread; }
newest_of() { call GET /api/v1/notifications "" "$1"; q -r '.notifications[0].title'; }
# titled TOKEN TITLE: how many of the user's listed records carry the title
titled() { inbox "$1"; jq --arg t "$2" '[.[] | select(.title == $t)] | length' "$tmp/inbox"; }

# payload TARGET_TYPE TARGET_ID TITLE RECIPIENTS_JSON REQUEST_ID [SEVERITY] [MESSAGE] [BODY]
payload() {
  jq -nc --arg tt "$1" --arg ti "$2" --arg t "$3" --argjson r "$4" --arg id "$5" \
    --arg s "${6:-neutral}" --arg m "${7:-Something happened.}" --arg b "${8-}" \
    '{targetType: $tt, targetId: $ti, severity: $s, title: $t, message: $m, body: $b, recipients: $r, requestId: $id}'
}
# recipients TOKEN TARGET_TYPE TARGET_ID: the previewed ids, in preview order
recipients() {
  call POST /api/v1/notifications/preview "$(jq -nc --arg t "$2" --arg i "$3" '{targetType: $t, targetId: $i}')" "$1"
  q '[.recipients[]?.id]'
}

start
"$server" credentials --state "$state" >"$tmp/creds.json" || { echo "no credentials"; exit 1; }

admin=ada.marsh@orvane-lumetra.example
staff=sam.okafor@orvane-lumetra.example
nora=nora.lind@northwind.example
nils=nils.berg@northwind.example
admin_token=$(login orvane.lumetra $admin)
staff_token=$(login orvane.lumetra $staff)
nora_token=$(login northwind $nora)
nils_token=$(login northwind $nils)
call POST /api/v1/auth/demo '{}'
demo_token=$(q -r .token)
demo_id=$(q -r .user.id)

# --- the seeded inbox: pages of 50, newest first, one count over all pages
inbox "$nora_token"
check "seeded inbox has several pages, all full but the last" 1 \
  "$(awk 'NR > 1 && prev != 50 { bad = 1 } { prev = $1; n = NR } END { print (n >= 3 && prev < 50 && !bad) ? 1 : 0 }' "$tmp/pages")"
check "records are listed once" true "$(jq '(map(.id) | unique | length) == length' "$tmp/inbox")"
check "newest first across pages" true "$(jq '[.[].createdAt] as $t | $t == ($t | sort | reverse)' "$tmp/inbox")"
check "unread counts every page's records" "$(jq '[.[] | select(.read == false)] | length' "$tmp/inbox")" \
  "$(sort -u "$tmp/unread")"
check "seeded unread passes 99" true "$(jq '[.[] | select(.read == false)] | length > 99' "$tmp/inbox")"
check "record shape" '["id","title","message","severity","read","hasBody","targetName","createdAt"]' \
  "$(jq -c '[.[] | keys_unsorted] | unique | .[]' "$tmp/inbox")"
check "record types" true "$(jq 'all(.[]; (.id, .title, .message, .severity, .targetName, .createdAt | type == "string")
  and (.read, .hasBody | type == "boolean") and (.createdAt | test("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z$")))' "$tmp/inbox")"
check "seed uses all three severities" '["alert","neutral","warning"]' "$(jq -c '[.[].severity] | unique' "$tmp/inbox")"
check "seed has records with and without a body" '[false,true]' "$(jq -c '[.[].hasBody] | unique' "$tmp/inbox")"
all_nora=$(cat "$tmp/inbox")
total_nora=$(jq length <<<"$all_nora")

call GET /api/v1/notifications "" "$nora_token"
check "no offset is offset 0" "$(jq -c '.[:50]' <<<"$all_nora")" "$(q .notifications)"
call GET "/api/v1/notifications?offset=$((total_nora + 10))" "" "$nora_token"
check "offset past the end" "[] $(jq '[.[] | select(.read == false)] | length' <<<"$all_nora")" "$(q .notifications) $(q .unread)"
for offset in -1 abc 1.5 '' +3 99999999999 '%20'; do
  call GET "/api/v1/notifications?offset=$offset" "" "$nora_token"
  check "offset [$offset] refused" 400 "$status"
done
call GET /api/v1/notifications
check "inbox without token" 401 "$status"
call GET /api/v1/notifications "" "$demo_token"
check "demo inbox is empty" '{"notifications":[],"unread":0}' "$body"

# --- detail, read and dismiss
with_body=$(jq -r 'map(select(.read == false and .hasBody)) | .[0].id' <<<"$all_nora")
unread=$(unread_of "$nora_token")
call GET "/api/v1/notifications/$with_body" "" "$nora_token"
check "detail" 200 "$status"
check "detail is the record with its body" "$(jq -c --arg id "$with_body" '.[] | select(.id == $id)' <<<"$all_nora")" \
  "$(q -c 'del(.body)')"
check "detail body is text" true "$(q '.body | type == "string" and length > 0')"
check "detail does not mark read" "$unread" "$(unread_of "$nora_token")"
call GET "/api/v1/notifications/$(jq -r 'map(select(.hasBody | not)) | .[0].id' <<<"$all_nora")" "" "$nora_token"
check "detail without a body" '""' "$(q .body)"

call POST "/api/v1/notifications/$with_body/read" '{}' "$nora_token"
check "read" "204 " "$status $body"
check "read lowers the count" "$((unread - 1))" "$(unread_of "$nora_token")"
call GET /api/v1/notifications "" "$nora_token"
check "read record reads read" true "$(q --arg id "$with_body" '.notifications[] | select(.id == $id) | .read')"
call POST "/api/v1/notifications/$with_body/read" '{}' "$nora_token"
check "read again" "204 $((unread - 1))" "$status $(unread_of "$nora_token")"

# Dismissing the newest unread record: gone from every page, the next page starts one later.
inbox "$nora_token"
before=$(cat "$tmp/inbox")
first=$(jq -r 'map(select(.read == false)) | .[0].id' <<<"$before")
unread=$(unread_of "$nora_token")
call POST "/api/v1/notifications/$first/dismiss" '{}' "$nora_token"
check "dismiss" "204 " "$status $body"
check "dismissing an unread record lowers the count" "$((unread - 1))" "$(unread_of "$nora_token")"
inbox "$nora_token"
check "dismissed record is no longer listed" "$(jq -c --arg id "$first" 'map(select(.id != $id))' <<<"$before")" \
  "$(cat "$tmp/inbox")"
call GET /api/v1/notifications?offset=50 "" "$nora_token"
check "the page after a dismissal starts one record later" "$(jq -c --arg id "$first" 'map(select(.id != $id)) | .[50:100]' <<<"$before")" \
  "$(q .notifications)"
call GET "/api/v1/notifications/$first" "" "$nora_token"
check "dismissed record has no detail" 404 "$status"
for action in read dismiss; do
  call POST "/api/v1/notifications/$first/$action" '{}' "$nora_token"
  check "$action of a dismissed record changes nothing" "204 $((unread - 1))" "$status $(unread_of "$nora_token")"
done

# Only one's own records: anybody else's id answers like an unknown one and changes nothing.
inbox "$nora_token"
theirs=$(jq -r 'map(select(.read == false)) | .[0].id' "$tmp/inbox")
unread=$(unread_of "$nora_token")
while read -r who token; do
  for record in "nora's:$theirs" unknown:no-such-id 'dot-segment:..%2F..%2Fx'; do
    id=${record#*:}
    call GET "/api/v1/notifications/$id" "" "$token"
    check "detail of a ${record%%:*} record by $who" 404 "$status"
    for action in read dismiss; do
      call POST "/api/v1/notifications/$id/$action" '{}' "$token"
      check "$action of a ${record%%:*} record by $who" 404 "$status"
    done
  done
done <<TABLE
nils $nils_token
admin $admin_token
TABLE
call POST "/api/v1/notifications/$theirs/read" '{}'
check "read without token" 401 "$status"
check "others' attempts changed nothing" "$unread" "$(unread_of "$nora_token")"
call GET /api/v1/notifications "" "$nora_token"
check "and the record is still listed unread" false "$(q --arg id "$theirs" '.notifications[] | select(.id == $id) | .read')"

# --- preview: who a target reaches
while IFS='|' read -r name token type id expected; do
  call POST /api/v1/notifications/preview "$(jq -nc --arg t "$type" --arg i "$id" '{targetType: $t, targetId: $i}')" "$token"
  check "preview $name" "$expected" "$status $(q -c '[.targetName, [.recipients[] | .email]]')"
done <<TABLE
project: client users and granted staff|$admin_token|project|northwind-portal|200 ["Customer Portal",["nils.berg@northwind.example","nora.lind@northwind.example","ada.marsh@orvane-lumetra.example","sam.okafor@orvane-lumetra.example"]]
project granted to the administrator only|$admin_token|project|northwind-suppliers|200 ["Supplier Hub",["nils.berg@northwind.example","nora.lind@northwind.example","ada.marsh@orvane-lumetra.example"]]
organisation|$admin_token|organisation|northwind|200 ["Northwind Traders",["nils.berg@northwind.example","nora.lind@northwind.example"]]
host organisation|$admin_token|organisation|orvane.lumetra|200 ["Orvane Lumetra",["ada.marsh@orvane-lumetra.example","sam.okafor@orvane-lumetra.example"]]
demo organisation reaches nobody|$admin_token|organisation|demo|200 ["Demo Organisation",[]]
demo project reaches granted staff only|$admin_token|project|demo-storefront|200 ["Demo Storefront",["ada.marsh@orvane-lumetra.example"]]
granted project by staff|$staff_token|project|northwind-portal|200 ["Customer Portal",["nils.berg@northwind.example","nora.lind@northwind.example","ada.marsh@orvane-lumetra.example","sam.okafor@orvane-lumetra.example"]]
TABLE
call POST /api/v1/notifications/preview '{"targetType":"project","targetId":"northwind-portal"}' "$admin_token"
check "recipient shape" "{\"id\":\"$(user_id $nora)\",\"name\":\"Nora Lind\",\"email\":\"$nora\",\"organisation\":\"Northwind Traders\"}" \
  "$(q -c '.recipients[1]')"
check "preview answer keys" '["recipients","targetName"]' "$(q -c keys_unsorted)"

while IFS='|' read -r name token data expected; do
  call POST /api/v1/notifications/preview "$data" "$token"
  check "preview $name" "$expected" "$status"
done <<TABLE
by a client administrator|$nora_token|{"targetType":"organisation","targetId":"northwind"}|403
by the demo user|$demo_token|{"targetType":"organisation","targetId":"demo"}|403
without token||{"targetType":"organisation","targetId":"northwind"}|401
of a project not granted to the staff member|$staff_token|{"targetType":"project","targetId":"northwind-suppliers"}|404
of an unknown project|$admin_token|{"targetType":"project","targetId":"nothing"}|404
of an unknown organisation|$admin_token|{"targetType":"organisation","targetId":"nothing"}|404
of an organisation by project id|$admin_token|{"targetType":"organisation","targetId":"northwind-portal"}|404
of another target type|$admin_token|{"targetType":"user","targetId":"northwind"}|400
without target id|$admin_token|{"targetType":"project"}|400
with a numeric target id|$admin_token|{"targetType":"project","targetId":7}|400
TABLE

# --- send: validation
listed=$(inbox "$nora_token"; jq length "$tmp/inbox")
northwind=$(recipients "$admin_token" organisation northwind)
long_body=$(head -c 20001 /dev/zero | tr '\0' b)
while IFS='|' read -r name data; do
  call POST /api/v1/notifications/send "$data" "$admin_token"
  check "send refuses $name" 400 "$status"
done <<TABLE
an unknown severity|$(payload organisation northwind T "$northwind" v1 info)
a missing severity|$(payload organisation northwind T "$northwind" v2 | jq -c 'del(.severity)')
an empty title|$(payload organisation northwind "" "$northwind" v3)
a title of blanks|$(payload organisation northwind "   " "$northwind" v4)
a title of 121 characters|$(payload organisation northwind "$(printf 'x%.0s' {1..121})" "$northwind" v5)
a message of blanks|$(payload organisation northwind T "$northwind" v6 neutral " ")
a message of 501 characters|$(payload organisation northwind T "$northwind" v7 neutral "$(printf 'm%.0s' {1..501})")
a body of 20001 characters|$(payload organisation northwind T "$northwind" v8 neutral M "$long_body")
a numeric body|$(payload organisation northwind T "$northwind" v9 | jq -c '.body = 5')
recipients that are not a list|$(payload organisation northwind T '"x"' v10)
recipients that are not strings|$(payload organisation northwind T '[1]' v11)
no recipients field|$(payload organisation northwind T "$northwind" v12 | jq -c 'del(.recipients)')
no request id|$(payload organisation northwind T "$northwind" v13 | jq -c 'del(.requestId)')
an empty request id|$(payload organisation northwind T "$northwind" "")
another target type|$(payload user northwind T "$northwind" v14)
TABLE
check "refused sends notified nobody" "$listed" "$(inbox "$nora_token"; jq length "$tmp/inbox")"
while IFS='|' read -r name token target expected; do
  call POST /api/v1/notifications/send "$(payload project "$target" T "$(recipients "$admin_token" project "$target")" "p-$name")" "$token"
  check "send $name" "$expected" "$status"
done <<TABLE
by a client administrator|$nora_token|northwind-portal|403
by the demo user|$demo_token|northwind-portal|403
without token||northwind-portal|401
to a project not granted to the staff member|$staff_token|northwind-suppliers|404
to an unknown project|$admin_token|nothing|404
TABLE

# --- send: delivered to each confirmed recipient once
title=$(printf 'é%.0s' {1..120})
unread_nora=$(unread_of "$nora_token")
unread_nils=$(unread_of "$nils_token")
first_send=$(payload organisation northwind "  $title  " "$northwind" r-1 warning "  Check the new portal.  " $'\n  Full text.\n  ')
call POST /api/v1/notifications/send "$first_send" "$admin_token"
check "send" 200 "$status"
check "send answer" '["r-1",2,true]' "$(q -c '[.requestId, .recipients, (.createdAt | test("Z$"))]')"
first_answer=$body
for who in nora nils; do
  token_var=${who}_token unread_var=unread_$who
  call GET /api/v1/notifications "" "${!token_var}"
  check "$who got it, trimmed, unread, newest" \
    "[\"$title\",\"Check the new portal.\",\"warning\",false,true,\"Northwind Traders\"] $((${!unread_var} + 1))" \
    "$(q -c '.notifications[0] | [.title, .message, .severity, .read, .hasBody, .targetName]') $(q .unread)"
done
call GET /api/v1/notifications "" "$nora_token"
call GET "/api/v1/notifications/$(q -r '.notifications[0].id')" "" "$nora_token"
check "its body, trimmed" '"Full text."' "$(q .body)"
nils_record=$(call GET /api/v1/notifications "" "$nils_token"; q -r '.notifications[0].id')
call GET /api/v1/notifications "" "$nora_token"
check "each recipient has a record of their own" true "$(q --arg n "$nils_record" '.notifications[0].id != $n')"

call POST /api/v1/notifications/send "$first_send" "$admin_token"
check "a repeated request id is the same send" "200 $first_answer" "$status $body"
call POST /api/v1/notifications/send "$(jq -c '.recipients |= reverse' <<<"$first_send")" "$admin_token"
check "recipients in another order are the same payload" 200 "$status"
call POST /api/v1/notifications/send "$(jq -c '.title = "Another title"' <<<"$first_send")" "$admin_token"
check "a repeated request id with another payload is refused" 422 "$status"
call POST /api/v1/notifications/send "$(jq -c '.severity = "alert"' <<<"$first_send")" "$admin_token"
check "also when only the severity differs" 422 "$status"
call POST /api/v1/notifications/send "$(jq -c '.body = "Other text."' <<<"$first_send")" "$admin_token"
check "also when only the body differs" 422 "$status"
check "nobody was notified twice" "1 1" "$(titled "$nora_token" "$title") $(titled "$nils_token" "$title")"
call POST /api/v1/notifications/send "$first_send" "$staff_token"
check "request ids are the sender's own" 200 "$status"
check "so another sender's send is a new one" 2 "$(titled "$nora_token" "$title")"

# Several copies of one send at the same moment still notify once.
concurrent=$(payload organisation northwind "Sent at once" "$northwind" r-at-once)
senders=()
for i in 1 2 3 4 5 6; do
  curl -s --cacert "$state/ca.pem" -o /dev/null -w '%{http_code}\n' -X POST -H 'Content-Type: application/json' \
    -H "Authorization: Bearer $admin_token" --data-binary "$concurrent" "$origin/api/v1/notifications/send" >"$tmp/at-once.$i" &
  senders+=($!)
done
wait "${senders[@]}"
check "simultaneous copies all succeed" 200 "$(sort -u "$tmp"/at-once.* | tr '\n' ' ' | sed 's/ $//')"
check "simultaneous copies notify once" "1 1" "$(titled "$nora_token" "Sent at once") $(titled "$nils_token" "Sent at once")"

# --- send: the confirmed recipients must be the target's current ones
portal=$(recipients "$admin_token" project northwind-portal)
while IFS='|' read -r name list; do
  call POST /api/v1/notifications/send "$(payload project northwind-portal "Mismatch $name" "$list" "m-$name")" "$admin_token"
  check "send with $name" 409 "$status"
done <<TABLE
one recipient missing|$(jq -c '.[1:]' <<<"$portal")
one recipient too many|$(jq -c --arg a "$demo_id" '. + [$a]' <<<"$portal")
a recipient twice|$(jq -c '. + [.[0]]' <<<"$portal")
nobody|[]
TABLE
call POST /api/v1/notifications/send "$(payload organisation demo "To the demo" '[]' m-demo)" "$admin_token"
check "a target that reaches nobody cannot be sent to" 409 "$status"

# Taking the staff member off the project changes its recipients after the preview.
retry=$(payload project northwind-portal "Sent before the change" "$portal" r-before)
call POST /api/v1/notifications/send "$retry" "$admin_token"
check "send before the change" 200 "$status"
call POST /api/v1/projects/northwind-portal/access "{\"userIds\":[\"$(user_id $admin)\"]}" "$admin_token"
check "staff access removed" 204 "$status"
call POST /api/v1/notifications/send "$(payload project northwind-portal "Sent after the change" "$portal" r-after)" "$admin_token"
check "send to the recipients of an old preview" 409 "$status"
check "a refused send notified nobody" "0 0" "$(titled "$nora_token" "Sent after the change") $(titled "$staff_token" "Sent after the change")"
call POST /api/v1/notifications/send "$retry" "$admin_token"
check "a retry of a send made before the change is still the same send" 200 "$status"
check "and notifies nobody again" "1 1" "$(titled "$nora_token" "Sent before the change") $(titled "$staff_token" "Sent before the change")"
portal=$(recipients "$admin_token" project northwind-portal)
check "the new preview" 3 "$(jq length <<<"$portal")"
call POST /api/v1/notifications/send "$(payload project northwind-portal "Sent after the change" "$portal" r-after-2)" "$admin_token"
check "send to the new preview" 200 "$status"
check "reaches the new recipients only" "1 0" "$(titled "$nora_token" "Sent after the change") $(titled "$staff_token" "Sent after the change")"
call POST /api/v1/projects/northwind-portal/access "{\"userIds\":[\"$(user_id $admin)\",\"$(user_id $staff)\"]}" "$admin_token"

# A disabled account is no recipient.
sql "UPDATE users SET enabled = 0 WHERE email = '$nils'"
call POST /api/v1/notifications/send "$(payload organisation northwind "While disabled" "$northwind" d-1)" "$admin_token"
check "send including a disabled account" 409 "$status"
check "preview leaves out a disabled account" "[\"$nora\"]" \
  "$(call POST /api/v1/notifications/preview '{"targetType":"organisation","targetId":"northwind"}' "$admin_token"; q -c '[.recipients[].email]')"
call POST /api/v1/notifications/send "$(payload organisation northwind "While disabled" "$(recipients "$admin_token" organisation northwind)" d-2)" "$admin_token"
check "send to the enabled accounts" 200 "$status"
sql "UPDATE users SET enabled = 1 WHERE email = '$nils'"
check "the disabled account got nothing" "1 0" "$(titled "$nora_token" "While disabled") $(titled "$nils_token" "While disabled")"

# --- restart: nothing seeded twice; a workspace made before notifications gets them once
inbox "$nora_token"
before=$(cat "$tmp/inbox")
stop
start
inbox "$nora_token"
check "inbox kept across a restart, nothing seeded twice" "$before" "$(cat "$tmp/inbox")"
stop
sql "DELETE FROM notifications; DELETE FROM notification_sends; DELETE FROM seed_steps WHERE name = 'notifications';"
start
inbox "$nora_token"
check "an older workspace is seeded on its next start" "$total_nora" "$(jq length "$tmp/inbox")"
stop

problems=$(grep -E 'AddressSanitizer|LeakSanitizer|runtime error|^error:' "$tmp/server.err" | head -5)
check "no sanitizer or handler errors" "" "$problems"

echo
if (( failures )); then echo "$failures check(s) failed"; exit 1; fi
echo "all checks passed"
