#!/usr/bin/env bash
# Shows a picture through the plug-in in the stand-in browser (npview) and saves what the window
# shows as a PNG file.
set -euo pipefail

usage() {
  cat <<'EOF'
usage: ./show.sh FILE [OUT.png] [npview options]
       ./show.sh --dry-run FILE [OUT.png] [npview options]
       ./show.sh --help
Installs what is missing, builds the release preset when needed, lays out the home folder
build/release/home (QVHOME) and runs npview: an embedded 800 x 600 window, the picture fitted.
OUT.png defaults to FILE's base name with .png in the current folder.
npview options (later ones win over the defaults):
  --size WxH  --attr NAME=VALUE  --full  --mime TYPE  --block N  --script FILE  --out FILE.png
  --resize WxH  --depth 8|32
--dry-run installs and builds nothing; it prints, one per line, QVHOME=..., the npview program
and each of its arguments.
EOF
}

root=$(cd "$(dirname "$0")" && pwd)
dry=0
case "${1:-}" in
  --help | -h) usage; exit 0 ;;
  --dry-run) dry=1; shift ;;
esac
if [[ $# -lt 1 || "$1" == -* ]]; then
  usage >&2
  exit 2
fi

file=$1
shift
if [[ $# -gt 0 && "$1" != -* ]]; then
  out=$1
  shift
else
  base=$(basename -- "$file")
  [[ "$base" == ?*.* ]] && base=${base%.*}
  out="$PWD/$base.png"
fi

build="$root/build/release"
home="$build/home"
npview="$build/host/npview"
args=(--size 800x600 --out "$out" "$@" "$file")

if [[ $dry -eq 1 ]]; then
  printf '%s\n' "QVHOME=$home" "$npview" "${args[@]}"
  exit 0
fi

if [[ ! -f "$file" ]]; then
  echo "show.sh: no such file: $file" >&2
  exit 1
fi

"$root/scripts/deps.sh"
(
  cd "$root"
  if [[ ! -f build/release/CMakeCache.txt ]]; then
    cmake --preset release
  fi
  cmake --build --preset release --target npview npqv
)
mkdir -p "$home/bin" "$home/data/fonts"

QVHOME="$home" "$npview" "${args[@]}"
echo "$out"
