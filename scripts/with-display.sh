#!/usr/bin/env bash
# Runs a command with an X display: the one in DISPLAY when it answers, else a private Xvfb.
set -euo pipefail
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$@"
fi
unset DISPLAY
exec xvfb-run -a -s "-screen 0 1920x1200x24" "$@"
