#!/usr/bin/env bash
# Fails when any of the given executables loads QtWidgets: tests of core state must not.
set -euo pipefail
status=0
for exe in "$@"; do
  if ldd "$exe" | grep -q 'libQt6Widgets'; then
    echo "$(basename "$exe") links QtWidgets"
    status=1
  fi
done
exit $status
