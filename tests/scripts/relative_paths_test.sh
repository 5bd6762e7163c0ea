#!/usr/bin/env bash
# scripts/preview, scripts/live and scripts/fetch-imgui-source behave as commands: started from another
# folder, the relative paths given to them mean that folder. Each runs in a tree of its own with
# stand-ins: a spindrel-sandbox and a cmake that write down their folder and arguments, and apt tools
# that unpack a one-file imgui and write down theirs.
#
# Usage: relative_paths_test.sh SCRIPTS_FOLDER
set -euo pipefail
scripts=$(cd "${1:?usage: relative_paths_test.sh SCRIPTS_FOLDER}" && pwd)
failures=0
top=$(mktemp -d "${TMPDIR:-/tmp}/spindrel-paths-test.XXXXXX")
trap 'rm -rf "$top"' EXIT
tree=$top/tree     # the repository stand-in
caller=$top/caller # where the author stands

fail() {
  echo "FAIL $1"
  failures=$((failures + 1))
}

# Compares a file written by a stand-in (one line per folder or argument) with the expected lines.
expect_lines() {
  local what=$1 file=$2
  shift 2
  local expected
  expected=$(printf '%s\n' "$@")
  if [[ ! -f $file ]]; then
    fail "$what: the stand-in never ran ($file)"
  elif [[ $(<"$file") != "$expected" ]]; then
    fail "$what: expected [$(tr '\n' ' ' <<<"$expected")] got [$(tr '\n' ' ' <"$file")]"
  fi
}

rm -rf "$tree" && mkdir -p "$tree/scripts" "$tree/build/look/bin" "$tree/spindrel" "$tree/geometry" \
  "$tree/stand-in" "$caller"
cp "$scripts/preview" "$scripts/live" "$scripts/fetch-imgui-source" "$tree/scripts/"
printf '#!/bin/sh\n' >"$tree/scripts/build-look"
# The sandbox: its folder, then its arguments; a live window waits up to 10 s for a build to be
# written down, so that the watch loop gets its first poll.
cat >"$tree/build/look/bin/spindrel-sandbox" <<EOF
#!/bin/sh
{ pwd; printf '%s\n' "\$@"; } >"$tree/sandbox.ran"
if [ "\$1" = live ] && [ "\$2" = --build-status ]; then
  for i in \$(seq 100); do [ -s "$tree/cmake.ran" ] && exit 0; sleep 0.1; done
