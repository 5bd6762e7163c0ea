#!/usr/bin/env bash
# The sandbox's stages and which of them each may include: the one statement of that table (each
# stage's CMakeLists.txt points here). Reads every #include of the sandbox's sources and prints one
# line per broken rule: a stage including one it may not, a sandbox file including a plugin header,
# or files that include each other in a loop. Exit 1 if any, 0 otherwise.
# Usage: stage_includes.sh SOURCE_ROOT
set -euo pipefail
root=${1:?usage: stage_includes.sh SOURCE_ROOT}
cd "$root"

# stage: the stages it may include besides itself (the order of the build, earliest first)
rules='
core:
scenario: core
world: core scenario
files: core
ui: core
process: core ui
render: core scenario world files ui process
live: core scenario world files ui process render
cli: core scenario world files ui process render live
'

[[ -d sandbox ]] || { echo "stage_includes: $root/sandbox: no such folder" >&2; exit 2; }
files=$(find sandbox -type f \( -name '*.h' -o -name '*.cpp' \) | LC_ALL=C sort)
includes=$(grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<][^">]+[">]' $files || true)

awk -v rules="$rules" -v files="$files" '
function stageOf(path,   parts) { split(path, parts, "/"); return parts[2] }
function allowedList(stage,   out, i) {
  out = ""
  for (i = 1; i <= order_count; i++)
    if ((stage SUBSEP order[i]) in allowed) out = out (out == "" ? "" : ", ") order[i]
  return out == "" ? "no other stage" : "only " out
}
# Depth-first walk; a file met again while still on the walk closes a loop.
function walk(file,   i, next_file, loop, k) {
  state[file] = 1
  path[++depth] = file
  for (i = 1; i <= edge_count[file]; i++) {
    next_file = edge[file, i]
    if (state[next_file] == 1) {
      loop = ""
      for (k = 1; k <= depth; k++) if (path[k] == next_file) break
      for (; k <= depth; k++) loop = loop path[k] " -> "
      print edge_line[file, i] ": files include each other in a loop: " loop next_file
      broken++
    } else if (state[next_file] == 0) {
      walk(next_file)
    }
  }
  depth--
  state[file] = 2
}
BEGIN {
  n = split(rules, lines, "\n")
  for (i = 1; i <= n; i++) {
    if (lines[i] !~ /:/) continue
    stage = lines[i]; sub(/:.*/, "", stage)
    order[++order_count] = stage
    known[stage] = 1
    rest = lines[i]; sub(/^[^:]*:/, "", rest)
    m = split(rest, deps, " ")
    for (j = 1; j <= m; j++) allowed[stage, deps[j]] = 1
  }
  n = split(files, list, "\n")
  for (i = 1; i <= n; i++) {
    exists[list[i]] = 1
    stage = stageOf(list[i])
    if (list[i] ~ /^sandbox\/[^\/]+\// && !(stage in known)) {
      print list[i] ": stage \"" stage "\" is not in the table of stages (tests/scripts/stage_includes.sh)"
      broken++
    }
  }
}
{
  # file:line:#include "name"
  file = $0; sub(/:.*/, "", file)
  rest = substr($0, length(file) + 2)
  line = rest; sub(/:.*/, "", line)
  name = rest; sub(/^[^"<]*["<]/, "", name); sub(/[">].*/, "", name)
  where = file ":" line
  from = stageOf(file)
  if (name ~ /^(spindrel|geometry)\//) {
    print where ": includes \"" name "\": the sandbox never includes the plugin'"'"'s headers"
    broken++
    next
  }
  if (name !~ /^sandbox\//) next
  to = stageOf(name)
  if ((from in known) && to != from && !((from SUBSEP to) in allowed)) {
    print where ": includes \"" name "\": " from " may include " allowedList(from)
    broken++
  }
  if (name in exists) {
    edge[file, ++edge_count[file]] = name
    edge_line[file, edge_count[file]] = where
  }
}
END {
  for (i = 1; i <= n; i++) if (state[list[i]] == 0) walk(list[i])
  exit broken > 0
}
' <<<"$includes"
