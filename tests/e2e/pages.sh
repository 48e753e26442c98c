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
sleep 1.5
type_text "$email"
key Tab
type_text "$password"
key Return
wait_for 20 signed_in || fail "sign-in failed"
wait_for 20 served /api/v1/projects || fail "the dashboard did not load the projects"
wait_for 20 grep -q '^GET /api/v1/jira/projects/.*/next-release 200' "$E2E_TMP/server.log" || fail "no next release was loaded"
sleep 1
shot pages-dashboard

# The tab bar sits under the header; the window's origin is (10, 10).
click_at() { xdotool mousemove --sync "$1" "$2" click 1; }
click_at 195 96
wait_for 20 served /api/v1/jira/activity || fail "Recent Activity did not load the activity"
sleep 1
shot pages-activity
click_at 300 96
before=$(grep -c '^GET /api/v1/projects 200' "$E2E_TMP/server.log")
wait_for 20 bash -c "[ \$(grep -c '^GET /api/v1/projects 200' '$E2E_TMP/server.log') -gt $before ] || [ $before -ge 2 ]" ||
  fail "Projects did not load the list"
sleep 1
shot pages-projects
# The first project card opens its page, which loads its releases.
click_at 400 200
wait_for 20 grep -q '^GET /api/v1/jira/projects/.*/releases 200' "$E2E_TMP/server.log" || fail "the project page did not load its releases"
sleep 1
shot pages-project
stop_client
echo "pages: ok"
