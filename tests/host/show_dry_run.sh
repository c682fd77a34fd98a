#!/usr/bin/env bash
# show.sh's command line without building anything: --help, a missing FILE, and the npview
# command it would run (defaults, an explicit OUT.png, options passed on).
set -euo pipefail
root=$1
show="$root/show.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }

"$show" --help | grep -q -- '--dry-run' || fail "--help does not list --dry-run"
if "$show" >/dev/null 2>&1; then fail "no FILE accepted"; fi

cd "$(mktemp -d)"
trap 'rm -rf "$PWD"' EXIT
got=$("$show" --dry-run pics/a.b.ppm)
want=$(printf '%s\n' "QVHOME=$root/build/release/home" "$root/build/release/host/npview" \
  --size 800x600 --out "$PWD/a.b.png" pics/a.b.ppm)
[[ "$got" == "$want" ]] || fail "default command: $got"

got=$("$show" --dry-run pic.ppm out/x.png --full --size 40x30)
want=$(printf '%s\n' "QVHOME=$root/build/release/home" "$root/build/release/host/npview" \
  --size 800x600 --out out/x.png --full --size 40x30 pic.ppm)
[[ "$got" == "$want" ]] || fail "command with OUT and options: $got"
[[ ! -e out ]] || fail "the dry run wrote something"
echo "show.sh dry run: ok"