fi
EOF
# The build: its folder, its priority (nice value), then its arguments.
cat >"$tree/stand-in/cmake" <<EOF
#!/bin/sh
{ pwd; ps -o ni= -p \$\$ | tr -d ' '; printf '%s\n' "\$@"; } >"$tree/cmake.ran.new"
mv "$tree/cmake.ran.new" "$tree/cmake.ran"
EOF
chmod +x "$tree"/scripts/* "$tree/build/look/bin/spindrel-sandbox" "$tree/stand-in/cmake"

# 1. The preview: arguments as given, run in the caller's folder; the default output stays the tree's.
cases=(
  "flight.json --set qdr_active=1|flight.json --set qdr_active=1 --out $tree/out/preview"
  "flight.json --out here|flight.json --out here"
  "--out=here|--out=here"
)
for entry in "${cases[@]}"; do
  IFS=' ' read -r -a given <<<"${entry%%|*}"
  IFS=' ' read -r -a passed <<<"${entry#*|}"
  rm -f "$tree/sandbox.ran"
  (cd "$caller" && "$tree/scripts/preview" "${given[@]}") || fail "preview ${given[*]}: exited $?"
  expect_lines "preview ${given[*]}" "$tree/sandbox.ran" "$caller" render "${passed[@]}"
done

# 2. The window, with and without --watch. The watch loop builds in the tree, at a lower priority.
rm -f "$tree/sandbox.ran"
(cd "$caller" && "$tree/scripts/live" flight.json --save saved.cfg) || fail "live: exited $?"
expect_lines "live" "$tree/sandbox.ran" "$caller" live flight.json --save saved.cfg \
  --screenshots-dir "$tree/out/screenshots"
rm -f "$tree/sandbox.ran"
(cd "$caller" && "$tree/scripts/live" --screenshots-dir=shots) || fail "live --screenshots-dir: exited $?"
expect_lines "live --screenshots-dir" "$tree/sandbox.ran" "$caller" live --screenshots-dir=shots

rm -f "$tree/sandbox.ran"
touch -d '+1 hour' "$tree/spindrel/edited.cpp" # saved after the loop starts: its first poll builds
(cd "$caller" && PATH="$tree/stand-in:$PATH" "$tree/scripts/live" --watch flight.json </dev/null) ||
  fail "live --watch: exited $?"
if [[ -f $tree/sandbox.ran ]]; then
  mapfile -t ran <"$tree/sandbox.ran"
  [[ ${ran[0]} == "$caller" && ${ran[1]} == live && ${ran[2]} == --build-status && ${ran[4]} == flight.json ]] ||
    fail "live --watch: the window ran as [${ran[*]}]"
else
  fail "live --watch: the window never ran"
fi
niced=$(($(ps -o ni= -p $$) + 5))
((niced <= 19)) || niced=19
expect_lines "live --watch build" "$tree/cmake.ran" "$tree" "$niced" --build --preset look --target spindrel

# 3. The imgui source, into a relative destination: once from a source package that apt knows, once
# from the release's index read for the run alone, whose every apt folder lies beside the destination.
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
for known in yes no; do
  rm -rf "$caller/build" "$tree/apt.ran" && mkdir -p "$tree/apt-$known"
  cat >"$tree/apt-$known/apt-cache" <<EOF
#!/bin/sh
[ "$known" = yes ] && echo 'Package: imgui'
exit 0
EOF
  cat >"$tree/apt-$known/apt-get" <<EOF
#!/bin/sh
printf '%s\n' "\$@" >>"$tree/apt.ran"
case " \$* " in
  *" indextargets "*) echo 'http://deb.example/debian/ $codename Debian Packages' ;;
  *" source "*) mkdir imgui-1.86 && echo '#define IMGUI_VERSION "1.86"' >imgui-1.86/imgui.h ;;
esac
EOF
  printf '#!/bin/sh\n' >"$tree/apt-$known/dpkg-source"
  # Not root, as far as the script can tell: a script that writes under /etc/apt as root stops instead.
  printf '#!/bin/sh\necho 65534\n' >"$tree/apt-$known/id"
  chmod +x "$tree/apt-$known"/*
  what="fetch-imgui-source (apt knows the source: $known)"
  (cd "$caller" && PATH="$tree/apt-$known:$PATH" "$tree/scripts/fetch-imgui-source" build/imgui 2>"$tree/fetch.err") ||
    fail "$what: exited $?: $(<"$tree/fetch.err")"
  [[ -f $caller/build/imgui/imgui.h ]] || fail "$what: no $caller/build/imgui/imgui.h"
  leftovers=$(find "$caller/build" -mindepth 1 -maxdepth 1 ! -name imgui 2>/dev/null)
  [[ -z $leftovers ]] || fail "$what: left behind: $leftovers"
  folders=$(grep -sE '^Dir::' "$tree/apt.ran" || true)
  if [[ $known == yes ]]; then
    [[ -z $folders ]] || fail "$what: apt's own folders replaced: $folders"
  else
    [[ $(grep -c . <<<"$folders") -eq 8 ]] ||
      fail "$what: expected four apt folders replaced in the update and in the download, got [$folders]"
    while read -r folder; do
      [[ -z $folder || ${folder#*=} == "$caller/build/.imgui-fetch."* ]] ||
        fail "$what: $folder is not beside the destination"
    done <<<"$folders"
  fi
done

if ((failures > 0)); then
  echo "relative_paths_test: $failures failure(s)"
  exit 1
fi
echo "relative_paths_test: relative paths mean the caller's folder"
