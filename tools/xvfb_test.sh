#!/usr/bin/env bash
# Runs one test program on the xcb platform against a virtual X server of its own (Xvfb, drawn by Mesa's software
# OpenGL), and stops the server when the program ends: tools/xvfb_test.sh <program> [arguments...]
# The sanitizer build runs its programs whose views show pictures this way (cmake/Velmora.cmake says why). A server per
# program keeps programs that ctest runs side by side from taking each other's window focus, and -displayfd lets
# the server pick a free display itself, so parallel starts never race for one.
set -euo pipefail

work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-xvfb.XXXXXX")
server=""
cleanup() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Only holders of this cookie may connect. The entry names no display (libXau matches any), because the display
# number is known only once the server has chosen it.
cookie="$work/Xauthority"
{
  printf '\377\377\000\000\000\000\000\022MIT-MAGIC-COOKIE-1\000\020'
  head -c 16 /dev/urandom
} >"$cookie"

# 96 dots per inch, as the offscreen platform reports, so text and layout measure as in the normal run.
Xvfb -displayfd 3 -auth "$cookie" -nolisten tcp -screen 0 1400x900x24 -dpi 96 3>"$work/display" \
  >"$work/server.log" 2>&1 &
server=$!
for _ in $(seq 1 200); do
  [ -s "$work/display" ] && break
  if ! kill -0 "$server" 2>/dev/null; then
    echo "xvfb_test.sh: Xvfb did not start:" >&2
    cat "$work/server.log" >&2
    exit 1
  fi
  sleep 0.05
done
if [ ! -s "$work/display" ]; then
  echo "xvfb_test.sh: Xvfb chose no display within 10 s" >&2
  exit 1
fi

export DISPLAY=":$(head -n 1 "$work/display")" XAUTHORITY="$cookie" QT_QPA_PLATFORM=xcb
# Qt Quick's basic render loop, which the offscreen platform uses too: on xcb Qt 6.4 would pick the threaded
# loop, whose render threads leave objects of Qt's own (made inside Qt Quick, none of ours) unfreed at exit.
export QSG_RENDER_LOOP=basic
# The same run on a desktop as on a build machine: nothing talks to a session bus (the application falls back
# where a desktop service is missing). The address names a socket that is not there, so a connection fails at
# once: with no address at all libdbus would start a bus for this display by forking from a process full of
# threads, and under AddressSanitizer that child can hang for good on an allocator lock another thread held at
# the fork (seen in the Wi-Fi upload page's test, the accessibility bridge asking for the bus).
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-session-bus"
status=0
"$@" || status=$?
exit "$status"
