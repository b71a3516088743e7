#!/bin/sh
# Every Windows program of the build needs no DLL beyond those Windows itself
# ships (it is linked statically): lists each program's imported DLLs with
# objdump and fails on any other, such as the compiler's runtime
# (libstdc++-6.dll, libgcc_s_seh-1.dll, libwinpthread-1.dll) or zlib1.dll.
#   check_imports.sh OBJDUMP BUILD_DIR
set -eu
objdump=$1
build=$2
system=" advapi32.dll bcrypt.dll comctl32.dll crypt32.dll dwmapi.dll gdi32.dll gdiplus.dll imm32.dll"
system="$system kernel32.dll msvcrt.dll ole32.dll oleaut32.dll shell32.dll shlwapi.dll user32.dll uxtheme.dll"
system="$system version.dll winhttp.dll winmm.dll ws2_32.dll "
programs=$(find "$build" -name '*.exe' -not -path '*/CMakeFiles/*' -not -path '*/wine-prefix/*' | sort)
[ -n "$programs" ] || { echo "no Windows programs under $build"; exit 1; }
status=0
for program in $programs; do
  for dll in $("$objdump" -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z'); do
    case "$system" in
      *" $dll "*) ;;
      *) echo "$program needs $dll, which Windows does not ship"; status=1 ;;
    esac
  done
done
[ $status -eq 0 ] && echo "$(echo "$programs" | wc -l) programs need only the system's DLLs"
exit $status
