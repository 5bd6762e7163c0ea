#!/usr/bin/env bash
# Reads one aspect of the built Windows module with the cross toolchain's binutils and checks it.
# Usage: check_module.sh machine|exports|imports|version MODULE OBJDUMP WINDRES
#        check_module.sh host-imports MODULE OBJDUMP WINDRES LIST [CXXFILT]
set -euo pipefail
usage="usage: check_module.sh machine|exports|imports|version|host-imports MODULE OBJDUMP WINDRES [LIST [CXXFILT]]"
aspect=${1:?$usage}
module=${2:?$usage}
objdump=${3:?$usage}
windres=${4:?$usage}
[[ -f "$module" ]] || { echo "check_module: $module: no such file" >&2; exit 2; }

# One line: lists read from objdump are joined with spaces.
fail() {
  echo "check_module $aspect: $module: $(tr '\n' ' ' <<<"$*")" >&2
  exit 1
}

case "$aspect" in
  machine)
    header=$("$objdump" -f "$module")
    grep -q 'file format pei-x86-64' <<<"$header" || fail "not a PE image for x86-64: $header"
    grep -q 'architecture: i386:x86-64' <<<"$header" || fail "machine is not x86-64: $header"
    private=$("$objdump" -p "$module")
    grep -Eq '^Magic[[:space:]]+020b[[:space:]]+\(PE32\+\)' <<<"$private" || fail "optional header is not PE32+"
    # IMAGE_FILE_DLL (0x2000) in the file header's characteristics.
    characteristics=$(awk '/^Characteristics/ { print $2; exit }' <<<"$private")
    (( (16#${characteristics#0x} & 0x2000) != 0 )) || fail "not a DLL (characteristics $characteristics)"
    ;;
  exports)
    names=$("$objdump" -p "$module" |
            awk '/^\[Ordinal\/Name Pointer\] Table/ { table = 1; next } table && /^\t\[/ { print $NF } table && /^$/ { table = 0 }')
    for required in getPlugin deleteMe exports; do
      grep -qx "$required" <<<"$names" || fail "'$required' is not exported under its plain name; exports: $names"
    done
    # Besides the boundary, only what comes with the host SDK's declaration of the plugin base (the
    # one class marked for export there): its members, virtual table, type info.
    unexpected=$(grep -vx -e getPlugin -e deleteMe -e exports <<<"$names" |
                 grep -Ev '^_Z[A-Z]*N9BakkesMod6Plugin15BakkesModPlugin' || true)
    [[ -z "$unexpected" ]] || fail "unexpected exports (ImGui, {fmt} or plugin internals?): $unexpected"
    echo "check_module: exports: $(tr '\n' ' ' <<<"$names")"
    ;;
  imports)
    dlls=$("$objdump" -p "$module" | awk '/DLL Name:/ { print $3 }')
    grep -qix 'sandbox_core.dll' <<<"$dlls" || fail "does not import the host SDK DLL sandbox_core.dll: $dlls"
    # Windows' own DLLs only; in particular no libstdc++, libgcc or winpthread DLL.
    foreign=$(grep -vix -e sandbox_core.dll -e kernel32.dll -e msvcrt.dll -e user32.dll -e imm32.dll \
                        -e advapi32.dll -e ucrtbase.dll -e 'api-ms-win-[a-z0-9-]*\.dll' <<<"$dlls" || true)
    [[ -z "$foreign" ]] || fail "imports DLLs a player's machine lacks: $foreign"
    echo "check_module: imports: $(tr '\n' ' ' <<<"$dlls")"
    ;;
  host-imports)
    # The host functions imported from the host's DLL, demangled, against the list the ELF module's
    # imports are held to: both builds must ask the host for the same functions.
    list=${5:?$usage}
    cxxfilt=${6:-c++filt}
    [[ -f "$list" ]] || { echo "check_module: $list: no such file" >&2; exit 2; }
    actual=$("$objdump" -p "$module" |
             awk '/DLL Name:/ { inside = (tolower($3) == "sandbox_core.dll"); next }
                  inside && /^\t[0-9a-f]+\t/ { print $NF }' | "$cxxfilt" | LC_ALL=C sort -u)
    expected=$(sed '/^$/d' "$list" | LC_ALL=C sort -u)
    missing=$(LC_ALL=C comm -23 <(echo "$expected") <(echo "$actual"))
    extra=$(LC_ALL=C comm -13 <(echo "$expected") <(echo "$actual"))
    [[ -z "$missing" && -z "$extra" ]] ||
      fail "host imports differ from $list; listed but not imported: [${missing//$'\n'/; }]" \
           "imported but not listed: [${extra//$'\n'/; }]"
    echo "check_module: host imports: the $(wc -l <<<"$actual") host functions of $list"
    ;;
  version)
    rc=$("$windres" --input-format=coff --output-format=rc "$module" 2>&1) || fail "no readable resources: $rc"
    grep -Eq '^ *FILEVERSION 2, *0, *0, *416$' <<<"$rc" || fail "file version is not 2.0.0.416: $rc"
    grep -Eq '^ *PRODUCTVERSION 2, *0, *0, *416$' <<<"$rc" || fail "product version is not 2.0.0.416: $rc"
    for field in 'FileVersion", "2.0.0.416' 'ProductVersion", "2.0.0.416' 'InternalName", "spindrel.dll' \
                 'OriginalFilename", "spindrel.dll'; do
      grep -Fq "VALUE \"$field\"" <<<"$rc" || fail "version resource lacks \"$field\": $rc"
    done
    ;;
  *)
    echo "check_module: unknown aspect '$aspect'; $usage" >&2
    exit 2
    ;;
esac
