#!/usr/bin/env bash
# Compares the host functions the module imports with the committed list: the module's undefined
# dynamic symbols that the host library defines, demangled, one a line. Whatever else the module
# imports (the C++ runtime, a sanitizer's runtime) is not the host's and is left out by that test,
# not by name patterns.
#
# Usage: host_imports_test.sh check|record MODULE HOST_LIBRARY LIST [NM [CXXFILT]]
#   check   prints what is missing from the module's imports and what is extra, and exits 1 if any
#   record  writes the module's imports into LIST
set -euo pipefail
usage="usage: host_imports_test.sh check|record MODULE HOST_LIBRARY LIST [NM [CXXFILT]]"
mode=${1:?$usage}
module=${2:?$usage}
library=${3:?$usage}
list=${4:?$usage}
nm=${5:-nm}
cxxfilt=${6:-c++filt}

for file in "$module" "$library"; do
  [[ -f "$file" ]] || { echo "host_imports_test: $file: no such file (build the module first)" >&2; exit 2; }
done

# Mangled names, compared as the dynamic linker matches them; demangled only for the list.
undefined=$("$nm" -D --undefined-only "$module" | awk '{ print $NF }' | sort -u)
defined=$("$nm" -D --defined-only "$library" | awk '{ print $NF }' | sort -u)
actual=$(comm -12 <(echo "$undefined") <(echo "$defined") | "$cxxfilt" | LC_ALL=C sort -u)

record_command="$0 record '$module' '$library' '$list'"
case "$mode" in
  record)
    echo "$actual" >"$list"
    echo "host_imports_test: $list: $(wc -l <"$list") host functions recorded"
    ;;
  check)
    [[ -f "$list" ]] || { echo "host_imports_test: $list: no such file; record it with: $record_command" >&2; exit 2; }
    expected=$(sed '/^$/d' "$list" | LC_ALL=C sort -u)
    missing=$(LC_ALL=C comm -23 <(echo "$expected") <(echo "$actual"))
    extra=$(LC_ALL=C comm -13 <(echo "$expected") <(echo "$actual"))
    if [[ -z "$missing" && -z "$extra" ]]; then
      echo "host_imports_test: the module imports the $(wc -l <<<"$actual") host functions of $list"
      exit 0
    fi
    echo "host_imports_test: $module: host imports differ from $list" >&2
    [[ -z "$missing" ]] || printf 'listed but not imported:\n%s\n' "$(sed 's/^/  - /' <<<"$missing")" >&2
    [[ -z "$extra" ]] || printf 'imported but not listed:\n%s\n' "$(sed 's/^/  + /' <<<"$extra")" >&2
    echo "If the change is intended, re-record every committed expectation with: scripts/rerecord (this list alone: $record_command)" >&2
    exit 1
    ;;
  *)
    echo "host_imports_test: unknown mode '$mode'; $usage" >&2
    exit 2
    ;;
esac
