#!/usr/bin/env bash
# Checks the Windows build of the plug-in: a 32-bit (i386) PE DLL that exports NP_GetEntryPoints,
# NP_Initialize and NP_Shutdown by those plain names, imports nothing but system DLLs, and
# carries the version block with the registration strings of plugin/resource_data.h and the two
# zoom cursors.
# Usage: scripts/check-dll.sh build/windows/NPVLNZA.DLL
set -euo pipefail

dll=${1:?usage: scripts/check-dll.sh NPVLNZA.DLL}
root=$(cd "$(dirname "$0")/.." && pwd)
objdump=i686-w64-mingw32-objdump
windres=i686-w64-mingw32-windres
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

[[ -f $dll ]] || { echo "FAIL: no file $dll"; exit 1; }
headers=$("$objdump" -p "$dll")

# PE32 (magic 010b), i386, a DLL.
if "$objdump" -f "$dll" | grep -q "file format pei-i386" &&
  grep -q "^Magic[[:space:]]*010b" <<<"$headers" &&
  grep -q "^[[:space:]]DLL$" <<<"$headers"; then
  pass "PE32 i386 DLL"
else
  fail "not a PE32 i386 DLL"
fi

# Exactly the three entry points, undecorated.
exports=$(awk '/^\[Ordinal\/Name Pointer\] Table/ {on = 1; next}
               on && /^[[:space:]]*\[/ {print $NF}
               on && /^$/ {on = 0}' <<<"$headers" | sort | tr '\n' ' ')
if [[ $exports == "NP_GetEntryPoints NP_Initialize NP_Shutdown " ]]; then
  pass "exports: $exports"
else
  fail "exports are '$exports'"
fi

# Imports: only DLLs every Windows has.
system_dlls='^(KERNEL32|USER32|GDI32|COMDLG32|ADVAPI32|SHELL32|OLE32|OLEAUT32|COMCTL32|WINSPOOL\.DRV|VERSION|MSVCRT|WS2_32|SHLWAPI)(\.DLL)?$'
imports=$(awk '/DLL Name:/ {print $3}' <<<"$headers" | tr '[:lower:]' '[:upper:]' | sort -u)
bad=$(grep -Ev "$system_dlls" <<<"$imports" || true)
if [[ -z $bad ]]; then
  pass "imports: $(tr '\n' ' ' <<<"$imports")"
else
  fail "imports outside the system: $(tr '\n' ' ' <<<"$bad")"
fi

# The resources, decompiled.
resources=$("$windres" -i "$dll" -O rc 2>&1) || { fail "no resources: $resources"; resources=; }

# The expected strings: the data header's entries through the preprocessor, one a line, their
# string pieces joined as the compilers join them.
expected=$(printf '#include "plugin/resource_data.h"\n#define E(key, value) @key, value\nQV_VERSION_STRINGS(E)\n' |
  "${objdump%objdump}gcc-posix" -E -P -x c -I "$root" - | tr '@' '\n' | sed -E 's/" +"//g; s/ +$//' | grep .)
[[ $(grep -c . <<<"$expected") -eq $(grep -c '^ *ENTRY("' "$root/plugin/resource_data.h") ]] ||
  fail "could not read every string of plugin/resource_data.h"
while IFS= read -r line; do
  if grep -qF "VALUE $line" <<<"$resources"; then
    pass "version string ${line%%,*}"
  else
    fail "version string missing or different: VALUE $line"
  fi
done <<<"$expected"

define() { sed -n "s/^#define $1 \"*\([^\"]*\)\"*\$/\1/p" "$root/plugin/resource_data.h"; }
block=$(define QV_VERSION_BLOCK)
translation=$(printf '0x%x, %d' "$(define QV_VERSION_LANGUAGE)" "$(define QV_VERSION_CODEPAGE)")
version="$(define QV_VERSION_MAJOR), $(define QV_VERSION_MINOR), $(define QV_VERSION_BUILD), $(define QV_VERSION_REVISION)"
if grep -q "BLOCK \"$block\"" <<<"$resources" &&
  grep -qF "VALUE \"Translation\", $translation" <<<"$resources" &&
  grep -qF "FILEVERSION $version" <<<"$resources" && grep -qF "PRODUCTVERSION $version" <<<"$resources" &&
  grep -q "FILETYPE 0x2" <<<"$resources"; then
  pass "version block $block, translation $translation, version $version, a DLL"
else
  fail "the version block's name, translation or fixed numbers differ"
fi

for id in 129 130; do
  if grep -q "^$id 12 /\* RT_GROUP_CURSOR \*/" <<<"$resources"; then
    pass "cursor $id"
  else
    fail "cursor $id missing"
  fi
done

if [[ $failures -ne 0 ]]; then
  echo "$dll: $failures check(s) failed"
  exit 1
fi
echo "$dll: all checks passed"
