#!/usr/bin/env bash
# stage_includes.sh against small made-up trees: each case writes a few files and expects the exact
# lines (and exit code) the check gives; the last case is the real tree, which must pass.
# Usage: stage_includes_test.sh CHECK_SCRIPT SOURCE_ROOT
set -euo pipefail
check=$(cd "$(dirname "${1:?usage: stage_includes_test.sh CHECK_SCRIPT SOURCE_ROOT}")" && pwd)/$(basename "$1")
source_root=${2:?usage: stage_includes_test.sh CHECK_SCRIPT SOURCE_ROOT}
failures=0
top=$(mktemp -d "${TMPDIR:-/tmp}/spindrel-stages-test.XXXXXX")
trap 'rm -rf "$top"' EXIT

# run_case NAME EXPECTED_CODE EXPECTED_OUTPUT FILE=LINES...  (LINES joined by ';')
run_case() {
  local name=$1 expected_code=$2 expected=$3 entry file
  shift 3
  rm -rf "$top/tree" && mkdir -p "$top/tree/sandbox"
  for entry in "$@"; do
    file=$top/tree/${entry%%=*}
    mkdir -p "$(dirname "$file")"
    tr ';' '\n' <<<"${entry#*=}" >"$file"
  done
  local output code=0
  output=$("$check" "$top/tree" 2>&1) || code=$?
  if [[ $code != "$expected_code" || $output != "$expected" ]]; then
    echo "FAIL $name: expected exit $expected_code and [$expected]"
    echo "     got exit $code and [$output]"
    failures=$((failures + 1))
  fi
}

q='"'
run_case "a stage includes itself and the stages before it" 0 "" \
  "sandbox/core/a.h=#pragma once" \
  "sandbox/core/a.cpp=#include ${q}sandbox/core/a.h${q};#include <vector>" \
  "sandbox/process/p.h=#include ${q}sandbox/ui/u.h${q}" \
  "sandbox/ui/u.h=#include ${q}sandbox/core/a.h${q}" \
  "sandbox/cli/main.cpp=#include ${q}sandbox/live/l.h${q};#include ${q}sandbox/render/r.h${q}" \
  "sandbox/live/l.h=#pragma once" "sandbox/render/r.h=#pragma once"
run_case "core includes a later stage" 1 \
  "sandbox/core/a.cpp:2: includes \"sandbox/scenario/s.h\": core may include no other stage" \
  "sandbox/core/a.cpp=#include <string>;#include ${q}sandbox/scenario/s.h${q}" \
  "sandbox/scenario/s.h=#pragma once"
run_case "a stage includes a stage beside it, not before it" 1 \
  "sandbox/files/f.h:1: includes \"sandbox/ui/u.h\": files may include only core" \
  "sandbox/files/f.h=#include ${q}sandbox/ui/u.h${q}" "sandbox/ui/u.h=#pragma once"
run_case "render includes live; spacing inside the directive" 1 \
  "sandbox/render/r.cpp:1: includes \"sandbox/live/l.h\": render may include only core, scenario, world, files, ui, process" \
  "sandbox/render/r.cpp=  #  include ${q}sandbox/live/l.h${q}" "sandbox/live/l.h=#pragma once"
run_case "the sandbox includes a plugin header" 1 \
  "sandbox/cli/c.cpp:1: includes \"spindrel/frame_pass.h\": the sandbox never includes the plugin's headers
sandbox/world/w.h:1: includes \"geometry/world_line.h\": the sandbox never includes the plugin's headers" \
  "sandbox/cli/c.cpp=#include ${q}spindrel/frame_pass.h${q}" \
  "sandbox/world/w.h=#include <geometry/world_line.h>"
run_case "a stage missing from the table" 1 \
  "sandbox/extra/x.h: stage \"extra\" is not in the table of stages (tests/scripts/stage_includes.sh)" \
  "sandbox/extra/x.h=#pragma once"
run_case "two files include each other" 1 \
  "sandbox/ui/b.h:1: files include each other in a loop: sandbox/ui/a.h -> sandbox/ui/b.h -> sandbox/ui/a.h" \
  "sandbox/ui/a.h=#include ${q}sandbox/ui/b.h${q}" "sandbox/ui/b.h=#include ${q}sandbox/ui/a.h${q}"
run_case "a loop of three across stages, found once" 1 \
  "sandbox/core/c.h:1: includes \"sandbox/world/w.h\": core may include no other stage
sandbox/scenario/s.h:1: files include each other in a loop: sandbox/core/c.h -> sandbox/world/w.h -> sandbox/scenario/s.h -> sandbox/core/c.h" \
  "sandbox/core/c.h=#include ${q}sandbox/world/w.h${q}" \
  "sandbox/world/w.h=#include ${q}sandbox/scenario/s.h${q}" \
  "sandbox/scenario/s.h=#include ${q}sandbox/core/c.h${q}"
run_case "a file includes itself" 1 \
  "sandbox/core/a.h:2: files include each other in a loop: sandbox/core/a.h -> sandbox/core/a.h" \
  "sandbox/core/a.h=#pragma once;#include ${q}sandbox/core/a.h${q}"
run_case "an include of a file that is not there is the compiler's to name" 0 "" \
  "sandbox/core/a.h=#include ${q}sandbox/core/gone.h${q}"

code=0
output=$("$check" "$source_root" 2>&1) || code=$?
if [[ $code != 0 ]]; then
  echo "FAIL the source tree breaks the stage rules:"
  echo "$output"
  failures=$((failures + 1))
fi

if ((failures > 0)); then
  echo "$failures failed"
  exit 1
fi
echo "all cases passed"
