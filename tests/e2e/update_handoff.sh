#!/usr/bin/env bash
# The self-update end to end: the local server offers a newer signed release; the program, run
# from a copy of the installation, is told yes through its offer dialog, stages the release and
# hands over to a stand-in for PowerShell (a shell script where the coordinator's PowerShell
# would be) which installs the staged files into that copy and starts the program again. A
# stand-in that never reports leaves the program open with the restart helper's message.
source "$(dirname "$0")/lib.sh"
start_desktop
start_server

release_key="$(dirname "$ORVANE_STATE")/release-key.pem"
[ -f "$release_key" ] || fail "no release key at $release_key (the build makes it)"

# The installation: a copy of the build, so the coordinator may overwrite it.
installation="$E2E_TMP/installation"
mkdir -p "$installation"
cp -R "$ORVANE_BIN/orvane_lumetra" "$ORVANE_BIN/data" "$ORVANE_BIN/windows-update.ps1" "$installation/"
ORVANE_BIN="$installation"

# The release: every file a release needs, with this build's program and module in it.
"$ORVANE_SRC/scripts/release" stand-in --out "$E2E_TMP/release" --program "$installation" ||
  fail "no stand-in release"
printf 'new module' >"$E2E_TMP/release/data/new-file.txt"
"$ORVANE_SRC/scripts/release" publish --version 2.0.37 --from "$E2E_TMP/release" --state "$ORVANE_STATE" \
  --key "$release_key" --origin "$API" >/dev/null || fail "could not publish the release"

# The stand-in coordinator, started as SystemRoot/System32/WindowsPowerShell/v1.0/powershell.exe
# in the staging folder with the coordinator's arguments.
export SystemRoot="$E2E_TMP/windows"
powershell="$SystemRoot/System32/WindowsPowerShell/v1.0/powershell.exe"
mkdir -p "$(dirname "$powershell")"
cat >"$powershell" <<'EOF'
#!/usr/bin/env bash
set -eu
log="$E2E_HANDOFF/coordinator.log"
{ printf 'cwd %s\n' "$PWD"; printf 'arg %s\n' "$@"; } >>"$log"
date +%s >"$E2E_HANDOFF/started"
# What the staging folder holds while the program waits (a failure removes it afterwards).
mkdir -p "$E2E_HANDOFF/seen"
cp plan.json coordinator.ps1 "$E2E_HANDOFF/seen/"
[ -f app/data/new-file.txt ] && : >"$E2E_HANDOFF/seen/new-file"
[ -e "$E2E_HANDOFF/silent" ] && exit 0
installation=$(jq -r .installation plan.json)
parent=$(jq -r .parentPid plan.json)
printf 'plan %s\n' "$(jq -c . plan.json)" >>"$log"
sleep 3
: >coordinator-ready
while kill -0 "$parent" 2>/dev/null; do sleep 0.1; done
cp -R app/. "$installation/"
chmod +x "$installation/orvane_lumetra"
ORVANE_UPDATE_READY="$E2E_HANDOFF/update-ready" ORVANE_TRACE_STARTUP=1 \
  setsid "$installation/orvane_lumetra" >"$E2E_HANDOFF/new-client.log" 2>&1 </dev/null &
echo $! >"$E2E_HANDOFF/new-client.pid"
EOF
chmod +x "$powershell"
export E2E_HANDOFF="$E2E_TMP/handoff"
mkdir -p "$E2E_HANDOFF"

offer_window() { xdotool search --all --onlyvisible --pid "$CLIENT_PID" --name '^Orvane Lumetra 2\.0\.37$' | head -n1 | grep .; }
update_window() { xdotool search --all --onlyvisible --pid "$CLIENT_PID" --name '^Updating Orvane Lumetra$' | head -n1 | grep .; }
no_update_window() { ! update_window; }
staged() { ls -d "$installation/.."/.orvane-update-* 2>/dev/null | head -n1 | grep .; }

# Yes to the offer: the offer dialog opens with the focus on "Later"; "Install and restart" is next.
# The check at start does nothing while the stored session is still being looked for, so the
# offer may wait for the next one, 30 seconds on. Its buttons ignore keys for its first second.
accept_offer() {
  wait_for 45 offer_window || fail "no update offer"
  xdotool windowactivate --sync "$(offer_window)" 2>/dev/null || xdotool windowfocus --sync "$(offer_window)"
  shot update-offer
  sleep 1.5
  key Tab space
}

