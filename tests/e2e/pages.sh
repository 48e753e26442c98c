#!/usr/bin/env bash
# A host administrator signs in and walks the tabs and one project page: every screen is filled
# from the local server.
source "$(dirname "$0")/lib.sh"
start_desktop
start_server
email=$(credential orvane.lumetra administrator email)
password=$(credential orvane.lumetra administrator password)
served() { grep -q "^GET $1 200" "$E2E_TMP/server.log"; }

start_client
wait_for 20 signed_out || fail "the sign-in card did not appear"
focus_window
type_text "orvane.lumetra"
key Return
wait_for 20 password_step || fail "the password step did not appear"
type_text "$email"
key Tab
type_text "$password"
key Return
wait_for 20 signed_in || fail "sign-in failed"
wait_for 20 served /api/v1/projects || fail "the dashboard did not load the projects"
wait_for 20 grep -q '^GET /api/v1/jira/projects/.*/next-release 200' "$E2E_TMP/server.log" || fail "no next release was loaded"
shot pages-dashboard

# The tab bar sits under the header; the window's origin is (10, 10).
click_at() { xdotool mousemove --sync "$1" "$2" click 1; }
click_at 195 96
wait_for 20 served /api/v1/jira/activity || fail "Recent Activity did not load the activity"
shot pages-activity
# Counted before the click, so the list's own request is the one waited for.
lists() { grep -c '^GET /api/v1/projects 200' "$E2E_TMP/server.log"; }
before=$(lists)
click_at 300 96
wait_for 20 eval '[ "$(lists)" -gt "$before" ]' || fail "Projects did not load the list"
# The request is out; the list is there once a card (the surface colour) is drawn under the point.
card_at() { [ "$("$GRAB" "$SHOTS/probe.png" "$1" "$2")" = "#ffffff" ]; }
wait_for 20 card_at 400 244 || fail "the projects list shows no card"
shot pages-projects
# A project card opens its page, which loads its releases.
click_at 400 244
wait_for 20 grep -q '^GET /api/v1/jira/projects/.*/releases 200' "$E2E_TMP/server.log" || fail "the project page did not load its releases"
shot pages-project
stop_client
echo "pages: ok"
