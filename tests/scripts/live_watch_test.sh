#!/usr/bin/env bash
# scripts/live --watch leaves no build behind: when the window closes, or the terminal goes (SIGHUP),
# while a module build runs, the build and everything it started are ended. The script runs in a
# tree of its own with stand-ins: a `cmake` that starts a long "compiler" and waits for it, and a
# window that closes once that compiler runs (or waits to be hung up).
#
# Usage: live_watch_test.sh SCRIPTS_LIVE
set -euo pipefail
script=${1:?usage: live_watch_test.sh SCRIPTS_LIVE}
failures=0
tree=""
leftovers=()

cleanup() {
  for pid in "${leftovers[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  [[ -z $tree ]] || rm -rf "$tree"
}
trap cleanup EXIT

# A fresh tree: the script, a build-look that builds nothing, a module source saved "later" so that
# the loop's first poll starts a build, and the stand-ins. TREE in the window's text is the tree's path
# (the window runs in the caller's folder).
make_tree() {
  local window=$1
  [[ -z $tree ]] || rm -rf "$tree"
  tree=$(mktemp -d "${TMPDIR:-/tmp}/spindrel-watch-test.XXXXXX")
  mkdir -p "$tree/scripts" "$tree/build/look/bin" "$tree/spindrel" "$tree/geometry" "$tree/stand-in"
  cp "$script" "$tree/scripts/live"
  printf '#!/bin/sh\n' >"$tree/scripts/build-look"
  touch -d '+1 hour' "$tree/spindrel/edited.cpp"
  cat >"$tree/stand-in/cmake" <<EOF
#!/bin/sh
echo \$\$ >"$tree/cmake.pid"
sleep 300 &
echo \$! >"$tree/compiler.pid.new" && mv "$tree/compiler.pid.new" "$tree/compiler.pid"
wait
EOF
  printf '#!/bin/sh\n%s\n' "${window//TREE/$tree}" >"$tree/build/look/bin/spindrel-sandbox"
  chmod +x "$tree/scripts/live" "$tree/scripts/build-look" "$tree/stand-in/cmake" \
    "$tree/build/look/bin/spindrel-sandbox"
}

# Waits up to 10 s for the stand-in compiler to start; fails the case when it does not.
wait_for_build() {
  for _ in {1..100}; do
    [[ -s $tree/compiler.pid ]] && return 0
    sleep 0.1
  done
  return 1
}

# Every build process of the case must be gone within 5 s of the script's end.
expect_no_build_left() {
  local what=$1 pid alive
  for file in cmake.pid compiler.pid; do
    [[ -s $tree/$file ]] || { echo "FAIL $what: the build never started ($file)"; failures=$((failures + 1)); continue; }
    pid=$(<"$tree/$file")
    alive=1
    for _ in {1..50}; do
      kill -0 "$pid" 2>/dev/null || { alive=0; break; }
      [[ $(cut -d' ' -f3 "/proc/$pid/stat" 2>/dev/null) == Z ]] && { alive=0; break; } # ended, not yet reaped
      sleep 0.1
    done
    if ((alive)); then
      echo "FAIL $what: ${file%.pid} (pid $pid) still runs after the window closed"
      leftovers+=("$pid")
      failures=$((failures + 1))
    fi
  done
}

# 1. The window closes (Esc) while the module builds.
make_tree "for i in \$(seq 100); do [ -s TREE/compiler.pid ] && exit 0; sleep 0.1; done; exit 3"
code=0
PATH="$tree/stand-in:$PATH" "$tree/scripts/live" --watch </dev/null || code=$?
if ((code != 0)); then
  echo "FAIL window closed: scripts/live exited $code (the window: 0, 3 if the build never started)"
  failures=$((failures + 1))
fi
expect_no_build_left "window closed"

# 2. The terminal goes: SIGHUP to the script's process group, the window with it.
make_tree "exec sleep 300"
# A background job here leads no group, so setsid makes the script the leader of a new one, $runner.
# Its stderr is kept aside: bash reports the window's "Hangup" there.
PATH="$tree/stand-in:$PATH" setsid "$tree/scripts/live" --watch </dev/null 2>"$tree/err" &
runner=$!
if wait_for_build; then
  kill -HUP -- "-$runner"
  code=0
  wait "$runner" || code=$?
  if ((code != 129)); then
    echo "FAIL hang-up: scripts/live exited $code, not 129: $(<"$tree/err")"
    failures=$((failures + 1))
  fi
else
  kill -KILL "$runner" 2>/dev/null || true
fi
expect_no_build_left "hang-up"

if ((failures > 0)); then
  echo "live_watch_test: $failures failure(s)"
  exit 1
fi
echo "live_watch_test: no build outlives the window"
