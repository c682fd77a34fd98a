#!/usr/bin/env bash
# Tests the Windows build under Wine: cross-builds it (build-windows.sh), checks the DLL's
# exports and version resource, shows a set of fixtures through the plug-in in qvwinhost.exe
# and compares each window with the Linux stand-in's (npview, release preset) at the same size,
# then runs the cross-built test programs. One PASS or FAIL line a step; exits 1 when any failed.
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD

usage() {
  cat <<'EOF'
usage: ./test-windows.sh [--no-build]
Installs what is missing (the cross compilers through build-windows.sh; wine, wine32, xvfb and
xauth here), builds build/windows and npview in build/release, and tests under Wine with a
private prefix in build/windows/wineprefix. Runs under xvfb-run when there is no display.
  --no-build  use both build trees as they are (QV_WINDOWS_DIR and QV_RELEASE_DIR may then
              name other trees than build/windows and build/release)
Outputs (both hosts' PNG files, the test programs' logs) go to the Windows tree's test folder.
EOF
}

build=1
case "${1:-}" in
  --help | -h) usage; exit 0 ;;
  --no-build) build=0 ;;
  "") ;;
  *) usage >&2; exit 2 ;;
esac

win=$root/build/windows
release=$root/build/release
if [[ $build -eq 0 ]]; then
  win=${QV_WINDOWS_DIR:-$win}
  release=${QV_RELEASE_DIR:-$release}
fi
out=$win/test
# Seconds since the start, installs included (the clock goes on under xvfb-run).
export QV_TEST_WINDOWS_START=${QV_TEST_WINDOWS_START:-$(date +%s)}
elapsed() { echo $(($(date +%s) - QV_TEST_WINDOWS_START)); }

# The fixtures: name, file, options for both hosts, options for qvwinhost alone, and the
# largest share of differing pixels. Raster pictures are shown at whole multiples of their size
# (or smaller) and must match exactly: at other scales the two platforms pick different source
# columns when they stretch. Text is drawn by each platform's own font rasteriser, and a
# metafile's lines and pen widths by each one's own GDI.
fixtures=(
  "cgm-text|tests/fixtures/cgm/graph-v1.cgm|--size 400x300||0.0025"
  "gif-blocks|tests/fixtures/gif/noise.gif|--size 288x192 --block 512||0"
  "gif-truncated|tests/fixtures/gif/cut.gif|--size 300x200 --block 256||0"
  "gif-rotated|tests/fixtures/gif/noise.gif|--size 288x192 --attr rotation=90||0"
  "gif-full-page|tests/fixtures/gif/noise.gif|--size 288x192 --full||0"
  "jpeg-streamed|tests/fixtures/jpeg/baseline.jpg|--size 320x240 --block 700||0"
  "tiff|tests/fixtures/tiff/rgb-lzw.tif|--size 320x240||0"
  "bmp-as-file|tests/fixtures/bmp/rgb24-many.bmp|--size 320x240|--file|0"
  "emf|tests/fixtures/wmf/shapes.emf|--size 320x240 --mime image/x-wmf||0.015"
)

failures=0
pass() { printf 'PASS %s\n' "$*"; }
fail() {
  printf 'FAIL %s\n' "$*"
  failures=$((failures + 1))
}

as_root() {
  if [[ $(id -u) -eq 0 ]]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    sudo "$@"
  else
    echo "error: '$*' needs root, and this user cannot use sudo" >&2
    exit 1
  fi
}

# Everything below the display needs runs once, outside xvfb-run.
if [[ -z ${QV_TEST_WINDOWS_INNER:-} ]]; then
  # wine32 is an i386 package: the architecture must be known before the package lists.
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "Adding the i386 architecture for wine32"
    as_root dpkg --add-architecture i386
    as_root apt-get update -q
  fi
  scripts/deps.sh wine wine32:i386 xvfb xauth
  if [[ -z ${DISPLAY:-} ]]; then
    # One X server for the whole run; 24-bit colour, as a true-colour desktop.
    QV_TEST_WINDOWS_INNER=1 exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
      "$0" "$@"
  fi
fi

if [[ $build -eq 1 ]]; then
  ./build-windows.sh
  if [[ ! -f $release/CMakeCache.txt ]]; then
    cmake --preset release
  fi
  cmake --build --preset release --target npview npqv
fi
mkdir -p "$out" "$release/home/bin" "$release/home/data/fonts"
echo "Installed and built in $(elapsed) s"

# A C++ comparer for the build machine, rebuilt when its source changes.
pngdiff=$out/pngdiff
if [[ ! -x $pngdiff || host/windows/pngdiff.cpp -nt $pngdiff ]]; then
  c++ -std=c++20 -O2 -o "$pngdiff" host/windows/pngdiff.cpp -lpng
fi

