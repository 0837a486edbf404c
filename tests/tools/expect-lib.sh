# The render tool's case-by-case checks. Source it after setting `render` (the tool) and `failures`.
#   expect CODE PATTERN ARGS...   runs the tool: exit status CODE, PATTERN (grep -E) in its output, an
#                                 error on one line; then runs `after_expect` when the caller defines it

expect() {
  local code=$1 pattern=$2
  shift 2
  "$render" "$@" >out.txt 2>err.txt
  local got=$?
  local why=""
  [ "$got" -eq "$code" ] || why="exit status $got, expected $code"
  grep -qE -e "$pattern" out.txt err.txt || why="$why; no '$pattern'"
  [ "$code" -eq 0 ] || [ "$(wc -l <err.txt)" -eq 1 ] || why="$why; the error is not one line"
  if [ -n "$why" ]; then
    echo "FAIL: orlune-render $*: $why"
    sed 's/^/  | /' out.txt err.txt | head -5
    failures=$((failures + 1))
  else
    echo "ok: orlune-render $* -> $(cat err.txt out.txt | head -1 | cut -c1-110)"
  fi
  if declare -F after_expect >/dev/null; then
    after_expect
  fi
}
