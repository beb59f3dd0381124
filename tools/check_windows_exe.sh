#!/usr/bin/env bash
# Fails unless the .exe given needs no DLL beyond those that come with Windows.
#   tools/check_windows_exe.sh build/windows/spinwatch.exe
set -euo pipefail
exe="$1"
dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
status=0
for dll in $dlls; do
  case "$dll" in
    kernel32.dll | ws2_32.dll | mswsock.dll | shell32.dll | msvcrt.dll | advapi32.dll | user32.dll) ;;
    api-ms-win-*) ;;
    *) echo "check_windows_exe: $exe needs $dll, which Windows does not have" >&2; status=1 ;;
  esac
done
[ $status -eq 0 ] && echo "check_windows_exe: $(basename "$exe") needs only Windows' own DLLs:" $dlls
exit $status
