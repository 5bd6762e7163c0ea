#!/usr/bin/env bash
# Runs a command on a virtual X server of its own (Xvfb) and stops the server when it ends.
# The server picks a free display number itself and reports it only once it listens there
# (-displayfd), so that runs started side by side, here or by anyone else on the machine, never
# share or race for a number; a private cookie admits only this command. The command gets no
# session bus either: SDL would otherwise have D-Bus start a bus daemon that outlives the server.
# Usage: virtual_display.sh [-s "SERVER ARGS"] COMMAND [ARGS...]
#   -s  arguments for Xvfb, default "-screen 0 1280x1024x24"
# Exits with the command's code; 1 with one line when no server could be started.
set -euo pipefail
usage='usage: virtual_display.sh [-s "SERVER ARGS"] COMMAND [ARGS...]'
server_args="-screen 0 1280x1024x24"
if [[ ${1:-} == -s ]]; then
  [[ $# -ge 2 ]] || { echo "virtual_display: -s needs the server's arguments; $usage" >&2; exit 2; }
  server_args=$2
  shift 2
fi
[[ $# -gt 0 ]] || { echo "virtual_display: no command given; $usage" >&2; exit 2; }
for tool in Xvfb xauth mcookie; do
  command -v "$tool" >/dev/null || { echo "virtual_display: $tool is missing (scripts/setup installs it)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/spindrel-display.XXXXXX")
server=
child=
stop() {
  [[ -z $child ]] || kill "$child" 2>/dev/null || true
  if [[ -n $server ]]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true # the number is free again once we return
  fi
  rm -rf "$work"
}
trap stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The server takes every cookie of its auth file whatever display it names; the command's own entry,
# for the number the server picked, is added once that is known.
auth=$work/auth
cookie=$(mcookie)
touch "$auth"
xauth -q -f "$auth" add :0 . "$cookie"
mkfifo "$work/number"
# shellcheck disable=SC2086 # the server's arguments are words
Xvfb -displayfd 3 -nolisten tcp -noreset -auth "$auth" $server_args 3>"$work/number" >"$work/server.log" 2>&1 &
server=$!
number=
read -r -t 60 number <"$work/number" || true
if [[ ! $number =~ ^[0-9]+$ ]]; then
  echo "virtual_display: Xvfb did not start: $(grep -m1 -iE 'fatal|error|cannot' "$work/server.log" ||
    echo "no display number within 60 s")" >&2
  exit 1
fi
xauth -q -f "$auth" add ":$number" . "$cookie"

code=0
DISPLAY=:$number XAUTHORITY=$auth DBUS_SESSION_BUS_ADDRESS=disabled: "$@" &
child=$!
wait "$child" || code=$?
child=
exit "$code"
