#!/usr/bin/env bash
# Runs a cross-built Windows program under wine in a fresh, throw-away prefix and passes on its exit code.
# Usage: run_under_wine.sh WINE64 PROGRAM [ARGS...]
set -euo pipefail
wine=${1:?usage: run_under_wine.sh WINE64 PROGRAM [ARGS...]}
program=${2:?usage: run_under_wine.sh WINE64 PROGRAM [ARGS...]}
shift 2
[[ -x "$wine" ]] || { echo "run_under_wine: $wine: not an executable" >&2; exit 2; }
[[ -f "$program" ]] || { echo "run_under_wine: $program: no such file" >&2; exit 2; }

prefix=$(mktemp -d "${TMPDIR:-/tmp}/spindrel-wine.XXXXXX")
wineserver="$(dirname "$wine")/wineserver"
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  rm -rf "$prefix"
}
trap cleanup EXIT
export WINEPREFIX="$prefix/prefix" WINEDEBUG=-all WINEARCH=win64
# No Mono or Gecko: nothing here needs them, and asking for them would stall the first start.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

start=$(date +%s)
"$wine" wineboot --init >/dev/null 2>&1 || true
echo "run_under_wine: prefix ready in $(($(date +%s) - start)) s" >&2
set +e
"$wine" "$program" "$@"
status=$?
set -e
exit "$status"