export WINEPREFIX=$win/wineprefix WINEARCH=win32 WINEDEBUG=-all
# No prompts to install the .NET and HTML runtimes into the prefix.
export WINEDLLOVERRIDES="mscoree,mshtml="
# One server for the whole run instead of one for every program (one still up is reused).
wineserver -p 2>/dev/null || true
trap 'wineserver -k 2>/dev/null || true' EXIT
if [[ ! -f $WINEPREFIX/system.reg ]]; then
  echo "Making the Wine prefix $WINEPREFIX"
  wineboot -i >"$out/wineboot.log" 2>&1 || { cat "$out/wineboot.log" >&2; exit 1; }
fi

dll=$win/NPVLNZA.DLL
if scripts/check-dll.sh "$dll" >"$out/check-dll.log" 2>&1; then
  pass "check-dll: $(tail -n 1 "$out/check-dll.log")"
else
  fail "check-dll: see $out/check-dll.log"
  sed 's/^/  /' "$out/check-dll.log"
fi

# Both hosts read the fonts and the message catalog from the release tree's home folder.
linux_home=$release/home
wine_home=$(winepath -w "$linux_home" 2>/dev/null)
for entry in "${fixtures[@]}"; do
  IFS='|' read -r name file both winonly tolerance <<<"$entry"
  # shellcheck disable=SC2086 # the option fields are word lists
  if ! QVHOME=$linux_home "$release/host/npview" $both --out "$out/$name-linux.png" "$file" \
    >"$out/$name-linux.log" 2>&1; then
    fail "$name: npview: $(tail -n 1 "$out/$name-linux.log")"
    continue
  fi
  # A message box the plug-in opens waits for a click that never comes: hence the timeout.
  status=0
  # shellcheck disable=SC2086
  QVHOME=$wine_home timeout 120 wine "$win/qvwinhost.exe" --plugin "$dll" $both $winonly \
    --out "$out/$name-windows.png" "$file" >"$out/$name-windows.log" 2>&1 || status=$?
  if [[ $status -ne 0 ]]; then
    fail "$name: qvwinhost ended with status $status: $(tail -n 1 "$out/$name-windows.log")"
    continue
  fi
  # A file the plug-in refused leaves the same empty window on both: no comparison then.
  if grep -h "cannot show" "$out/$name-linux.log" "$out/$name-windows.log"; then
    fail "$name: the plug-in did not show the file"
    continue
  fi
  if result=$("$pngdiff" "$out/$name-windows.png" "$out/$name-linux.png" "$tolerance" 2>&1); then
    pass "$name: $result (tolerance $tolerance)"
  else
    fail "$name: $result (tolerance $tolerance)"
  fi
done

# qvwinhost's own refusals: each ends with status 1 and says why.
refusals=(
  "missing file|no-such-file.gif|cannot read"
  "not a plug-in|--mime image/gif --plugin C:\\windows\\system32\\kernel32.dll tests/fixtures/gif/noise.gif|does not export"
  "no registered type|tests/fixtures/make.sh|no MIME type is registered"
)
for entry in "${refusals[@]}"; do
  IFS='|' read -r name args says <<<"$entry"
  status=0
  # shellcheck disable=SC2086
  said=$(timeout 60 wine "$win/qvwinhost.exe" --plugin "$dll" $args --out "$out/refused.png" 2>&1) ||
    status=$?
  said=$(tr -d '\r' <<<"$said")
  if [[ $status -eq 1 && $said == *"$says"* ]]; then
    pass "qvwinhost refuses: $name ($said)"
  else
    fail "qvwinhost refuses: $name: status $status, $said"
  fi
done

# The cross-built test programs, all at once; each one's output in its log.
tests=()
for exe in "$win"/*_tests.exe; do
  [[ -f $exe ]] && tests+=("$exe")
done
[[ ${#tests[@]} -gt 0 ]] || fail "test programs: none in $win"
pids=()
for exe in "${tests[@]}"; do
  timeout 900 wine "$exe" --gtest_brief=1 >"$out/$(basename "$exe" .exe).log" 2>&1 &
  pids+=($!)
done
for i in "${!tests[@]}"; do
  name=$(basename "${tests[$i]}" .exe)
  log=$out/$name.log
  status=0
  wait "${pids[$i]}" || status=$?
  tr -d '\r' <"$log" >"$log.txt" && mv "$log.txt" "$log"
  failed=$(grep -E '^\[  FAILED  \] [A-Za-z0-9_/]+\.' "$log" | sed 's/ (.*//' | sort -u || true)
  if [[ $status -eq 0 ]]; then
    pass "$name: $(grep -E '^\[  PASSED  \]' "$log" | tail -n 1)"
  elif [[ -n $failed ]]; then
    fail "$name: $(wc -l <<<"$failed") failed, see $log"
    sed 's/^/  /' <<<"$failed"
  else
    fail "$name: it ended with status $status and no result, see $log"
  fi
done

echo "test-windows.sh took $(elapsed) s"
if [[ $failures -gt 0 ]]; then
  echo "FAIL: $failures step(s) failed"
  exit 1
fi
echo "PASS: all steps"
