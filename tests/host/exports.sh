#!/usr/bin/env bash
# The dynamic symbols a bundle's binary defines must be exactly its entry points; with
# --without-hosting, the LV2 hosting libraries JUCE compiles into the shared code (lilv, serd, sord,
# zix, sratom) must not be in it at all.
#   exports.sh [--without-hosting] BINARY SYMBOL...
set -uo pipefail
without_hosting=0
if [ "$1" = --without-hosting ]; then
  without_hosting=1
  shift
fi
binary=$1
shift
expected=$(printf '%s\n' "$@" | sort)
actual=$(nm -D --defined-only "$binary" | awk '{ print $NF }' | sort) || exit 1
if [ "$actual" != "$expected" ]; then
  echo "FAIL: $binary exports other symbols than its entry points (< missing, > extra):"
  diff <(echo "$expected") <(echo "$actual") | grep '^[<>]' | head -40
  exit 1
fi
echo "$(basename "$binary"): exports only $*"

[ "$without_hosting" -eq 1 ] || exit 0
hosting=$(nm --defined-only "$binary" | awk '$NF ~ /^(lilv|serd|sord|zix|sratom)_/' | wc -l)
if [ "$hosting" -ne 0 ]; then
  echo "FAIL: $binary holds $hosting functions of the LV2 hosting libraries"
  exit 1
fi
echo "$(basename "$binary"): no LV2 hosting code"