# Staging left from an earlier run goes at start, without following its links; a link of that name
# is not the program's and stays.
leftover="$installation/../.orvane-update-leftover"
mkdir -p "$leftover/app" "$E2E_TMP/outside"
printf 'kept' >"$E2E_TMP/outside/kept.txt"
ln -s "$E2E_TMP/outside" "$leftover/app/folder-link"
touch -h -d '-1 hour' "$leftover/app/folder-link" "$leftover/app" "$leftover"
ln -s "$E2E_TMP/outside" "$installation/../.orvane-update-link"
gone() { [ ! -e "$1" ]; }

# A coordinator that never reports: after about ten seconds the program says so and stays.
touch "$E2E_HANDOFF/silent"
start_client
wait_for 20 gone "$leftover" || fail "the staging left from before is still there"
[ "$(cat "$E2E_TMP/outside/kept.txt")" = "kept" ] || fail "removing the leftover followed its link"
[ -L "$installation/../.orvane-update-link" ] || fail "a link named like a staging folder was removed"
rm "$installation/../.orvane-update-link"
wait_for 20 signed_out || fail "the sign-in card did not appear"
accept_offer
wait_for 20 update_window || fail "no update dialog"
shot updating
wait_for 30 no_update_window || fail "the update dialog stayed"
# Counted from the coordinator's start, not from the dialog: on a loaded machine the download and
# staging before it can take seconds of their own.
[ -f "$E2E_HANDOFF/started" ] || fail "the coordinator was never started"
waited=$(($(date +%s) - $(cat "$E2E_HANDOFF/started")))
[ "$waited" -ge 8 ] || fail "the program gave up on the coordinator after $waited s"
kill -0 "$CLIENT_PID" || fail "the program ended without its coordinator"
grep -qx "arg -File" "$E2E_HANDOFF/coordinator.log" || fail "the coordinator was not started: $(cat "$E2E_HANDOFF/coordinator.log")"
[ -f "$E2E_HANDOFF/seen/new-file" ] && [ -f "$E2E_HANDOFF/seen/plan.json" ] && [ -f "$E2E_HANDOFF/seen/coordinator.ps1" ] ||
  fail "the staging folder was incomplete: $(ls "$E2E_HANDOFF/seen")"
cmp -s "$E2E_HANDOFF/seen/coordinator.ps1" "$installation/windows-update.ps1" || fail "coordinator.ps1 is not the installation's script"
# The failed hand-off takes its staging folder with it.
! staged >/dev/null || fail "the failed update left $(staged)"
wait_for 10 signed_out || fail "the program is no longer usable"
shot helper-silent
stop_client
rm -rf "$E2E_HANDOFF/silent" "$E2E_HANDOFF/coordinator.log" "$E2E_HANDOFF/seen"

# A coordinator that reports after 3 seconds: the program exits with 0, the coordinator installs
# the staged files and starts the program, which reports its version.
start_client
wait_for 20 signed_out || fail "the sign-in card did not appear"
accept_offer
set +e
wait "$CLIENT_PID"
status=$?
set -e
[ "$status" -eq 0 ] || fail "the program ended with $status after the hand-off"
wait_for 30 test -s "$E2E_HANDOFF/update-ready" || fail "the new program did not report: $(tail -5 "$E2E_HANDOFF/new-client.log" 2>/dev/null)"
new_client=$(cat "$E2E_HANDOFF/new-client.pid")
pids+=("$new_client")
[ "$(cat "$E2E_HANDOFF/update-ready")" = "2.0.36" ] || fail "the marker holds [$(cat "$E2E_HANDOFF/update-ready")]"
[ "$(readlink -f "/proc/$new_client/exe")" = "$(readlink -f "$installation/orvane_lumetra")" ] ||
  fail "the started program is not the installed one"
[ "$(cat "$installation/data/new-file.txt")" = "new module" ] || fail "the staged files were not installed"
plan=$(sed -n 's/^plan //p' "$E2E_HANDOFF/coordinator.log")
echo "$plan" | jq -e --arg installation "$installation" --arg pid "$CLIENT_PID" \
  'keys_unsorted == ["installation","parentPid","version"] and .installation == $installation and (.parentPid | tostring) == $pid and .version == "2.0.37"' \
  >/dev/null || fail "unexpected plan: $plan"
CLIENT_PID=$new_client
wait_for 30 window_viewable || fail "the new program shows no window"
# The new release's start leaves the folder its coordinator has only just used.
staged >/dev/null || fail "the new release removed the staging folder its coordinator may still use"
shot after-update
stop_client
echo "update_handoff: ok"
