#!/usr/bin/env bash
# What the render tool leaves on disk when an output cannot be written: every target is either the whole
# new file or exactly the old one, nothing else is left behind, and the exit status and the one-line
# message say which. Runs in a mount namespace of its own, for a small full tmpfs and a read-only one.
#   render-outputs.sh ORLUNE_RENDER
set -uo pipefail
render=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${ORLUNE_IN_NAMESPACE:-}" ]; then
  ORLUNE_IN_NAMESPACE=1 exec unshare --user --map-root-user --mount bash "$0" "$@"
fi
work=$(mktemp -d)
trap 'umount "$work/full" "$work/readonly" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1
export TMPDIR="$work/tmp" # the MIDI writer's spill files go here, so a test can see they are gone
mkdir tmp full readonly
mount -t tmpfs -o size=4m tmpfs full || { echo "FAIL: no tmpfs (mount namespaces unavailable?)"; exit 1; }
mount -t tmpfs -o size=64k tmpfs readonly && mount -o remount,ro readonly || { echo "FAIL: no read-only tmpfs"; exit 1; }
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Old files whose bytes must survive every failure.
old() {
  for f in "$@"; do
    printf 'old contents of %s\n' "$f" >"$f"
  done
}
unchanged() {
  for f in "$@"; do
    printf 'old contents of %s\n' "$f" | cmp -s - "$f" || fail "$f was changed"
  done
}
# No temporary file beside a target, and no spill file left.
clean() {
  local left
  left=$(find "$work" -name '.orlune-*.part' -o -path "$work/tmp/*" | head -3)
  [ -z "$left" ] || fail "left behind: $left"
}

# shellcheck source=expect-lib.sh
source "$here/expect-lib.sh"
after_expect() { clean; }

# A later output that cannot be written is refused before anything renders: the earlier one stays.
mkfifo pipe
ln -s no-such-folder/x.wav dangling.wav
long=$(printf 'n%.0s' $(seq 300)).wav
old keep.mid
expect 2 '^orlune-render: cannot write pipe: it is not a regular file$' --bars 2 --midi keep.mid --wav pipe
expect 2 'cannot write readonly/out.wav: Read-only file system' --bars 2 --midi keep.mid --wav readonly/out.wav
expect 2 'cannot write dangling.wav: its folder does not exist' --bars 2 --midi keep.mid --wav dangling.wav
expect 2 "cannot write $long: its name is too long" --bars 2 --midi keep.mid --wav "$long"
unchanged keep.mid
[ -p pipe ] || fail "the pipe was replaced"

# Two outputs on one file, by name or through a link, are refused before rendering.
ln -s keep.mid alias.mid
expect 2 '^orlune-render: --midi and --wav both name keep.mid: give each its own file$' --midi keep.mid --wav keep.mid
expect 2 '--midi and --export-midi both name alias.mid' --midi keep.mid --export-midi alias.mid
unchanged keep.mid

# A full disk: the output that fails and every other one stay as they were, whatever the option.
(cd full && old a.mid a.wav a.state a.png)
cat /dev/zero >full/filler 2>/dev/null # to the last byte
for option in --wav --export-midi --save-state --snapshot; do
  case $option in --wav) target=full/a.wav ;; --export-midi) target=full/a.mid ;; --save-state) target=full/a.state ;; *) target=full/a.png ;; esac
  expect 2 "cannot write $target: No space left on device; nothing was written\$" --bars 8 --midi keep.mid "$option" "$target"
done
(cd full && unchanged a.mid a.wav a.state a.png)
unchanged keep.mid
expect 2 'cannot write full/a\.(mid|wav): No space left on device; nothing was written$' --bars 8 --midi full/a.mid --wav full/a.wav
(cd full && unchanged a.mid a.wav)
rm full/filler

# With room, every output is the whole new file.
expect 0 '^Rendered 2 bars .*: MIDI .*/full/a.mid, WAV .*/full/a.wav$' --bars 2 --midi full/a.mid --wav full/a.wav --save-state full/a.state
[ "$(head -c 4 full/a.mid)" = MThd ] && [ "$(head -c 4 full/a.wav)" = RIFF ] || fail "the outputs are not the new files"
"$render" --state full/a.state --info >/dev/null 2>&1 || fail "the saved state does not load"

# Devices are written directly, and may take several outputs.
expect 0 'MIDI /dev/null, WAV /dev/null' --bars 1 --midi /dev/null --wav /dev/null --save-state /dev/null --export-midi /dev/null --snapshot /dev/null
[ -c /dev/null ] || fail "/dev/null is no longer a device"

# A signal mid-render removes what the run started and leaves the targets as they were.
for sig in TERM INT; do
  before=$failures
  old big.wav keep.mid
  "$render" --bars 1000 --midi keep.mid --wav big.wav >out.txt 2>err.txt &
  pid=$!
  for _ in $(seq 200); do
    part=$(find . -maxdepth 1 -name '.orlune-*.part' -size +1000k | head -1)
    [ -n "$part" ] && break
    sleep 0.05
  done
  [ -n "$part" ] || fail "the render wrote nothing to watch"
  kill -"$sig" "$pid"
  wait "$pid"
  status=$?
  [ "$status" -eq $((128 + $(kill -l "$sig"))) ] || fail "SIG$sig: exit status $status"
  grep -qx 'orlune-render: stopped by a signal; nothing was written' err.txt || fail "SIG$sig: message $(cat err.txt)"
  unchanged big.wav keep.mid
  clean
  [ "$failures" -eq "$before" ] && echo "ok: SIG$sig mid-render -> $(cat err.txt)"
done

echo "$failures failures"
[ "$failures" -eq 0 ]
