#!/usr/bin/env bash
# The built executable's facts, read from the file: x86-64, the GUI subsystem,
# KnownDLLs only in its imports, and resources that are exactly one icon group
# (ID 1, language 1033) listing the six PNG images as icons 2 to 7, byte for
# byte.
#   exe_facts.sh Kestrune.exe <folder of icon-16.png … icon-256.png>
set -uo pipefail
exe=$1
icons=$2
objdump=x86_64-w64-mingw32-objdump
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

headers=$($objdump -f "$exe") || { echo "cannot read $exe"; exit 1; }
grep -q 'file format pei-x86-64' <<<"$headers" || fail "not a PE32+ image"
grep -q 'architecture: i386:x86-64' <<<"$headers" || fail "not x86-64"

private=$($objdump -p "$exe")
grep -Eq '^Subsystem[[:space:]]+00000002' <<<"$private" || fail "not the GUI subsystem: $(grep Subsystem <<<"$private")"

# Imports that Windows always maps from System32, whatever lies beside the
# executable: the KnownDLLs of Windows 10 and 11, the target (the list under
# HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\KnownDLLs, less the
# WOW64 and emulation layers, which no program imports). Any other import,
# WINHTTP.dll among them, is looked for in the executable's folder first (a
# Downloads folder), where anyone may plant a DLL of its name. Wine's list is
# not Windows' and is not what counts here.
known_dlls=' advapi32.dll clbcatq.dll combase.dll comdlg32.dll coml2.dll difxapi.dll gdi32.dll gdiplus.dll
  imagehlp.dll imm32.dll kernel32.dll msctf.dll msvcrt.dll normaliz.dll nsi.dll ole32.dll oleaut32.dll
  psapi.dll rpcrt4.dll sechost.dll setupapi.dll shcore.dll shell32.dll shlwapi.dll user32.dll wldap32.dll
  ws2_32.dll '
imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$private" | tr 'A-Z' 'a-z')
[ -n "$imports" ] || fail "no import list"
for dll in $imports; do
  [[ " $(echo $known_dlls) " == *" $dll "* ]] || fail "imports a DLL that is not a KnownDLL: $dll"
done
grep -q '^kernel32.dll$' <<<"$imports" || fail "kernel32.dll missing from the imports"

# The resources, all of them: anything more (a manifest, type 24; version
# information, type 16) is a fault.
listing=$(wrestool -l "$exe" | sed 's/ \[.*//' | sort)
expected=$(printf '%s\n' '--type=14 --name=1 --language=1033' \
  '--type=3 --name=2 --language=1033' '--type=3 --name=3 --language=1033' \
  '--type=3 --name=4 --language=1033' '--type=3 --name=5 --language=1033' \
  '--type=3 --name=6 --language=1033' '--type=3 --name=7 --language=1033' | sort)
[ "$listing" = "$expected" ] || fail "resources differ:"$'\n'"$listing"

# The group: reserved 0, type 1, count 6, then per image width, height (256
# as 0), colours 0, reserved 0, planes 1, 32 bits, the byte count, the ID.
le16() { printf '%02x %02x' $(($1 & 255)) $(($1 >> 8 & 255)); }
le32() { printf '%s %s' "$(le16 $(($1 & 65535)))" "$(le16 $(($1 >> 16)))"; }
want="00 00 01 00 06 00"
id=2
for size in 16 32 48 64 128 256; do
  png="$icons/icon-$size.png"
  side=$((size == 256 ? 0 : size))
  want+=" $(printf '%02x %02x' $side $side) 00 00 01 00 20 00 $(le32 "$(stat -c %s "$png")") $(le16 $id)"
  # Each icon is the PNG itself.
  wrestool -x --raw -t3 -n$id "$exe" | cmp -s - "$png" || fail "icon $id is not $png"
  id=$((id + 1))
done
group=$(wrestool -x --raw -t14 -n1 "$exe" | od -An -v -tx1 | tr -s ' \n' ' ' | sed 's/^ //; s/ $//')
[ "$group" = "$want" ] || fail "icon group bytes:"$'\n'"  got  $group"$'\n'"  want $want"

if ((failures)); then exit 1; fi
echo "executable facts ok: $(stat -c %s "$exe") bytes, imports: $(tr '\n' ' ' <<<"$imports")"
